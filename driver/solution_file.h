#pragma once
// The solution file, written so that nothing that failed is reported as
// success. A run that is to write one (with -AMPL, or -s) first puts an
// earlier stub.sol aside as stub.sol.old: a run that fails, or is killed
// before it ends, then leaves no file under that name that a reader could
// take for its result. The new file is written beside its place under another
// name, read back and checked to be whole, flushed to the disk, and only then
// renamed into place, which also keeps two runs of one stub from mixing their
// writes; only after that is the file put aside removed, so that a kill at
// any moment leaves the new file or the earlier one. A partial file left by a
// run killed while it wrote is removed by the next run of the stub. Any step
// that fails is reported on standard error, and the run ends without a
// solution file. Whether the folder takes the file is found out before the
// problem is read: a run whose solution would have nowhere to go is not
// started, and an earlier file that cannot be put aside is emptied where that
// is allowed.
#include <sys/types.h>

#include <string>

struct ASL;
struct Option_Info;

namespace ostrel {

struct ObjectiveBridge;

// The exit status of a run whose solution file could not be written, as of
// every run that ends without one.
constexpr int kNoSolutionFile = 1;

class SolutionFile {
 public:
  // `path` is the stub's .sol (stub_files). Needs getstops to have run, so
  // that it knows whether this run writes a solution file at all.
  SolutionFile(ASL* asl, Option_Info* info, std::string path);

  // False when no solution file can be put under the name (the folder
  // refuses a new file, a directory holds the name, an earlier file cannot
  // be put aside), once the reason has been printed: the run ends with
  // kNoSolutionFile before the solve.
  bool ready() const { return ready_; }

  // Has ASL write the solver's message, the point x (n values, or null for
  // none) and the solve code, then puts the file into place. Without -AMPL
  // or -s ASL only prints the message and this does nothing more. False when
  // the file could not be written whole, once the reason has been printed.
  // `message` replaces the solver's own when it is not null.
  bool write(const double* x, int code, const char* message = nullptr);

  // The run keeps nonlinear constraints: the outcome checks its point
  // against them before it is written. The bridge outlives this file.
  void keep_constraints(const ObjectiveBridge* bridge) { kept_ = bridge; }
  const ObjectiveBridge* kept_constraints() const { return kept_; }

  // A check that write() makes first: a run whose result depends on helpers
  // that may have gone (the ranks of an MPI job) writes nothing unless they
  // all still answer. `why_not` is printed when the check fails.
  using Vouch = bool (*)(void* context);
  void require(Vouch vouch, void* context, const char* why_not);

 private:
  std::string put_earlier_aside();                // empty, or why it failed
  std::string place(const std::string& partial);  // empty, or why it failed

  ASL* asl_;
  Option_Info* info_;  // ASL's description of the solver, which write_sol needs
  std::string path_;
  std::string aside_;  // where an earlier solution file went; empty for none
  dev_t aside_device_ = 0;  // and which file it is
  ino_t aside_inode_ = 0;
  bool writes_;
  bool ready_ = true;
  const ObjectiveBridge* kept_ = nullptr;
  Vouch vouch_ = nullptr;
  void* vouch_context_ = nullptr;
  const char* why_not_ = "";
};

}  // namespace ostrel
