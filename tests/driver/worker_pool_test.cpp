// The worker processes on a plain point function: the points a worker that
// dies or stops took are evaluated here, and the pool goes on without it; a
// failure ends the block.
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

// Returns once every child of this process is in `state` (/proc/PID/stat:
// 'Z' ended, 'T' stopped), or after 10 s.
void wait_for_the_children_in(char state) {
  for (int tries = 0; tries < 1000; ++tries) {
    bool all_there = true;
    for (const pid_t child : testing::children_of(test_process)) {
      std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
      std::string line;
      std::getline(stat, line);
      const std::size_t name_end = line.rfind(')');
      all_there = all_there && name_end != std::string::npos && line.size() > name_end + 2 &&
                  line[name_end + 2] == state;
    }
    if (all_there) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void wait_for_the_children_to_die() { wait_for_the_children_in('Z'); }

// 2x, except that a worker dies on every point it takes; this process holds
// its first point until the workers have died, so each takes exactly one.
bool double_it_unless_a_worker(void*, const double* x, double* value, int) {
  if (getpid() != test_process) raise(SIGKILL);
  wait_for_the_children_to_die();
  *value = 2.0 * x[0];
  return true;
}

TEST(WorkerPool, PointsOfADyingWorkerAreEvaluatedHereAndThePoolGoesOnWithoutIt) {
  test_process = getpid();
  WorkerPool pool(3, 1, 8, 1, double_it_unless_a_worker, nullptr);
  const std::vector<double> points = {1, 2, 3, 4, 5, 6};
  const auto all_evaluated = [&] {
    for (int p = 0; p < 6; ++p) {
      if (pool.state(p) != PointState::evaluated) return false;
      if (pool.value(p) != 2.0 * points[static_cast<std::size_t>(p)]) return false;
    }
    return true;
  };
  // Each worker takes one point and dies with it; this process takes the
  // other four in its share and then the two it waited for in vain, and
  // having taken them over finds the workers ended, reports and reaps them.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(pool.run(6, points.data()).points, 4);
  EXPECT_TRUE(all_evaluated());
  EXPECT_EQ(pool.run(6, points.data()).points, 6);
  EXPECT_TRUE(all_evaluated());
  EXPECT_EQ(pool.run(6, points.data()).points, 6);
  EXPECT_TRUE(all_evaluated());
  const std::string reports = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(reports.find("ended by signal 9; its points are evaluated here"), std::string::npos)
      << reports;
  EXPECT_TRUE(testing::children_of(getpid()).empty());
}

// 2x, read before a worker stops itself on the first point it takes, as a
// debugger or SIGSTOP would stop it; continued, it hands in that value as a
// failure, which must no more reach a later block than a value. This
// process holds its first point of a block until the workers are stopped, or
// continues them at its first point of the block and gives them time to hand
// in the values of the block they took them in.
enum class Phase { none, hold, release };
Phase phase = Phase::none;

bool double_it_stopping_once(void*, const double* x, double* value, int) {
  const double doubled = 2.0 * x[0];
  static bool stopped = false;  // each worker's own copy
  if (getpid() != test_process) {
    if (!stopped) {
      stopped = true;
      raise(SIGSTOP);
      *value = doubled;
      return false;
    }
  } else if (phase == Phase::hold) {
    wait_for_the_children_in('T');
  } else if (phase == Phase::release) {
    for (const pid_t child : testing::children_of(test_process)) kill(child, SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (getpid() == test_process) phase = Phase::none;  // only at the first point of a block
  *value = doubled;
  return true;
}

// Blocks A, B, C, D of six points go to the two buffers in turn: the stopped
// workers hold a point of A, and are continued in C, which reuses A's buffer.
TEST(WorkerPool, PointsOfAStoppedWorkerAreEvaluatedHereAndItsLateValuesReachNoLaterBlock) {
  test_process = getpid();
  {
    WorkerPool pool(3, 1, 8, 1, double_it_stopping_once, nullptr);
    const auto block = [](int b) {
      std::vector<double> points;
      for (int p = 1; p <= 6; ++p) points.push_back(10.0 * b + p);
      return points;
    };
    const auto all_evaluated = [&pool](const std::vector<double>& points) {
      for (int p = 0; p < 6; ++p) {
        if (pool.state(p) != PointState::evaluated) return false;
        if (pool.value(p) != 2.0 * points[static_cast<std::size_t>(p)]) return false;
      }
      return true;
    };
    // Each worker takes one point of A and stops; this process takes the
    // other four and then the two it waited for in vain.
    phase = Phase::hold;
    EXPECT_EQ(pool.run(6, block(0).data()).points, 4);
    EXPECT_TRUE(all_evaluated(block(0)));
    EXPECT_EQ(pool.run(6, block(1).data()).points, 6);  // without waiting for them
    EXPECT_TRUE(all_evaluated(block(1)));
    phase = Phase::release;
    pool.run(6, block(2).data());
    EXPECT_TRUE(all_evaluated(block(2)));
    pool.run(6, block(3).data());
    EXPECT_TRUE(all_evaluated(block(3)));
  }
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
bool fail_at_position(void*, const double* x, double* value, int) {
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
    WorkerPool pool(3, 1, k, 1, fail_at_position, nullptr);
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
