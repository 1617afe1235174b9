// The descent's rules, each over a table of cases.
#include "local/descent_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/rounding.h"

namespace ostrel {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The square root of the machine epsilon, 2^-26.
constexpr double kRootEpsilon = 1.4901161193847656e-08;

TEST(DifferenceStep, AShareOfXAlongTheDirectionOrOfOneNearTheOrigin) {
  EXPECT_EQ(kDifference, kRootEpsilon);
  struct Case {
    double x_along_v, expected;
  } cases[] = {
      {0.0, kDifference}, {0.5, kDifference}, {-0.5, kDifference}, {1.0, kDifference},
      {4.0, 4.0 * kDifference}, {-4.0, 4.0 * kDifference}, {1e6, 1e6 * kDifference},
  };
  for (const Case& c : cases) EXPECT_EQ(difference_step(c.x_along_v), c.expected) << c.x_along_v;
}

// In the box [0, 1] x [0, 1], cut by x0 + x1 <= 1.5 where a case has the row,
// and in a box narrower than a difference step along x0.
TEST(DifferencePoint, ForwardOrBackwardWhereTheForwardPointIsInfeasibleElseNone) {
  const double lb[2] = {0, 0}, ub[2] = {1, 1}, narrow_ub[2] = {1e-9, 1}, A[2] = {1, 1}, b[1] = {1.5};
  const Constraints box{2, lb, ub}, cut{2, lb, ub, 1, A, b}, narrow{2, lb, narrow_ub};
  const double h = kDifference;
  struct Case {
    const char* what;
    const Constraints* c;
    std::vector<double> x, v;
    bool found;
    double step;
  } cases[] = {
      {"inside: forward", &box, {0.5, 0.5}, {1, 0}, true, h},
      {"at the lower bound: forward", &box, {0.0, 0.5}, {1, 0}, true, h},
      {"at the upper bound: backward", &box, {1.0, 0.5}, {1, 0}, true, -h},
      {"backward along -e0 at the lower bound", &box, {0.0, 0.5}, {-1, 0}, true, -h},
      {"on the row: backward", &cut, {0.75, 0.75}, {1, 0}, true, -h},
      {"off the row: forward", &cut, {0.5, 0.5}, {1, 0}, true, h},
      {"narrower than the step: none", &narrow, {5e-10, 0.5}, {1, 0}, false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Told the rows at x or not, the point and its verdict are the same.
    double slack[1] = {kInf};
    if (c.c->has_rows()) c.c->slacks(c.x.data(), slack);
    const RowsAtPoint rows{row_extent(*c.c), slack[0]};
    for (const RowsAtPoint* given : {static_cast<const RowsAtPoint*>(nullptr), &rows}) {
      double point[2] = {-7, -7}, scratch[1] = {0}, step = 0.0;
      EXPECT_EQ(difference_point(*c.c, c.x.data(), c.v.data(), point, scratch, step, given),
                c.found);
      if (!c.found) continue;
      EXPECT_EQ(step, c.step);
      EXPECT_EQ(point[0], c.x[0] + c.step * c.v[0]);
      EXPECT_EQ(point[1], c.x[1] + c.step * c.v[1]);
    }
  }
  // The step follows the size of x along v.
  const double far_lb[1] = {-1e9}, far_ub[1] = {1e9}, x[1] = {1e3}, v[1] = {1};
  double point[1], step = 0.0;
  EXPECT_TRUE(difference_point(Constraints{1, far_lb, far_ub}, x, v, point, nullptr, step));
  EXPECT_EQ(step, 1e3 * kDifference);
}

TEST(ReleaseBar, TenTimesTheGradientAlongTheSetOrATinyShareOfTheGradient) {
  struct Case {
    double along, gradient_size, bar;
  } cases[] = {
      {1.0, 1.0, -10.0},
      {0.5, 1e6, -5.0},
      {0.0, 0.5, -1e-10},          // below 1 the share is of 1
      {0.0, 1e3, -1e-7},
      {1e-12, 1.0, -1e-10},        // 10 * along is below the share
      {1e-10, 1.0, -10 * 1e-10},
  };
  // One product, one rounding.
  for (const Case& c : cases) {
    EXPECT_NEAR(release_bar(c.along, c.gradient_size), c.bar, testing_rounding::roundings(1, std::fabs(c.bar)))
        << c.along << " " << c.gradient_size;
  }
}

TEST(LeavingConstraints, EveryBoundBelowTheBarAtOnceButOnlyTheSteepestWithARowHeld) {
  struct Case {
    std::vector<double> slopes;
    double bar;
    bool rows_held;
    std::vector<int> expected;
  } cases[] = {
      {{}, -1, false, {}},
      {{-0.5, 0, 2}, -1, false, {}},           // none below the bar
      {{-1, -2}, -1, false, {1}},              // at the bar is not below it
      {{-3, -0.5, -2, -5}, -1, false, {0, 2, 3}},  // bounds alone: all at once
      {{-3, -0.5, -2, -5}, -1, true, {3}},     // a row held: the steepest alone
      {{-2, -2}, -1, true, {0}},               // the first of equal slopes
      {{-0.5, 0}, -1, true, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(leaving_constraints(c.slopes, c.bar, c.rows_held), c.expected)
        << c.slopes.size() << " slopes, bar " << c.bar << ", rows " << c.rows_held;
  }
}

TEST(FirstTrialStep, TheNewtonStepOnceScaledElseTheFirstLengthAndNeverTenfoldTheLast) {
  struct Case {
    bool scaled;
    double first_step, longest, reach, expected;
  } cases[] = {
      {true, 0.1, 0.1, 1.0, 1.0},     // the quasi-Newton step
      {true, 0.1, 0.01, 1.0, 0.1},    // at most ten times the step before
      {true, 0.1, 0.1, 2.0, 0.5},
      {false, 0.1, 0.1, 2.0, 0.05},   // the first step's length along d
      {false, 1.0, 0.05, 1.0, 0.5},
  };
  // A product and a division: two roundings.
  for (const Case& c : cases) {
    EXPECT_NEAR(first_trial_step(c.scaled, c.first_step, c.longest, c.reach), c.expected,
                testing_rounding::roundings(2, c.expected))
        << c.scaled << " " << c.first_step << " " << c.longest << " " << c.reach;
  }
}

TEST(BlocksDirection, WithinABillionthOfXOrWithManyVariablesAMillionthOfTheFirstStep) {
  struct Case {
    double crossing, size, first;
    bool many, blocks;
  } cases[] = {
      {1e-9, 1.0, 0.0, false, true},     // a billionth of x, whatever the first step
      {2e-9, 1.0, 1e6, false, false},    // few variables: the first step does not count
      {2e-9, 1.0, 1e6, true, true},      // many: within a millionth of it
      {1e-6, 1.0, 1.0, true, true},
      {1.1e-6, 1.0, 1.0, true, false},
      {1e-8, 10.0, 0.0, true, true},     // the share of x scales with it
      {0.0, 1.0, 0.0, false, true},      // a row without slack
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blocks_direction(c.crossing, c.size, c.first, c.many), c.blocks)
        << c.crossing << " " << c.size << " " << c.first << " " << c.many;
  }
}

TEST(HasManyVariables, FromFortyFiveOn) {
  EXPECT_FALSE(has_many_variables(1));
  EXPECT_FALSE(has_many_variables(44));
  EXPECT_TRUE(has_many_variables(45));
  EXPECT_TRUE(has_many_variables(500));
}

TEST(TakesPollCurvature, FromFortyFiveContinuousVariablesWithAWholePoll) {
  struct Case {
    int n;
    bool whole_poll, integer, takes;
  } cases[] = {
      {44, true, false, false}, {45, true, false, true},   {500, true, false, true},
      {45, false, false, false}, {45, true, true, false}, {500, false, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(takes_poll_curvature(c.n, c.whole_poll, c.integer), c.takes)
        << c.n << " " << c.whole_poll << " " << c.integer;
  }
}

// f = 3 x^2 + 2 x + 1 about 0 has the curvature 6 through any two offsets;
// values that do not rise beyond rounding, or fall, give none.
TEST(CurvatureThrough, TheParabolasCurvatureThroughTheCentreAndTwoOffsets) {
  const auto f = [](double x) { return 3.0 * x * x + 2.0 * x + 1.0; };
  struct Case {
    const char* what;
    double f0, a, fa, b, fb, expected;
  } cases[] = {
      {"both sides", 1.0, 0.5, f(0.5), -0.5, f(-0.5), 6.0},
      {"one side, twice as far", 1.0, -0.25, f(-0.25), -0.5, f(-0.5), 6.0},
      {"half as far on the other side", 1.0, 2.0, f(2.0), -1.0, f(-1.0), 6.0},
      {"a side without a value", 1.0, 0.5, kNone, -0.5, f(-0.5), kNaN},
      {"a value beyond the infeasible one's", 1.0, 0.5, 2e20, -0.5, f(-0.5), kNaN},
      {"a straight line", 1.0, 0.5, 2.0, -0.5, 0.0, kNaN},
      {"curving downwards", 1.0, 0.5, 0.5, -0.5, 0.5, kNaN},
      // A rise of 1e-6 over values of 1e6 is 1e-12 of them, below 1e-10.
      {"lost in rounding", 1e6, 1e-3, 1e6 + 5e-7, -1e-3, 1e6 + 5e-7, kNaN},
      {"just above rounding", 1e6, 1e-3, 1e6 + 1e-4, -1e-3, 1e6 + 1e-4, 2e-4 / 1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double got = curvature_through(c.f0, c.a, c.fa, c.b, c.fb);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      // Each value carries a few roundings of its size, which the
      // differences divide by the offsets and their distance.
      const double scale = std::max({1.0, std::fabs(c.fa), std::fabs(c.fb)});
      const double spread = std::min(std::fabs(c.a), std::fabs(c.b)) * std::fabs(c.a - c.b);
      EXPECT_NEAR(got, c.expected, testing_rounding::roundings(16, scale / spread));
    }
  }
}

TEST(ThirdOffset, TwiceAsFarOnTheSideSeenElseHalfAsFarOnTheOther) {
  EXPECT_EQ(third_offset(0.5, true), 1.0);
  EXPECT_EQ(third_offset(0.5, false), -0.25);
  EXPECT_EQ(third_offset(-0.5, true), -1.0);
  EXPECT_EQ(third_offset(-0.5, false), 0.25);
}

TEST(InverseCurvatures, TheMedianStandsInForTheMissingAndBoundsTheSpread) {
  struct Case {
    const char* what;
    std::vector<double> curvatures, expected;
  } cases[] = {
      {"every one found", {2.0, 4.0, 0.5}, {0.5, 0.25, 2.0}},
      // The inverses 0.5, 0.25, 2: the median 0.5.
      {"the missing take the median", {2.0, kNaN, 4.0, 0.5, kNaN}, {0.5, 0.5, 0.25, 2.0, 0.5}},
      // The inverses 1, 1, 1e-5, 1e5: the median 1, the spread 1e3 either way.
      {"within a thousandfold of the median", {1.0, 1.0, 1e5, 1e-5}, {1.0, 1.0, 1e-3, 1e3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> metric;
    ASSERT_TRUE(inverse_curvatures(c.curvatures, metric));
    EXPECT_EQ(metric, c.expected);
  }
  std::vector<double> untouched = {7.0, 7.0};
  EXPECT_FALSE(inverse_curvatures({kNaN, kNaN}, untouched));
  EXPECT_EQ(untouched, (std::vector<double>{7.0, 7.0}));
}

TEST(CurvatureAgrees, WithinTwiceThePredictedRiseEitherWay) {
  struct Case {
    double rise, predicted;
    bool agrees;
  } cases[] = {
      {1.0, 1.0, true},   {2.0, 1.0, true},     {2.001, 1.0, false}, {0.5, 1.0, true},
      {0.499, 1.0, false}, {-1.0, 1.0, false},  {0.0, 1.0, false},   {kNaN, 1.0, false},
      {3e6, 2e6, true},   {0.22, 1.0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(curvature_agrees(c.rise, c.predicted), c.agrees) << c.rise << " " << c.predicted;
  }
}

TEST(StopsAtRow, WithinTheLastNudgeBelowTheRowLimit) {
  struct Case {
    double alpha, limit;
    bool at_row;
  } cases[] = {
      {2.0, 2.0, true},
      {2.0 * (1 - 1e-6), 2.0, true},
      {2.0 * (1 - 2e-6), 2.0, false},
      {2.0 * (1 + 1e-15), 2.0, false},
      {1.0, kInf, false},  // no row in the way
  };
  for (const Case& c : cases) EXPECT_EQ(stops_at_row(c.alpha, c.limit), c.at_row) << c.alpha;
}

TEST(AcceptsTrial, ASufficientDecreaseOrNoRiseAtARow) {
  struct Case {
    double value, fx, predicted;
    bool at_row, accepted;
  } cases[] = {
      {0.5, 1.0, -1.0, false, true},
      {0.99995, 1.0, -1.0, false, false},  // a decrease, but short of a 1e-4 share
      {0.99995, 1.0, -1.0, true, true},    // at a row a decrease will do
      {0.99989, 1.0, -1.0, false, true},
      {1.0 - 1e-4, 1.0, -1.0, false, true},  // exactly the share
      {1.0, 1.0, -1.0, true, true},        // and no rise at all
      {1.0, 1.0, 0.0, false, false},       // no decrease is never sufficient
      {1.0 + 1e-12, 1.0, -1.0, true, false},
      {kNaN, 1.0, -1.0, true, false},      // no value
      {-1.0, 1.0, kNaN, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(accepts_trial(c.value, c.fx, c.predicted, c.at_row), c.accepted)
        << c.value << " from " << c.fx << ", predicted " << c.predicted << ", at row " << c.at_row;
  }
}

// From f = 0 at x with slope -1 at step alpha.
TEST(BacktrackedStep, TheParabolasMinimiserWithinATenthAndAHalfOfTheStep) {
  struct Case {
    double alpha, value, expected;
  } cases[] = {
      {1.0, kNaN, 0.5},          // no value: half the step
      {1.0, 1.0, 0.25},          // f = t^2 * 2 - t: its minimiser
      {1.0, 0.1, 1.0 / 2.2},
      {2.0, 3.0, 0.4},           // curvature 5 / 4 per unit alpha^2
      {1.0, 100.0, 0.1},         // at most ten times shorter
      {1.0, -0.5, 0.5},          // at most half as long
      {1.0, -2.0, 0.5},          // below the tangent: no upward curve, half
      {1.0, -1.0, 0.5},          // on the tangent
  };
  // The curvature sums three terms, none larger than itself in these cases,
  // and the minimiser takes three products and a division: 8 roundings.
  for (const Case& c : cases) {
    EXPECT_NEAR(backtracked_step(c.alpha, -1.0, 0.0, c.value), c.expected,
                testing_rounding::roundings(8, c.expected))
        << c.alpha << " " << c.value;
  }
  // Only the rise above fx counts.
  EXPECT_NEAR(backtracked_step(1.0, -1.0, 5.0, 6.0), 0.25, testing_rounding::roundings(8, 0.25));
}

TEST(NudgedShare, ThreeShrinkingNudgesThenHalving) {
  const double shares[] = {1 - 1e-12, 1 - 1e-9, 1 - 1e-6, 0.5, 0.5, 0.5};
  for (int tries = 0; tries < 6; ++tries) EXPECT_EQ(nudged_share(tries), shares[tries]) << tries;
}

TEST(GainsNextToNothing, BelowABillionthOfTheValueOrOfOneBelowOne) {
  struct Case {
    double before, after;
    bool idle;
  } cases[] = {
      {10.0, 10.0, true},
      {10.0, 10.0 - 5e-9, true},    // below 1e-9 of 10
      {10.0, 10.0 - 2e-8, false},
      {-10.0, -10.0 - 5e-9, true},  // of |f|
      {-10.0, -10.0 - 2e-8, false},
      {0.5, 0.5 - 0.5e-9, true},    // below 1, of 1
      {0.5, 0.5 - 2e-9, false},
      {0.0, -2e-9, false},
      {0.0, 1.0, true},             // a rise
      {kNaN, 0.0, true},
      {1e-9, 0.0, true},            // a gain of exactly the share is next to nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gains_next_to_nothing(c.before, c.after), c.idle) << c.before << " -> " << c.after;
  }
}

}  // namespace
}  // namespace ostrel
