#pragma once
// Processes that evaluate blocks of points together with this one.
//
// ASL cannot evaluate one problem on two threads: its operators find the
// problem they belong to through a process-wide pointer (cur_ASL) that every
// objval call rewrites, and an evaluation error jumps through that pointer to
// the error buffer of whichever problem was called last. So each worker is a
// process forked once the problem has been read: it holds its own copy of the
// problem, reads the points from memory shared with this process and writes
// the values beside them.
//
// The workers take points one at a time from a shared counter, so a late or
// slow worker takes fewer; this process takes its share too. On a busy
// machine a worker may lose its processor in the middle of a point for a whole
// time slice; rather than wait that long, this process evaluates such a point
// itself once it has waited about two evaluations for it. So it never waits
// longer for a worker, whether the worker lost its processor, died, or was
// stopped (SIGSTOP, a debugger): the run and its limits go on without it, and
// one that goes on later takes points again. A value reaches the block it was
// taken for or none: every point's outcome carries the block's generation, and
// a worker late for a block can write it only while that block lasts. Blocks
// go to two shared buffers in turn, so that such a worker mostly reads a
// block already done rather than one being written.
//
// Between blocks a worker watches for the next one for a while (kWatch)
// before it sleeps: the optimizer's own work between two blocks is mostly
// shorter than that, and waking sleeping processes costs from tens to hundreds
// of microseconds. No worker outlives this process (it is killed when its
// parent ends) or the pool (the destructor kills and reaps every worker).
// Workers ignore SIGINT, SIGTERM and SIGHUP, which reach the whole process
// group from a terminal: this process alone decides how a run ends.
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <vector>

namespace ostrel {

// How long a worker watches for the next block before it sleeps.
constexpr std::chrono::microseconds kWatch{500};

// Evaluates the objective at x into the `width` values at `value` (1: its
// value; more: its parts, Objective::parts); false when the evaluation
// failed. It runs in whichever process takes the point.
using PointFunction = bool (*)(void* context, const double* x, double* value, int width);

enum class PointState : unsigned char { not_evaluated, evaluated, failed };

// The part of a block that this process evaluated itself.
struct OwnShare {
  int points = 0;
  double seconds = 0.0;
};

class WorkerPool {
 public:
  // Starts `processes` - 1 workers (processes >= 2) for points of n values,
  // blocks of up to `capacity` points of up to `width` values each (>= 1).
  // `evaluate` and `context` must stay valid for the life of the pool. Throws
  // std::system_error when the shared memory or a process cannot be had.
  WorkerPool(int processes, int n, int capacity, int width, PointFunction evaluate, void* context);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int capacity() const { return capacity_; }

  // Evaluates the k points (k <= capacity, n values each, one after another)
  // spread over the workers and this process. No point is taken after one at
  // a lower position has failed. Then state(i) and value(i) tell what became
  // of point i: every point up to the first failure has been evaluated, by a
  // worker or here; one beyond it may not have been. Returns the points this
  // process evaluated in its own share (not those it took over) and their time.
  // Each point has `width` values (at most the pool's width).
  OwnShare run(int k, const double* points, int width = 1);
  PointState state(int i) const { return states_[static_cast<std::size_t>(i)]; }
  double value(int i) const { return values(i)[0]; }
  const double* values(int i) const { return values_.data() + static_cast<std::size_t>(i) * block_width_; }

  // True while the workers still watch for a block (the last one ended, or
  // they were roused, well within kWatch ago), so that a new one reaches them
  // without waking them.
  bool watching() const;
  // Has the workers watch for the next block from now on; waking sleeping
  // ones costs a system call.
  void rouse();

 private:
  struct Control;
  struct Buffer;

  void map_shared_memory();
  void release_shared_memory();
  void start_worker(int w);
  [[noreturn]] void serve(int w, pid_t parent, const sigset_t& held);
  int evaluate_share(Buffer& buffer, int generation, int writer);
  bool finish_block(Buffer& buffer, int k, double patience);
  void take_over(Buffer& buffer, int i);
  void look_for_ended_workers();
  // The values one process's row holds: the widest block's.
  std::size_t row_size() const {
    return static_cast<std::size_t>(capacity_) * static_cast<std::size_t>(width_);
  }
  void stop_workers();

  int n_;
  int capacity_;
  int width_;
  PointFunction evaluate_;
  void* context_;

  // The shared mapping and its parts.
  void* memory_ = nullptr;
  std::size_t memory_bytes_ = 0;
  Control* control_ = nullptr;
  Buffer* buffers_[2] = {nullptr, nullptr};

  std::vector<pid_t> workers_;       // 0 once a worker has ended and been reaped
  std::vector<PointState> states_;   // of the last block, kept here
  std::vector<double> values_;       // its values, block_width_ a point
  std::size_t block_width_ = 1;
  int last_generation_[2] = {0, 0};  // of the block each buffer holds
  double seconds_per_point_ = 0.0;   // this process's latest measure
  std::chrono::steady_clock::time_point last_block_end_{};  // or the last rouse
};

}  // namespace ostrel
