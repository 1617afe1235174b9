// The constrained step on small problems whose minimisers lie on a curved
// constraint, on an equality, or behind a corner of linear rows: from
// inside, and from a start that misses a constraint.
#include "local/constrained_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/barrier.h"
#include "tests/support/region.h"

namespace ostrel {
namespace {

using Point = std::vector<double>;

constexpr double kFeastol = 1e-6;

struct Case : testing::Region {
  std::string name;
  double (*f)(const double* x);
  double (*body)(const double* x);  // one kept constraint, lo <= body <= hi
  double lo, hi;
  Point start;
  Point x_star;
};

// What the objective saw: every point must keep the region.
struct Seen {
  const Case* problem = nullptr;
  long points = 0;
  long outside = 0;
};

// The parts as the console solver's bridge forms them: the value ranked by
// the squared miss beyond feastol, f, and the body.
int seen_parts(void* context, int n, int k, const double* points, double* parts) {
  Seen& seen = *static_cast<Seen*>(context);
  const Case& c = *seen.problem;
  const Constraints region = c.view();
  std::vector<double> scratch(static_cast<std::size_t>(region.m));
  for (int p = 0; p < k; ++p) {
    const double* x = points + p * n;
    ++seen.points;
    if (!region.contains(x, scratch.data())) ++seen.outside;
    double* at = parts + p * (kFirstBodyPart + 1);
    at[kObjectivePart] = c.f(x);
    at[kFirstBodyPart] = c.body(x);
    const double excess = scaled_excess(at[kFirstBodyPart], c.lo, c.hi, kFeastol);
    at[kRankedPart] = ranked_value(at[kObjectivePart], excess * excess);
  }
  return k;
}

int seen_values(void* context, int n, int k, const double* points, double* values) {
  std::vector<double> parts(static_cast<std::size_t>(k) * (kFirstBodyPart + 1));
  const int done = seen_parts(context, n, k, points, parts.data());
  for (int p = 0; p < done; ++p) values[p] = parts[p * (kFirstBodyPart + 1) + kRankedPart];
  return done;
}

double sum(const double* x) { return x[0] + x[1]; }
double squared_radius(const double* x) { return x[0] * x[0] + x[1] * x[1]; }
double product(const double* x) { return x[0] * x[1]; }
double negated_sum(const double* x) { return -x[0] - x[1]; }

const double kHalfRoot2 = std::sqrt(0.5);
constexpr double kNone = -std::numeric_limits<double>::infinity();

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // min x0 + x1 on the unit disc: the minimiser on the circle.
      {{2, {-2, -2}, {2, 2}, 0, {}, {}}, "on the circle", sum, squared_radius, kNone, 1.0,
       {0.5, 0.2}, {-kHalfRoot2, -kHalfRoot2}},
      // min x0 + x1 on the hyperbola x0 x1 = 1: (1, 1).
      {{2, {0.1, 0.1}, {3, 3}, 0, {}, {}}, "on the hyperbola", sum, product, 1.0, 1.0,
       {2.5, 0.4}, {1, 1}},
      // ... from a start far off it.
      {{2, {0.1, 0.1}, {3, 3}, 0, {}, {}}, "onto the hyperbola", sum, product, 1.0, 1.0,
       {0.2, 0.2}, {1, 1}},
      // max x0 + x1 in the disc of radius 2 below the rows x0 + 2 x1 <= 2
      // and 2 x0 + x1 <= 2, whose corner (2/3, 2/3) holds the minimiser: a
      // coordinate difference there crosses one row or the other.
      {{2, {-3, -3}, {3, 3}, 2, {1, 2, 2, 1}, {2, 2}}, "into a corner of rows", negated_sum,
       squared_radius, kNone, 4.0, {-1, 0.5}, {2.0 / 3.0, 2.0 / 3.0}},
  };
  return table;
}

// A case's objective with its constraint kept, behind an evaluator that
// counts, and the points it was handed.
struct CountedRun {
  explicit CountedRun(const Case& c)
      : seen{&c}, objective{seen_values, &seen, seen_parts, {1, &c.lo, &c.hi, kFeastol}} {}
  Seen seen;
  SolverOptions settings;
  RunStats stats;
  Objective objective;  // the evaluator takes it as it is when built
  Evaluator evaluator{objective, settings, stats};
};

TEST(ConstrainedStep, ReachesTheMinimiserOnTheConstraintKeepingTheRegion) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    CountedRun run(c);
    Point x = c.start;
    double fx = 0.0;
    run.evaluator.evaluate(2, 1, x.data(), &fx);
    ConstrainedStep step;
    const int spent = step.descend(c.view(), run.evaluator, {500, 0.1, true}, x.data(), fx);
    EXPECT_EQ(run.seen.outside, 0);
    EXPECT_EQ(run.seen.points, run.stats.evals);
    EXPECT_EQ(spent + 1, run.stats.evals);
    EXPECT_LE(spent, 500);
    // A miss within feastol ranks as none: the lowest point may use it, and
    // lie below f* by up to the multiplier (at most 1 here) times feastol.
    // The step ends once its gains fall below a relative 1e-9 of f, which
    // leaves x within about the square root of that of a minimiser whose
    // curvature along the constraint is of order 1.
    EXPECT_NEAR(c.f(x.data()), c.f(c.x_star.data()), 2 * kFeastol);
    EXPECT_NEAR(x[0], c.x_star[0], 1e-4);
    EXPECT_NEAR(x[1], c.x_star[1], 1e-4);
    const double miss = scaled_miss(c.body(x.data()), c.lo, c.hi);
    EXPECT_LE(miss, kFeastol);
    EXPECT_EQ(fx, c.f(x.data()));
  }
}

// The budget holds, and a descent with none evaluates nothing.
TEST(ConstrainedStep, SpendsNoMoreThanItsBudget) {
  const Case& c = cases()[0];
  for (const int budget : {0, 1, 3, 7}) {
    CountedRun run(c);
    Point x = c.start;
    double fx = c.f(x.data());
    ConstrainedStep step;
    EXPECT_EQ(step.descend(c.view(), run.evaluator, {budget, 0.1, true}, x.data(), fx), budget);
    EXPECT_EQ(run.stats.evals, budget);
    EXPECT_LE(fx, c.f(c.start.data()));
  }
}

}  // namespace
}  // namespace ostrel
