#pragma once
// Child processes for the benchmarks: a program started with a changed
// environment and its standard output in a file, or a function run in a
// forked copy of this process, and what each cost.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::bench {

struct Command {
  std::vector<std::string> argv;                            // argv[0] is the program's path
  std::vector<std::pair<std::string, std::string>> setenv;  // added or replaced
  std::vector<std::string> unsetenv;
  std::string output;  // standard output and error go here; empty: /dev/null
};

struct Finished {
  pid_t pid = -1;
  bool exited = false;  // false: ended by a signal
  int status = -1;
  double cpu_seconds = 0.0;  // user + system time of the child
  long peak_kib = 0;         // the child's largest resident size
};

// Runs `body` in a forked child whose standard output and error go to
// `output`; the child ends with body's result as its exit status.
pid_t fork_child(const std::function<int()>& body, const std::string& output);
pid_t start(const Command& command);
// Waits for any child (or the one given) to end.
Finished wait_child(pid_t pid = -1);
Finished run(const Command& command);

// Runs tasks 0 to count - 1, at most `jobs` children at a time. start(i)
// begins task i and returns its child, or -1 when the task needed none;
// finish(i, f) takes the end of task i's child. Every 500 tasks done,
// `progress` hears how many.
void run_tasks(std::size_t count, int jobs, const std::function<pid_t(std::size_t)>& start,
               const std::function<void(std::size_t, const Finished&)>& finish,
               const std::function<void(std::size_t)>& progress);

std::string read_file(const std::string& path);

}  // namespace ostrel::bench
