#pragma once
// Ending a run, or a long computation in it, early.
#include <atomic>

namespace ostrel {

// A request to end one run early, such as Ctrl-C. It is only recorded when it
// arrives (so a signal handler may make it, and another thread may); the run
// honours it at the head of its next pass, as a normal stop with a report and
// a best point. Each run reads its own flag: two runs in one process stop
// apart.
class StopFlag {
 public:
  void request() noexcept { flag_.store(1, std::memory_order_relaxed); }
  bool requested() const noexcept { return flag_.load(std::memory_order_relaxed) != 0; }
  void clear() noexcept { flag_.store(0, std::memory_order_relaxed); }

 private:
  // Lock-free, so that setting it is safe in a signal handler.
  static_assert(std::atomic<int>::is_always_lock_free);
  std::atomic<int> flag_{0};
};

// The question a long computation (the reduction's set-up, the first swarm's
// interior point and ellipsoid) asks between its steps: should it end now?
// The run answers from its stop flag and its time limit. No function: never.
struct StopRequest {
  bool (*fn)(void* context) = nullptr;
  void* context = nullptr;
  bool operator()() const { return fn != nullptr && fn(context); }
};

// A request that holds while `flag` (when not null) is set.
StopRequest stop_on(const StopFlag* flag);

}  // namespace ostrel
