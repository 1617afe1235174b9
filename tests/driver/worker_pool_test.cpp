// The worker processes on a plain point function: the points a worker that
// dies took are evaluated here, and the pool goes on without it; a failure
// ends the block.
#include "driver/worker_pool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "children.h"

namespace ostrel {
namespace {

pid_t test_process = 0;

// Returns once every child of this process has ended (is a zombie), or after 10 s.
void wait_for_the_children_to_die() {
  for (int tries = 0; tries < 1000; ++tries) {
    bool all_dead = true;
    for (const pid_t child : testing::children_of(test_process)) {
      std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
      std::string line;
      std::getline(stat, line);
      const std::size_t name_end = line.rfind(')');
      all_dead = all_dead && name_end != std::string::npos && line.size() > name_end + 2 &&
                 line[name_end + 2] == 'Z';
    }
    if (all_dead) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// 2x, except that a worker dies on every point it takes; this process holds
// its first point until the workers have died, so each takes exactly one.
bool double_it_unless_a_worker(void*, const double* x, double* value) {
  if (getpid() != test_process) raise(SIGKILL);
  wait_for_the_children_to_die();
  *value = 2.0 * x[0];
  return true;
}

TEST(WorkerPool, PointsOfADyingWorkerAreEvaluatedHereAndThePoolGoesOnWithoutIt) {
  test_process = getpid();
  WorkerPool pool(3, 1, 8, double_it_unless_a_worker, nullptr);
  const std::vector<double> points = {1, 2, 3, 4, 5, 6};
  const auto all_evaluated = [&] {
    for (int p = 0; p < 6; ++p) {
      if (pool.state(p) != PointState::evaluated) return false;
      if (pool.value(p) != 2.0 * points[static_cast<std::size_t>(p)]) return false;
    }
    return true;
  };
  // Each worker takes one point and dies with it; this process takes the
  // other four in its share and then the two it waited for in vain.
  EXPECT_EQ(pool.run(6, points.data()).points, 4);
  EXPECT_TRUE(all_evaluated());

  // The block after next goes to the buffer the dead workers held: that is
  // when they are found ended, reported and reaped.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(pool.run(6, points.data()).points, 6);
  EXPECT_TRUE(all_evaluated());
  EXPECT_EQ(pool.run(6, points.data()).points, 6);
  EXPECT_TRUE(all_evaluated());
  const std::string reports = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(reports.find("ended by signal 9; its points are evaluated here"), std::string::npos)
      << reports;
  EXPECT_TRUE(testing::children_of(getpid()).empty());
}

// Points evaluated past the failing position, counted across the processes
// in memory they share.
struct FailureWatch {
  std::atomic<int> beyond{0};
};
FailureWatch* watch = nullptr;
constexpr int kFailingPosition = 20;

// Fails at the point holding kFailingPosition; the points after it take a
// millisecond each, so that a pool that went on past the failure would
// evaluate most of them before the block ends.
bool fail_at_position(void*, const double* x, double* value) {
  const int position = static_cast<int>(x[0]);
  if (position == kFailingPosition) return false;
  if (position > kFailingPosition) {
    watch->beyond.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  *value = x[0];
  return true;
}

TEST(WorkerPool, NoPointIsTakenOnceOneAtALowerPositionHasFailed) {
  void* shared = mmap(nullptr, sizeof(FailureWatch), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  watch = new (shared) FailureWatch;
  constexpr int k = 400;
  std::vector<double> points(k);
  for (int p = 0; p < k; ++p) points[static_cast<std::size_t>(p)] = p;
  {
    WorkerPool pool(3, 1, k, fail_at_position, nullptr);
    pool.run(k, points.data());
    for (int p = 0; p < kFailingPosition; ++p) {
      EXPECT_EQ(pool.state(p), PointState::evaluated) << p;
      EXPECT_EQ(pool.value(p), p);
    }
    EXPECT_EQ(pool.state(kFailingPosition), PointState::failed);
  }
  // The points already taken when the failure was noted, one a process,
  // and those taken in the instant before: far from the 379 past it.
  EXPECT_LT(watch->beyond.load(), (k - kFailingPosition) / 2);
  munmap(shared, sizeof(FailureWatch));
}

}  // namespace
}  // namespace ostrel
