// The order of (objective, violation) pairs that the kept nonlinear
// constraints give the optimizer, the scaled misses it is built from, and the
// barrier's threshold.
#include "core/barrier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ostrel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ScaledExcess, TheMissOverTheSideBeyondTheTolerance) {
  struct Case {
    double value, lo, hi, miss, excess;
  } cases[] = {
      {0.5, 0.0, 1.0, 0.0, 0.0},          // inside
      {1.0, 0.0, 1.0, 0.0, 0.0},          // on a side
      {1.5, -kInf, 1.0, 0.5, 0.4},        // above a side of 1: not scaled
      {-0.5, 0.0, kInf, 0.5, 0.4},        // below a side of 0: scaled by 1
      {12.0, -kInf, 10.0, 0.2, 0.1},      // above a side of 10: scaled by 10
      {-12.0, -10.0, 10.0, 0.2, 0.1},     // below -10: scaled by 10
      {3.05, 3.0, 3.0, 0.05 / 3, 0.0},    // an equality missed within the tolerance
      {2.0, 3.0, 3.0, 1.0 / 3, 1.0 / 3 - 0.1},
  };
  for (const Case& c : cases) {
    // A subtraction and a division, then the tolerance's subtraction.
    const double bound = 4 * std::numeric_limits<double>::epsilon() * (1 + std::fabs(c.miss));
    EXPECT_NEAR(scaled_miss(c.value, c.lo, c.hi), c.miss, bound) << c.value;
    EXPECT_NEAR(scaled_excess(c.value, c.lo, c.hi, 0.1), c.excess, bound) << c.value;
  }
  EXPECT_TRUE(std::isnan(scaled_excess(std::nan(""), 0.0, 1.0, 0.1)));
}

// Feasible points rank by their objective below every point that misses a
// constraint, and those by their violation alone, whatever their objective.
TEST(RankedValue, FeasibleAndLowerObjectiveElseLowerViolation) {
  struct Pair {
    double f, h;
  };
  const std::vector<Pair> ascending = {
      {-1e300, 0.0}, {-1.0, 0.0}, {0.0, 0.0}, {2.0, 0.0}, {1e17, 0.0},
      {1e19, 0.0},                                    // held just below the violated values
      {1e9, 4.9e-324}, {-1e9, 1e-300}, {5.0, 1e-12}, {-5.0, 1e-12 * (1 + 1e-12)},
      {0.0, 1.0},      {0.0, 1.0 + 1e-12}, {-1e30, 1e10}, {0.0, 1.7e308}};
  for (std::size_t i = 1; i < ascending.size(); ++i) {
    const Pair& a = ascending[i - 1];
    const Pair& b = ascending[i];
    EXPECT_LT(ranked_value(a.f, a.h), ranked_value(b.f, b.h)) << "(" << a.f << ", " << a.h << ") and ("
                                                               << b.f << ", " << b.h << ")";
  }
  for (const Pair& p : ascending) {
    EXPECT_LT(ranked_value(p.f, p.h), kNone);
    EXPECT_EQ(is_violated(ranked_value(p.f, p.h)), p.h > 0.0);
  }
}

TEST(RankedValue, WithoutViolationTheObjectiveItselfAndNoValueStaysNone) {
  for (const double f : {-3.5, 0.0, 0.1, 1e17}) EXPECT_EQ(ranked_value(f, 0.0), f);
  EXPECT_EQ(ranked_value(kNone, 0.0), kNone);
  EXPECT_EQ(ranked_value(kInf, 1.0), kInf);
  EXPECT_TRUE(std::isnan(ranked_value(std::nan(""), 1.0)));
  EXPECT_EQ(ranked_value(1.0, kInf), kNone);
  EXPECT_EQ(ranked_value(1.0, std::nan("")), kNone);
}

TEST(ProgressiveBarrier, TheThresholdFallsWithTheLeastViolationAndNeverRises) {
  ProgressiveBarrier barrier;
  std::vector<double> first = {1.0, ranked_value(0.0, 1.0), ranked_value(0.0, 1e6), kNone};
  barrier.admit(4, first.data());
  // Nothing is refused before a violation has been seen.
  EXPECT_EQ(first[1], ranked_value(0.0, 1.0));
  EXPECT_EQ(first[2], ranked_value(0.0, 1e6));
  const double after_first = barrier.threshold();
  EXPECT_GT(after_first, ranked_value(0.0, 0.99 * kThresholdRatio));
  EXPECT_LT(after_first, ranked_value(0.0, 1.01 * kThresholdRatio));

  std::vector<double> second = {ranked_value(0.0, 1.01 * kThresholdRatio), ranked_value(0.0, 0.5), -2.0};
  barrier.admit(3, second.data());
  EXPECT_EQ(second[0], kNone);  // beyond the threshold: infeasible
  EXPECT_EQ(second[1], ranked_value(0.0, 0.5));
  EXPECT_EQ(second[2], -2.0);  // feasible values pass untouched
  EXPECT_LT(barrier.threshold(), after_first);

  const double lowered = barrier.threshold();
  std::vector<double> third = {ranked_value(0.0, 0.6)};
  barrier.admit(1, third.data());
  EXPECT_EQ(barrier.threshold(), lowered);  // a larger least violation does not raise it
}

TEST(BarredObjective, PassesTheValidValuesOfTheInnerObjectiveThroughTheBarrier) {
  struct Inner {
    static int fn(void*, int, int k, const double* points, double* values) {
      for (int p = 0; p < k; ++p) {
        if (std::isnan(points[p])) return p;  // fails there
        values[p] = points[p];
      }
      return k;
    }
  };
  BarredObjective barred{{Inner::fn, nullptr}, {}};
  const double points[] = {ranked_value(0.0, 1e9), std::nan(""), ranked_value(0.0, 1.0)};
  double values[3] = {0.0, 0.0, 0.0};
  EXPECT_EQ(barred_objective(&barred, 1, 3, points, values), 1);
  // Only the value before the failure lowered the threshold.
  EXPECT_GT(barred.barrier.threshold(), ranked_value(0.0, 1e10));
  EXPECT_LT(barred.barrier.threshold(), kNone);
  const double again[] = {ranked_value(0.0, 1e12)};
  barred_objective(&barred, 1, 1, again, values);
  EXPECT_EQ(values[0], kNone);
}

}  // namespace
}  // namespace ostrel
