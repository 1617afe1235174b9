// The main iteration's rules, each over a table of cases.
#include "optimizer/rules.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/support/rounding.h"

namespace ostrel {
namespace {

TEST(TakesLead, AStrictlyLowerBestOrTheLeadersOwnImprovement) {
  struct Case {
    int particle, leader;
    double best, leader_best;
    bool leads;
  } cases[] = {
      {3, 0, 1.0, 2.0, true},    // lower than the leader's best
      {3, 0, 2.0, 2.0, false},   // a tie keeps the leader
      {3, 0, 2.5, 2.0, false},   // higher
      {0, 0, 2.0, 2.0, true},    // the leader itself improved: news of the swarm
      {3, 0, std::numeric_limits<double>::quiet_NaN(), 2.0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(takes_lead(c.particle, c.leader, c.best, c.leader_best), c.leads)
        << c.particle << " vs leader " << c.leader << ": " << c.best << " vs " << c.leader_best;
  }
}

TEST(RegrownStep, GrowsBackTowardsTheStartAndLeavesTheFloor) {
  struct Case {
    double delta, delta0, idelta, tol, expected;
  } cases[] = {
      {0.25, 1.0, 2.0, 1e-5, 0.5},     // below the start: one growth
      {0.75, 1.0, 2.0, 1e-5, 1.5},     // one growth may pass the start
      {1.0, 1.0, 2.0, 1e-5, 1.0},      // at the start: no growth
      {4.0, 1.0, 2.0, 1e-5, 4.0},      // above it (grown by the poll): kept
      {1e-7, 1.0, 2.0, 1e-5, 2e-5},    // grown but still below tol: lifted to 2 tol
      {1e-5, 1.0, 2.0, 1e-5, 2e-5},    // at tol, grown to 2 tol
      {3e-6, 1e-6, 2.0, 1e-5, 2e-5},   // above its start and below tol: only lifted
  };
  for (const Case& c : cases) {
    EXPECT_EQ(regrown_step(c.delta, c.delta0, c.idelta, c.tol), c.expected)
        << c.delta << " from " << c.delta0;
  }
}

TEST(InertiaWeight, FallsLinearlyFromIweightAtZeroToFweightAtMaxit) {
  struct Case {
    int iter, maxit;
    double expected;
  } cases[] = {{0, 10, 0.9}, {1, 10, 0.85}, {5, 10, 0.65}, {10, 10, 0.4}, {20, 10, -0.1}};
  for (const Case& c : cases) {
    // A difference, a product, a division and a difference of sizes below
    // 2: 4 roundings of 2.
    EXPECT_NEAR(inertia_weight(0.9, 0.4, c.iter, c.maxit), c.expected,
                testing_rounding::roundings(4, 2.0))
        << c.iter;
  }
}

TEST(Convergence, TheSwarmAtRestOrOneParticleLeftWithTheStepAtRest) {
  const double tol = 1e-5;
  struct Case {
    double maxnormv, delta;
    int active;
    StopReason expected;
  } cases[] = {
      {1e-6, 1e-6, 5, StopReason::velocity},
      {1e-6, 1e-6, 1, StopReason::velocity},  // both hold: velocity is tested first
      {1.0, 1e-6, 1, StopReason::single_particle},
      {1.0, 1e-6, 0, StopReason::single_particle},
      {1.0, 1e-6, 2, StopReason::none},
      {1e-6, 1e-5, 5, StopReason::none},  // the step at tol is not at rest
      {1e-5, 1e-6, 5, StopReason::none},
      {1e-6, 1.0, 1, StopReason::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convergence(c.maxnormv, c.delta, c.active, tol), c.expected)
        << c.maxnormv << " " << c.delta << " " << c.active;
  }
}

}  // namespace
}  // namespace ostrel

namespace ostrel {
namespace {

TEST(SeedState, TheClockWithoutASeedElseTheSeedsMagnitudeOffTheFixedPoint) {
  struct Case {
    int seed;
    std::time_t now;
    int state;
  } cases[] = {
      {0, 1700000000, 1700000000},
      {0, 0x1'2345'6789LL, 0x2345'6789},  // the low 32 bits of the time
      {12345, 1700000000, 12345},
      {-12345, 1700000000, 12345},
      {1, 0, 1},
      {2147483646, 0, 2147483646},
      {2147483647, 0, 1},   // 2^31-1 would stay 2^31-1 forever
      {-2147483647 - 1, 0, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(seed_state(c.seed, c.now), c.state) << c.seed << " at " << c.now;
  }
}

}  // namespace
}  // namespace ostrel
