/*
 * Forks children whose output goes to a file, and collects how each ended and what it cost. start
 * turns a command into a body for fork_child, and run follows it with wait_child. run_tasks keeps
 * a map from process id to task index, because children end in any order and wait_child, given no
 * id, reaps whichever child of the process ends first.
 */
#include "bench/spawn.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace ostrel::bench {
namespace {

void redirect_output(const std::string& output) {
  const int fd =
      open(output.empty() ? "/dev/null" : output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // _exit skips the exit handlers and stream buffers copied from the parent; the body never runs.
  if (fd < 0) _exit(126);
  dup2(fd, STDOUT_FILENO);
  dup2(fd, STDERR_FILENO);
  close(fd);
}

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
}

}  // namespace

pid_t fork_child(const std::function<int()>& body, const std::string& output) {
  std::fflush(nullptr);  // nothing buffered here is printed twice
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // The parent leaves here; everything below runs in the child alone.
  if (pid > 0) return pid;
  redirect_output(output);
  const int status = body();
  std::fflush(nullptr);
  std::exit(status);  // static destructors run: the probe writes its record
}

pid_t start(const Command& command) {
  return fork_child(
      [&command] {
        // Removals come first, so a name in both lists ends up set.
        for (const std::string& name : command.unsetenv) ::unsetenv(name.c_str());
        for (const auto& [name, value] : command.setenv) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails, since success replaces the process image.
        std::perror(argv[0]);
        return 127;
      },
      command.output);
}

Finished wait_child(pid_t pid) {
  int status = 0;
  rusage usage{};
  Finished f;
  f.pid = wait4(pid, &status, 0, &usage);
  if (f.pid < 0) throw std::runtime_error("wait4 failed");
  f.exited = WIFEXITED(status);
  f.status = f.exited ? WEXITSTATUS(status) : -1;
  f.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  f.peak_kib = usage.ru_maxrss;
  return f;
}

Finished run(const Command& command) { return wait_child(start(command)); }

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void run_tasks(std::size_t count, int jobs, const std::function<pid_t(std::size_t)>& start,
               const std::function<void(std::size_t, const Finished&)>& finish,
               const std::function<void(std::size_t)>& progress) {
  std::map<pid_t, std::size_t> running;
  std::size_t next = 0, done = 0;
  const auto count_done = [&] {
    if (++done % 500 == 0) progress(done);
  };
  while (done < count) {
    while (next < count && static_cast<int>(running.size()) < jobs) {
      const std::size_t i = next++;
      const pid_t pid = start(i);
      if (pid < 0) {
        // A task without a child is done at once: it takes no slot and finish is not called for
        // it.
        count_done();
      } else {
        running[pid] = i;
      }
    }
    if (running.empty()) continue;
    const Finished f = wait_child();
    const auto it = running.find(f.pid);
    // A child that was not started here is reaped and passed over.
    if (it == running.end()) continue;
    const std::size_t i = it->second;
    running.erase(it);
    finish(i, f);
    count_done();
  }
}

}  // namespace ostrel::bench
