#include "driver/worker_pool.h"

#include <linux/futex.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <system_error>

namespace ostrel {

// Atomics shared between processes must not hide a lock in one process.
static_assert(std::atomic<int>::is_always_lock_free, "shared counters need lock-free atomics");
static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "shared counters need lock-free atomics");

namespace {

constexpr std::size_t kLine = 64;  // a cache line: each hot word has one to itself
// How long this process waits for a point a worker took before it evaluates
// the point itself: twice its own time per point, so that a worker on a slower
// processor still finishes in time, and one that lost its processor for a time
// slice does not; plus this, for the way back of a cheap one.
constexpr double kPatienceFloor = 50e-6;

}  // namespace

// How this process and the workers meet. A block starts when the generation
// moves on to one whose parity names the buffer that holds it (written
// before). A worker takes a point by moving the buffer's counter on, which
// holds the block's generation beside the next position, so that a worker
// late for one block can take nothing of the next. The words that a worker
// writes into a buffer hold the generation too: a point's outcome, which says
// who evaluated it (each process writes its values in a row of its own), and
// the lowest failed position. A worker still busy with a block already done
// (this process took its point over) changes neither once the buffer holds
// another block, and its value lands in its own row, which nobody reads until
// it has taken a point of the new block. Both sides watch before they sleep on
// a futex; the sleepers count spares the wake-up call when nobody sleeps.
struct WorkerPool::Control {
  alignas(kLine) std::atomic<int> generation{0};
  std::atomic<int> sleepers{0};
};

// The pointers lead into the same mapping, which lies at the same address in
// every process of the pool.
struct WorkerPool::Buffer {
  alignas(kLine) std::atomic<std::uint64_t> counter{0};  // generation << 32 | next position
  std::atomic<int> k{0};
  std::atomic<int> width{1};                     // values a point in this block
  std::atomic<std::uint64_t> first_failure{0};   // generation << 32 | lowest failed position, or k
  double* points = nullptr;                      // capacity * n
  double* values = nullptr;                      // capacity * width per process, workers' rows first
  std::atomic<std::uint64_t>* outcomes = nullptr;  // capacity: generation << 32 | outcome code
};

namespace {

std::size_t round_up(std::size_t bytes) { return (bytes + kLine - 1) / kLine * kLine; }

template <class T>
T* part(void* memory, std::size_t offset) {
  return static_cast<T*>(static_cast<void*>(static_cast<char*>(memory) + offset));
}

std::uint64_t tagged(int generation, std::uint32_t low) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(generation)) << 32 | low;
}
bool of_generation(std::uint64_t word, int generation) {
  return word >> 32 == static_cast<std::uint32_t>(generation);
}
int low_part(std::uint64_t word) { return static_cast<int>(word & 0xffffffffU); }

// A point's outcome code: 0 while nobody has evaluated it, else who did
// (the row of its value) and whether the evaluation failed.
std::uint32_t outcome_code(int writer, bool ok) {
  return 1U + 2U * static_cast<std::uint32_t>(writer) + (ok ? 0U : 1U);
}
int writer_of(int code) { return (code - 1) / 2; }
PointState state_of(int code) {
  if (code == 0) return PointState::not_evaluated;
  return (code - 1) % 2 == 0 ? PointState::evaluated : PointState::failed;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Futexes on the shared mapping: not FUTEX_PRIVATE, since they join processes.
int* futex_word(std::atomic<int>& word) { return reinterpret_cast<int*>(&word); }

void sleep_while(std::atomic<int>& word, int value) {
  syscall(SYS_futex, futex_word(word), FUTEX_WAIT, value, nullptr, nullptr, 0);
}

void wake_all(std::atomic<int>& word) {
  syscall(SYS_futex, futex_word(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// One turn of a watching loop. It gives the processor up rather than spin on
// it: on a machine with more processes than processors, the one watched for
// (a worker in the middle of a point) may be waiting for this very one.
void relax() { sched_yield(); }

// Watches `word` for a while, then sleeps until it differs from `seen`.
int wait_for_change(std::atomic<int>& word, std::atomic<int>& sleepers, int seen) {
  const auto until = std::chrono::steady_clock::now() + kWatch;
  while (word.load() == seen && std::chrono::steady_clock::now() < until) relax();
  for (int now = word.load();; now = word.load()) {
    if (now != seen) return now;
    sleepers.fetch_add(1);
    sleep_while(word, seen);
    sleepers.fetch_sub(1);
  }
}

// Lowers the block's first failure to i, unless the buffer has moved on to
// another block or a lower position failed already.
void note_failure(std::atomic<std::uint64_t>& first_failure, int generation, int i) {
  std::uint64_t seen = first_failure.load();
  while (of_generation(seen, generation) && i < low_part(seen) &&
         !first_failure.compare_exchange_weak(seen,
                                              tagged(generation, static_cast<std::uint32_t>(i)))) {
  }
}

// A trapped floating-point error ends the worker quietly; this process then
// evaluates the point itself, where its own trap reports it as a serial run does.
void on_worker_fpe(int) { _exit(1); }

sigset_t terminal_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void detach_from_the_terminal_signals(const sigset_t& held) {
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGFPE, on_worker_fpe);
  sigprocmask(SIG_SETMASK, &held, nullptr);
}

void report_end(pid_t pid, int status) {
  if (WIFSIGNALED(status)) {
    std::fprintf(stderr, "ostrel: evaluation worker %d ended by signal %d", static_cast<int>(pid),
                 WTERMSIG(status));
  } else {
    std::fprintf(stderr, "ostrel: evaluation worker %d ended with status %d", static_cast<int>(pid),
                 WEXITSTATUS(status));
  }
  std::fprintf(stderr, "; its points are evaluated here\n");
}

}  // namespace

WorkerPool::WorkerPool(int processes, int n, int capacity, int width, PointFunction evaluate,
                       void* context)
    : n_(n),
      capacity_(capacity),
      width_(width),
      evaluate_(evaluate),
      context_(context),
      workers_(static_cast<std::size_t>(processes - 1), 0),
      states_(static_cast<std::size_t>(capacity)),
      values_(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(width)) {
  map_shared_memory();
  try {
    for (int w = 0; w < processes - 1; ++w) start_worker(w);
  } catch (...) {
    stop_workers();
    release_shared_memory();
    throw;
  }
}

WorkerPool::~WorkerPool() {
  stop_workers();
  release_shared_memory();
}

void WorkerPool::map_shared_memory() {
  const auto points = static_cast<std::size_t>(capacity_);
  const std::size_t rows = workers_.size() + 1;
  // Control, then for each buffer its head, points, values, outcomes.
  const std::size_t buffers_at = round_up(sizeof(Control));
  const std::size_t points_at = round_up(sizeof(Buffer));
  const std::size_t values_at =
      points_at + round_up(sizeof(double) * points * static_cast<std::size_t>(n_));
  const std::size_t outcomes_at =
      values_at + round_up(sizeof(double) * points * static_cast<std::size_t>(width_) * rows);
  const std::size_t buffer_bytes =
      round_up(outcomes_at + sizeof(std::atomic<std::uint64_t>) * points);
  memory_bytes_ = buffers_at + 2 * buffer_bytes;
  memory_ = mmap(nullptr, memory_bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory_ == MAP_FAILED) {
    memory_ = nullptr;
    throw std::system_error(errno, std::generic_category(), "shared memory for the workers");
  }
  control_ = new (memory_) Control;
  for (std::size_t b = 0; b < 2; ++b) {
    const std::size_t at = buffers_at + b * buffer_bytes;
    Buffer* buffer = new (part<Buffer>(memory_, at)) Buffer;
    buffer->points = part<double>(memory_, at + points_at);
    buffer->values = part<double>(memory_, at + values_at);
    buffer->outcomes = part<std::atomic<std::uint64_t>>(memory_, at + outcomes_at);
    for (std::size_t i = 0; i < points; ++i) {
      new (&buffer->outcomes[i]) std::atomic<std::uint64_t>(0);
    }
    buffers_[b] = buffer;
  }
}

void WorkerPool::release_shared_memory() { munmap(memory_, memory_bytes_); }

// Output still buffered here would be written a second time by a worker that
// ended through exit (ASL ends a process that way when memory runs out). The
// terminal's signals are held from before the fork until the worker ignores
// them, so that none ends it on the way.
void WorkerPool::start_worker(int w) {
  std::fflush(nullptr);
  const sigset_t terminal = terminal_signals();
  sigset_t held;
  sigprocmask(SIG_BLOCK, &terminal, &held);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) serve(w, parent, held);
  const int fork_error = errno;
  sigprocmask(SIG_SETMASK, &held, nullptr);
  if (pid < 0) throw std::system_error(fork_error, std::generic_category(), "starting a worker");
  workers_[static_cast<std::size_t>(w)] = pid;
}

// The worker's life: its share of each block until it is killed. It ends
// through _exit, which runs none of the destructors and exit handlers it
// inherited.
void WorkerPool::serve(int w, pid_t parent, const sigset_t& held) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) raise(SIGKILL);  // the parent ended before the line above
  detach_from_the_terminal_signals(held);
  // The generation the pool was made with: a first block may have come and
  // gone before this process first ran.
  for (int seen = 0;;) {
    seen = wait_for_change(control_->generation, control_->sleepers, seen);
    evaluate_share(*buffers_[seen % 2], seen, w);
  }
}

OwnShare WorkerPool::run(int k, const double* points, int width) {
  const int b = last_generation_[0] <= last_generation_[1] ? 0 : 1;  // the older block's
  Buffer& buffer = *buffers_[b];
  int generation = control_->generation.load() + 1;
  if (generation % 2 != b) ++generation;
  std::memcpy(buffer.points, points, sizeof(double) * static_cast<std::size_t>(k) * n_);
  for (int i = 0; i < k; ++i)
    buffer.outcomes[i].store(tagged(generation, 0), std::memory_order_relaxed);
  buffer.k.store(k);
  buffer.width.store(width);
  block_width_ = static_cast<std::size_t>(width);
  buffer.first_failure.store(tagged(generation, static_cast<std::uint32_t>(k)));
  buffer.counter.store(tagged(generation, 0));
  control_->generation.store(generation);
  if (control_->sleepers.load() > 0) wake_all(control_->generation);

  const auto start = std::chrono::steady_clock::now();
  OwnShare own;
  own.points = evaluate_share(buffer, generation, static_cast<int>(workers_.size()));
  own.seconds = seconds_since(start);
  if (own.points > 0) seconds_per_point_ = own.seconds / own.points;
  if (finish_block(buffer, k, 2 * seconds_per_point_ + kPatienceFloor)) {
    look_for_ended_workers();
  }
  last_generation_[b] = generation;
  last_block_end_ = std::chrono::steady_clock::now();
  return own;
}

// Takes points one at a time until none is left, or until one at a lower
// position has failed: the block ends there, as a serial run would. `writer`
// is the row of the values this process writes.
int WorkerPool::evaluate_share(Buffer& buffer, int generation, int writer) {
  double* row = buffer.values + static_cast<std::size_t>(writer) * row_size();
  const int width = buffer.width.load();
  for (int taken = 0;; ++taken) {
    std::uint64_t counter = buffer.counter.load();
    int i = 0;
    do {
      if (!of_generation(counter, generation)) return taken;
      i = low_part(counter);
      if (i >= buffer.k.load() || i > low_part(buffer.first_failure.load())) return taken;
    } while (!buffer.counter.compare_exchange_weak(counter, counter + 1));
    const bool ok = evaluate_(context_, buffer.points + static_cast<std::size_t>(i) * n_,
                              row + static_cast<std::size_t>(i) * width, width);
    std::uint64_t untouched = tagged(generation, 0);
    buffer.outcomes[i].compare_exchange_strong(untouched,
                                               tagged(generation, outcome_code(writer, ok)));
    if (!ok) note_failure(buffer.first_failure, generation, i);
  }
}

// Collects the block in order up to its first failure. Every such point has
// been taken (this process's share ended only past them); one still not
// written after `patience` seconds is evaluated here: its worker has lost its
// processor, died, or was stopped. True when a point was taken over. Only a
// worker of this block can have written an outcome: the others find the
// generation changed.
bool WorkerPool::finish_block(Buffer& buffer, int k, double patience) {
  std::fill(states_.begin(), states_.begin() + k, PointState::not_evaluated);
  bool took_over = false;
  for (int i = 0; i < k && i <= low_part(buffer.first_failure.load()); ++i) {
    const auto start = std::chrono::steady_clock::now();
    int code = low_part(buffer.outcomes[i].load());
    while (code == 0 && seconds_since(start) < patience) {
      relax();
      code = low_part(buffer.outcomes[i].load());
    }
    PointState& state = states_[static_cast<std::size_t>(i)];
    if (code == 0) {
      take_over(buffer, i);
      took_over = true;
    } else {
      const double* row = buffer.values + static_cast<std::size_t>(writer_of(code)) * row_size();
      const std::size_t at = static_cast<std::size_t>(i) * block_width_;
      std::copy(row + at, row + at + block_width_, values_.begin() + static_cast<long>(at));
      state = state_of(code);
    }
    if (state == PointState::failed) break;
  }
  return took_over;
}

// The worker that took point i may still write it, into its own row, where
// nobody looks until it has taken a point of a later block.
void WorkerPool::take_over(Buffer& buffer, int i) {
  double* value = values_.data() + static_cast<std::size_t>(i) * block_width_;
  const bool ok = evaluate_(context_, buffer.points + static_cast<std::size_t>(i) * n_, value,
                            static_cast<int>(block_width_));
  states_[static_cast<std::size_t>(i)] = ok ? PointState::evaluated : PointState::failed;
}

bool WorkerPool::watching() const {
  return std::chrono::steady_clock::now() - last_block_end_ < kWatch / 2;
}

// A new generation whose buffer holds no block of it: the workers wake (or,
// watching, start their watch anew), take nothing and watch.
void WorkerPool::rouse() {
  control_->generation.fetch_add(1);
  if (control_->sleepers.load() > 0) wake_all(control_->generation);
  last_block_end_ = std::chrono::steady_clock::now();
}

// After a point was taken over: a worker that has ended is reported, reaped
// and left out from then on.
void WorkerPool::look_for_ended_workers() {
  for (pid_t& pid : workers_) {
    if (pid == 0) continue;
    int status = 0;
    const pid_t reaped = waitpid(pid, &status, WNOHANG);
    if (reaped == 0 || (reaped < 0 && errno == EINTR)) continue;
    if (reaped == pid) report_end(pid, status);  // otherwise someone else reaped it
    pid = 0;
  }
}

// Killed, not asked: a stopped worker would never answer.
void WorkerPool::stop_workers() {
  for (pid_t& pid : workers_) {
    if (pid == 0) continue;
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid = 0;
  }
}

}  // namespace ostrel
