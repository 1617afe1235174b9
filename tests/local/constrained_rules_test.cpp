// The constrained step's rules, each over a table of cases.
#include "local/constrained_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ostrel {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Three constraints: body <= 2, 10 <= body <= 20, body = -4; weights 1, 2, 3.
TEST(WeightedMiss, EachMissScaledByItsSideTimesItsWeight) {
  const double lo[3] = {-kInf, 10, -4}, hi[3] = {2, 20, -4}, weights[3] = {1, 2, 3};
  const KeptConstraints kept{3, lo, hi, 1e-6};
  struct Case {
    const char* what;
    double bodies[3];
    double expected;
  } cases[] = {
      {"all hold, on their sides", {2, 10, -4}, 0.0},
      {"all hold, inside", {-7, 15, -4}, 0.0},
      {"above 2 by 1: a miss of 1/2", {3, 15, -4}, 0.5},
      {"below 10 by 5: 2 * 1/2", {2, 5, -4}, 1.0},
      {"above 20 by 10: 2 * 1/2", {2, 30, -4}, 1.0},
      {"the equality missed by 2 from below: 3 * 1/2", {2, 15, -6}, 1.5},
      {"all three at once", {3, 30, -2}, 0.5 + 1.0 + 1.5},
      {"a NaN body", {kNaN, 15, -4}, kNaN},
  };
  for (const Case& c : cases) {
    const double got = weighted_miss(kept, weights, c.bodies);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << c.what;
    } else {
      EXPECT_EQ(got, c.expected) << c.what;
    }
  }
}

TEST(PenaltyWeight, NeverBelowTwiceTheMultiplierAndFallsHalfwayTowardsIt) {
  struct Case {
    double current, multiplier, expected;
  } cases[] = {
      {0.0, 0.0, 0.0},    {0.0, 1.0, 2.0},    {0.0, -1.0, 2.0},  {1.0, 3.0, 6.0},
      {10.0, 1.0, 6.0},   {10.0, -1.0, 6.0},  {4.0, 2.0, 4.0},   {100.0, 0.0, 50.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(penalty_weight(c.current, c.multiplier), c.expected) << c.current << " " << c.multiplier;
  }
}

// From a merit of 10 with slope -2 at step alpha: accepted at or below
// 10 - 1e-4 * 2 alpha.
TEST(MeritAccepts, ASufficientDecreaseOnly) {
  struct Case {
    double trial, alpha;
    bool accepted;
  } cases[] = {
      {9.0, 1.0, true},           {10.0 - 2e-4, 1.0, true}, {10.0 - 1e-4, 1.0, false},
      {10.0, 1.0, false},         {11.0, 1.0, false},       {10.0 - 3e-5, 0.1, true},
      {10.0 - 1e-5, 0.1, false},  {kNaN, 1.0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(merit_accepts(c.trial, 10.0, c.alpha, -2.0), c.accepted) << c.trial << " " << c.alpha;
  }
}

// s'Bs = 10: a curvature s'y of at least 2 is taken as it is; below, y
// moves towards Bs until s'r = 2.
TEST(PowellTheta, OneWithEnoughCurvatureElseJustEnough) {
  struct Case {
    double sy, expected;
  } cases[] = {{10.0, 1.0}, {2.0, 1.0}, {20.0, 1.0}, {0.0, 0.8}, {-10.0, 0.4}, {1.0, 8.0 / 9.0}};
  for (const Case& c : cases) {
    const double theta = powell_theta(c.sy, 10.0);
    EXPECT_DOUBLE_EQ(theta, c.expected) << c.sy;
    // s'r = theta s'y + (1 - theta) s'Bs reaches kCurvatureShare s'Bs.
    EXPECT_GE(theta * c.sy + (1.0 - theta) * 10.0, kCurvatureShare * 10.0 * (1 - 1e-15)) << c.sy;
  }
}

}  // namespace
}  // namespace ostrel
