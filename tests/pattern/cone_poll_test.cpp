// The poll step on the tangent cone: a cone is rebuilt before every poll step,
// so a remembered winner is compared by its components.
#include <gtest/gtest.h>

#include <vector>

#include "core/records.h"
#include "pattern/directions.h"
#include "pattern/poll.h"
#include "tests/support/rounding.h"

namespace ostrel {
namespace {

// Decreases along the row x0 + x1 = 1 towards larger x0.
int slope(void*, int n, int k, const double* x, double* f) {
  for (int p = 0; p < k; ++p) f[p] = -x[p * n] + x[p * n + 1];
  return k;
}

class ConePoll : public ::testing::Test {
 protected:
  void SetUp() override {
    swarm.y = {0.3, 0.69};  // slack 0.01 on the row: nearly active
    swarm.x = swarm.y;
    swarm.fy = {slope_at(swarm.y)};
    swarm.fx = swarm.fy;
    swarm.active = {1};
    swarm.v = {0, 0};
    swarm.delta = 0.01;
    swarm.scale = 1.0;
    state.basis = coordinate_basis(2, options.pollbasis);
  }
  // The projected coordinate direction along the row, up to the rounding of
  // its factorisation over two variables (4 roundings for each).
  static constexpr double kFactorRounding = testing_rounding::roundings(8, 1.0);
  static void expect_along_the_row(const RememberedDirection& d) {
    ASSERT_EQ(d.size(), 2u);
    EXPECT_NEAR(d[0], 0.5, kFactorRounding);
    EXPECT_NEAR(d[1], -0.5, kFactorRounding);
  }
  static double slope_at(const Buffer<double>& y) { return -y[0] + y[1]; }
  void poll() {
    Evaluator evaluator({slope, nullptr}, options, stats);
    poll_leader(problem, evaluator, options, 0, swarm, state, stats);
  }

  const double A[2] = {1, 1};
  const double b[1] = {1};
  const double lb[2] = {-10, -10};
  const double ub[2] = {10, 10};
  const Constraints problem{2, lb, ub, 1, A, b};
  SolverOptions options;
  Swarm swarm;
  PollState state;
  RunStats stats;
};

TEST_F(ConePoll, TheSameConeDirectionWinningTwiceGrowsTheStep) {
  poll();
  EXPECT_EQ(stats.polls_ok, 1);
  expect_along_the_row(state.last_winner);
  EXPECT_EQ(swarm.delta, 0.01);  // a first win only remembers
  // y + delta d: the direction's rounding times delta, and the sum's own.
  const double step_rounding = 0.01 * kFactorRounding + testing_rounding::roundings(1, 0.7);
  EXPECT_NEAR(swarm.y[0], 0.305, step_rounding);
  EXPECT_NEAR(swarm.y[1], 0.685, step_rounding);
  poll();  // the cone is rebuilt at the new point: same row, same directions
  EXPECT_EQ(stats.polls_ok, 2);
  EXPECT_EQ(swarm.delta, 0.02);  // doubling is exact
}

TEST_F(ConePoll, ADifferentRememberedDirectionDoesNotGrowTheStep) {
  state.last_winner = {0.5, 0.5};
  poll();
  EXPECT_EQ(swarm.delta, 0.01);
  expect_along_the_row(state.last_winner);
}

}  // namespace
}  // namespace ostrel
