#pragma once
// Runs the built `ostrel` in a scratch folder and collects what it printed.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace ostrel::testing {

// A fresh temporary folder holding copies of fixture problems (NAME.nl from
// the test program's fixture folder, or from `folder`); removed with
// everything in it when the object goes.
class Workspace {
 public:
  inline explicit Workspace(const std::vector<std::string>& fixtures);  // defined below
  Workspace(const std::vector<std::string>& problems, const std::string& folder);
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(const std::string& file) const { return dir_ + "/" + file; }
  bool has(const std::string& file) const;

 private:
  std::string dir_;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

struct RunResult {
  std::string out;
  std::string err;
  bool exited = false;  // false: killed by a signal or still running at the time limit
  int status = -1;      // the exit status when `exited`
  int signal = 0;       // the signal that ended it, when it was killed by one
};

// The program (the built `ostrel` unless named) running in the workspace with
// its standard output and error on pipes. Its environment is the test's own
// without `ostrel_options`, plus `env`.
// With `max_file_bytes` above 0 the program may write no file beyond that
// size, as on a full disk: such a write fails (SIGXFSZ is ignored).
class Process {
 public:
  Process(const Workspace& where, const std::vector<std::string>& args, const Environment& env,
          long max_file_bytes = 0);
  Process(const std::string& program, const Workspace& where, const std::vector<std::string>& args,
          const Environment& env, long max_file_bytes = 0);
  ~Process();  // a child still running is killed
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Reads standard output until it contains `text`; false when the output
  // ended first or a generous safety limit passed.
  bool read_until(const std::string& text);
  void send(int signal) const;
  pid_t pid() const { return pid_; }
  // Closes the reading end of its standard output, as a reader that goes
  // away does (`ostrel ... | head -1`): its later writes there fail.
  void close_output();
  // Reads both outputs to their end and waits for the exit.
  RunResult finish();

 private:
  bool pump(int wait_ms);  // false once both outputs have ended
  void kill_and_reap();

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  RunResult result_;
};

// Each test program names its own fixture folder (OSTREL_FIXTURES), so the
// constructor that copies from it is compiled into the program, not into the
// support library.
#ifdef OSTREL_FIXTURES
inline Workspace::Workspace(const std::vector<std::string>& fixtures)
    : Workspace(fixtures, OSTREL_FIXTURES) {}
#endif

RunResult run_ostrel(const Workspace& where, const std::vector<std::string>& args,
                     const Environment& env = {});

// What makes a run repeatable: the fixed clock preloaded into the program,
// answering the calendar time `seconds` (the random source is seeded from it),
// shown in UTC.
Environment fixed_calendar_time(long long seconds);

}  // namespace ostrel::testing
