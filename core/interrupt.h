#pragma once
// A request to end one run early, such as Ctrl-C. It is only recorded when it
// arrives (so a signal handler may make it, and another thread may); the run
// honours it at the head of its next pass, as a normal stop with a report and
// a best point. Each run reads its own request: two runs in one process stop
// apart.
#include <atomic>

namespace ostrel {

class StopRequest {
 public:
  void request() noexcept { flag_.store(1, std::memory_order_relaxed); }
  bool requested() const noexcept { return flag_.load(std::memory_order_relaxed) != 0; }
  void clear() noexcept { flag_.store(0, std::memory_order_relaxed); }

 private:
  // Lock-free, so that setting it is safe in a signal handler.
  static_assert(std::atomic<int>::is_always_lock_free);
  std::atomic<int> flag_{0};
};

}  // namespace ostrel
