// The limits on large problems: how soon `maxtime=1` ends a run whose poll
// steps take many blocks of points, and how much address space the workers'
// shared memory takes with `threads`. The problems are bowls, the sum of
// (x_j - 0.5)^2 over [-2, 3]^n. Given an earlier build (--before-ostrel), both
// builds are measured in the same run, one right after the other.
//
//   ostrel_limits --ostrel build/driver/ostrel --work /tmp/limits --results bench/results
//                 [--before-ostrel OLD/driver/ostrel --before-label COMMIT] [--cap 60]
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/report.h"
#include "bench/spawn.h"
#include "tests/support/nl_writer.h"

namespace ostrel::bench {
namespace {

namespace nl = testing::nl;

// Returns the path without its extension, because the solver takes the stub while the file needs
// ".nl"; n = 20000 in the directory /tmp/limits gives /tmp/limits/bowl20000. A second call with
// the same n rewrites the same file with the same problem. The work directory must already exist.
std::string written_bowl(const std::string& work, int n) {
  nl::Problem p;
  p.name = "bowl" + std::to_string(n);
  p.n = n;
  p.lb.assign(static_cast<std::size_t>(n), -2.0);
  p.ub.assign(static_cast<std::size_t>(n), 3.0);
  p.objectives.push_back({nl::squared_distance(std::vector<double>(static_cast<std::size_t>(n), 0.5))});
  const std::string stub = work + "/" + p.name;
  nl::write_nl(stub + ".nl", p);
  return stub;
}

// VmPeak of a running process in kB; 0 once it has ended.
long vm_peak_kb(pid_t pid) {
  // A process already gone has no status file, so the stream fails to open, the loop body never
  // runs and the result is 0.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The prefix is 7 characters long; stol then skips the blanks before the number and stops at
    // the unit after it.
    if (line.rfind("VmPeak:", 0) == 0) return std::stol(line.substr(7));
  }
  return 0;
}

// What one run leaves for the table cells. The exit status is not kept, so the cells tell how a
// run ended from `capped` and the text of `output`.
struct Outcome {
  double seconds = 0.0;
  bool capped = false;  // still running at the cap, then killed
  long vm_peak_kb = 0;  // the highest seen while it ran
  std::string output;
};

// Runs `ostrel stub -AMPL assignments...`, watching its address space every
// few milliseconds, and kills it once it has run `cap` seconds.
Outcome run_ostrel(const std::string& ostrel, const std::string& stub,
                   const std::vector<std::string>& assignments, double cap) {
  Command command;
  command.argv = {ostrel, stub, "-AMPL"};
  command.argv.insert(command.argv.end(), assignments.begin(), assignments.end());
  // Runs on the same stub share this file, so it is read back before the next run starts.
  command.output = stub + ".out";
  const auto start = std::chrono::steady_clock::now();
  // Qualified because the local time point `start` hides the function of that name.
  const pid_t pid = ostrel::bench::start(command);
  Outcome outcome;
  for (;;) {
    // Sampled before waitpid: until the child is reaped its pid cannot pass to another process.
    // The maximum keeps the last real reading when an ended child yields 0.
    outcome.vm_peak_kb = std::max(outcome.vm_peak_kb, vm_peak_kb(pid));
    if (waitpid(pid, nullptr, WNOHANG) == pid) break;
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (outcome.seconds > cap) {
      outcome.capped = true;
      kill(pid, SIGKILL);
      // The blocking wait reaps the killed child, so it has ended before its output is read.
      waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!outcome.capped) {
    // The loop's last reading is one sleep old, or still 0 if the child had ended at the first
    // check, so the clock is read again. A capped run keeps the time that exceeded the cap.
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  outcome.output = read_file(command.output);
  return outcome;
}

struct Build {
  std::string label;
  std::string ostrel;
};

// With a cap of 60 a killed run gives "> 60 (killed)". A run of 1.234 s gives "1.23", with a note
// added when the solver's output lacks the time-limit message, since that time then measures some
// other ending.
std::string stop_cell(const Outcome& o, double cap) {
  if (o.capped) return "> " + format("%.0f", cap) + " (killed)";
  const bool timed = o.output.find("Stopping due to time limit") != std::string::npos;
  return format("%.2f", o.seconds) + (timed ? "" : " (no time-limit stop)");
}

// Turns kB into MB, so 2097152 kB prints as 2048. The note marks a figure that covers a single
// process despite the threads asked for. The search depends on the solver's exact wording.
std::string memory_cell(const Outcome& o) {
  const bool refused = o.output.find("Cannot start the worker processes") != std::string::npos;
  return format("%.0f", static_cast<double>(o.vm_peak_kb) / 1024.0) +
         (refused ? " (workers refused: ran in one process)" : "");
}

}  // namespace
}  // namespace ostrel::bench

int main(int argc, char** argv) {
  using namespace ostrel::bench;
  return run_main("ostrel_limits", 2, argc, argv, [](const Flags& flags) {
    const std::string work = flags.text("work"), results = flags.text("results");
    const double cap = static_cast<double>(flags.number("cap", 60));
    mkdir(work.c_str(), 0755);
    mkdir(results.c_str(), 0755);
    std::vector<Build> builds;
    // Without --before-ostrel the tables have a single build column. The order of `builds` fixes
    // the column order in the header and in each row.
    if (!flags.text("before-ostrel", "").empty()) {
      builds.push_back({flags.text("before-label", "before"), flags.text("before-ostrel")});
    }
    builds.push_back({"this build", flags.text("ostrel")});
    const std::string load_before = load_average();

    // Rows gather in memory and the report is opened only after the last run, so a benchmark that
    // stops early leaves an earlier report untouched.
    std::ostringstream stops, memory;
    // The other limits are set far out so that time is what ends the run: at n = 100000 a full
    // poll is 200000 points, and maxf leaves room for 5000 of them.
    const std::vector<std::string> long_run = {"maxtime=1", "maxf=1000000000", "maxit=1000000"};
    // By the block size stated in the report, n = 100000 fits about 20 points in a block, so a
    // full poll takes about 10000 blocks.
    for (const int n : {20000, 100000}) {
      const std::string stub = written_bowl(work, n);
      for (const int threads : {1, 4}) {
        stops << "| " << n << " | " << threads;
        for (const Build& b : builds) {
          // A fresh copy for each run, so that `threads=` settings do not pile up.
          std::vector<std::string> a = long_run;
          a.push_back("threads=" + std::to_string(threads));
          std::printf("limits: maxtime=1, n = %d, threads=%d, %s\n", n, threads, b.label.c_str());
          // Shows the progress line before a run that may last until the cap, even when stdout is
          // a pipe.
          std::fflush(stdout);
          stops << " | " << stop_cell(run_ostrel(b.ostrel, stub, a, cap), cap);
        }
        stops << " |\n";
      }
    }
    for (const int n : {10000, 20000}) {
      const std::string stub = written_bowl(work, n);
      for (const int threads : {1, 4}) {
        memory << "| " << n << " | " << threads;
        for (const Build& b : builds) {
          std::printf("limits: address space, n = %d, threads=%d, %s\n", n, threads,
                      b.label.c_str());
          std::fflush(stdout);
          // Three iterations are enough here, as the shared memory is mapped at the start.
          const std::vector<std::string> a = {"maxit=3", "threads=" + std::to_string(threads)};
          memory << " | " << memory_cell(run_ostrel(b.ostrel, stub, a, cap));
        }
        memory << " |\n";
      }
    }

    std::string header = "| n | threads |", rule = "|---:|---:|";
    for (const Build& b : builds) {
      header += " " + b.label + " |";
      rule += "---:|";
    }
    std::ofstream md(results + "/limits.md");
    md << "# Limits on large problems\n\n"
       << "`ostrel_limits` (bench/limits_bench.cpp) on " << std::thread::hardware_concurrency()
       << " cores shared with other work (load average " << load_before << " before the run, "
       << load_average() << " after). The problems: the bowl sum (x_j - 0.5)^2 over [-2, 3]^n,\n"
       << "from the default start. One run per cell.\n\n"
       << "## Time to stop with `maxtime=1`\n\n"
       << "Wall-clock seconds of `ostrel stub -AMPL maxtime=1 maxf=1000000000 maxit=1000000`\n"
       << "from start to exit, reading the problem included; runs still going after " << cap
       << " s are killed.\n"
       << "A poll of n variables tries up to 2n points, in blocks of 2^21 values.\n\n"
       << header << "\n" << rule << "\n" << stops.str() << "\n"
       << "## Address space with `threads`\n\n"
       << "The highest VmPeak (MB) seen while `ostrel stub -AMPL maxit=3 threads=T` ran\n"
       << "(sampled every 5 ms; the workers' shared memory is mapped once, at the start).\n\n"
       << header << "\n" << rule << "\n" << memory.str();
    std::printf("limits: wrote %s/limits.md\n", results.c_str());
    return 0;
  });
}
