#include "local/descent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/region.h"

namespace ostrel {
namespace {

using Point = std::vector<double>;

// A problem of the table: the region, the objective, a feasible start and
// the published minimum.
struct Case : testing::Region {
  std::string name;
  double (*f)(const double* x);
  Point start;
  Point x_star;
  double f_star;
};

// What the objective saw: every point must lie in the region; the lowest
// value and how many points there were.
struct Seen {
  const Case* problem = nullptr;
  long points = 0;
  long outside = 0;
  double lowest = std::numeric_limits<double>::infinity();
  long fail_at = -1;  // the point of this number fails (-1: none)
  long calls = 0;
  int most_in_a_call = 0;
};

int seen_objective(void* context, int n, int k, const double* points, double* values) {
  Seen& seen = *static_cast<Seen*>(context);
  const Constraints c = seen.problem->view();
  std::vector<double> scratch(static_cast<std::size_t>(c.m));
  ++seen.calls;
  seen.most_in_a_call = std::max(seen.most_in_a_call, k);
  for (int p = 0; p < k; ++p) {
    const double* x = points + p * n;
    if (seen.points == seen.fail_at) return p;
    ++seen.points;
    if (!c.contains(x, scratch.data())) ++seen.outside;
    values[p] = seen.problem->f(x);
    seen.lowest = std::min(seen.lowest, values[p]);
  }
  return k;
}

double rotated_quadratic(const double* x) {
  const double u = x[0] + x[1] - 3.0, v = x[0] - x[1] + 1.0, w = x[2] - 0.5 * x[3];
  return u * u + 100.0 * v * v + 10.0 * w * w + (x[3] - 2.0) * (x[3] - 2.0);
}
double rosenbrock(const double* x) {
  return 100.0 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1.0 - x[0], 2);
}
double towards_minus_one(const double* x) {
  return (x[0] + 1.0) * (x[0] + 1.0) + (x[1] + 1.0) * (x[1] + 1.0);
}
double towards_two(const double* x) {
  return (x[0] - 2.0) * (x[0] - 2.0) + (x[1] - 2.0) * (x[1] - 2.0);
}
double linear(const double* x) { return -x[0] - x[1]; }

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      // Coupled, badly scaled, the minimum inside the box.
      {{4, Point(4, -10), Point(4, 10), 0, {}, {}},
       "rotated quadratic",
       rotated_quadratic,
       {5, -5, 3, 7},
       {1, 2, 1, 2},
       0.0},
      // The curved valley, from the classic start.
      {{2, {-5, -5}, {5, 5}, 0, {}, {}}, "rosenbrock", rosenbrock, {-1.2, 1}, {1, 1}, 0.0},
      // The minimum on two bounds: both stay active.
      {{2, {0, 0}, {1, 1}, 0, {}, {}}, "bounds hold", towards_minus_one, {0.7, 0.4}, {0, 0}, 2.0},
      // The minimum beyond the row x1 + x2 <= 2: the descent slides along it.
      {{2, {-5, -5}, {5, 5}, 1, {1, 1}, {2}},
       "slides along a row",
       towards_two,
       {0, -1},
       {1, 1},
       2.0},
      // Starting on that row, the minimum inside: the row must be released.
      {{2, {-5, -5}, {5, 5}, 1, {1, 1}, {2}},
       "releases a row",
       towards_minus_one,
       {1, 1},
       {-1, -1},
       0.0},
      // A linear objective over x1 + 2 x2 <= 4, 3 x1 + x2 <= 6: from edge to vertex.
      {{2, {0, 0}, {10, 10}, 2, {1, 3, 2, 1}, {4, 6}},
       "linear to a vertex",
       linear,
       {0.1, 0.1},
       {1.6, 1.2},
       -2.8},
  };
  return table;
}

struct Descended {
  Point x;
  double fx;
  int spent;
  RunStats stats;
};

Descended descend(const Case& c, Seen& seen, int budget, int evalerrors = 1, bool blocks = true) {
  seen.problem = &c;
  SolverOptions settings;
  settings.evalerrors = evalerrors;
  RunStats stats;
  Evaluator evaluator({seen_objective, &seen}, settings, stats);
  Descended d{c.start, c.f(c.start.data()), 0, {}};
  LocalDescent descent;
  d.spent = descent.descend(c.view(), evaluator, {budget, 0.1, blocks}, d.x.data(), d.fx);
  d.stats = stats;
  return d;
}

TEST(LocalDescent, ReachesTheMinimumOfEachCaseFromInsideTheRegion) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Seen seen;
    const Descended d = descend(c, seen, 5000);
    // Not rounding but the descent's reach: its differences step about
    // sqrt(eps) |x|, and it stops a hair inside a row it meets, about 1e-8 of
    // the step; that leaves f within |grad f| 1e-8 of f* on these cases, and
    // 1e-7 a factor of ten beyond. The smallest curvature along the free
    // directions here is rosenbrock's, about 0.4 at x*, which puts x within
    // sqrt(2 1e-7 / 0.4) = 7e-4 of x*.
    EXPECT_NEAR(d.fx, c.f_star, 1e-7);
    for (int j = 0; j < c.n; ++j) EXPECT_NEAR(d.x[j], c.x_star[j], 1e-3) << j;
    EXPECT_EQ(seen.outside, 0) << "a point outside the region reached the objective";
    // What it hands back is the lowest value the objective gave, at its point.
    EXPECT_EQ(d.fx, seen.lowest);
    EXPECT_EQ(d.fx, c.f(d.x.data()));
    EXPECT_EQ(d.spent, seen.points);
    EXPECT_EQ(d.stats.evals, seen.points);
    EXPECT_LT(d.spent, 5000) << "it should stop by itself";
  }
}

// The difference points of a gradient go to the objective as one block; an
// objective that takes one point a call gets the same points one by one.
TEST(LocalDescent, OnePointACallGivesTheSameDescentInMoreCalls) {
  const Case& c = cases()[0];
  Seen blocks, single;
  const Descended a = descend(c, blocks, 5000, 1, true);
  const Descended b = descend(c, single, 5000, 1, false);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.spent, b.spent);
  EXPECT_EQ(blocks.most_in_a_call, c.n);
  EXPECT_EQ(single.most_in_a_call, 1);
  EXPECT_EQ(single.calls, single.points);
  EXPECT_LT(blocks.calls, single.calls / 2);
}

TEST(LocalDescent, NeverSpendsMoreThanItsBudget) {
  for (const int budget : {0, 1, 7, 40}) {
    Seen seen;
    const Descended d = descend(cases()[1], seen, budget);
    EXPECT_EQ(d.stats.evals, seen.points);
    EXPECT_EQ(d.spent, seen.points);
    EXPECT_LE(d.spent, budget);
    if (budget >= 7) {
      EXPECT_EQ(d.spent, budget);
    }
  }
}

TEST(LocalDescent, AFailedEvaluationEndsItWhenFailuresEndTheRun) {
  for (const bool blocks : {true, false}) {
    SCOPED_TRACE(blocks);
    Seen seen;
    seen.fail_at = 13;  // the fourteenth point handed over fails
    const Case& c = cases()[0];
    const Descended d = descend(c, seen, 5000, /*evalerrors=*/0, blocks);
    EXPECT_EQ(seen.points, 13);
    EXPECT_EQ(d.spent, 14);  // the failed point was handed over too
    EXPECT_EQ(d.stats.evals, 14);
    EXPECT_LE(d.fx, c.f(c.start.data()));
    EXPECT_EQ(d.fx, c.f(d.x.data()));
  }
}

// f(x) = x on [1, 10], and `beyond` (1e20 or more: no value) below 1: the
// gradient at 1 points down into the region without values, where every
// trial of the line search finds none and halves the step.
double beyond_the_edge = 1e20;
int edge(void* context, int n, int k, const double* x, double* f) {
  for (int p = 0; p < k; ++p) f[p] = x[p * n] >= 1.0 ? x[p * n] : beyond_the_edge;
  ++*static_cast<int*>(context);
  return k;
}

TEST(LocalDescent, ALineSearchGivesUpAfterFortyTrialsWithoutAValue) {
  for (const double beyond : {1e20, 1e30}) {
    SCOPED_TRACE(beyond);
    beyond_the_edge = beyond;
    int calls = 0;
    SolverOptions settings;
    RunStats stats;
    Evaluator evaluator({edge, &calls}, settings, stats);
    const double lb[1] = {-10}, ub[1] = {10};
    double x[1] = {1.0}, fx = 1.0;
    LocalDescent descent;
    // One difference point, then the trials at 1 - 0.1 / 2^k.
    EXPECT_EQ(descent.descend(Constraints{1, lb, ub}, evaluator, {1000, 0.1, true}, x, fx), 1 + 40);
    EXPECT_EQ(x[0], 1.0);
    EXPECT_EQ(fx, 1.0);
  }
}

// A weighted sum of squares towards 2 in 60 variables under 20 dense rows
// a_k . x <= 1 that the minimiser of the box alone breaks: the descent takes
// rows up along its way, and after a step that stopped a nudge short of one
// the next direction reaches that row again at once. Taking it up there, the
// descent ends at f = 696.8 after 1,400 to 2,700 evaluations (the kernels'
// roundings of the rows send it along different faces); stepping to it each
// time (a gradient of 60 evaluations for nothing, and a fresh metric), it
// gave up at f = 703.1 after 4,600.
constexpr int kDenseVariables = 60;
constexpr int kDenseRows = 20;
double weighted_towards_two(const double* x) {
  double sum = 0.0;
  for (int j = 0; j < kDenseVariables; ++j) sum += (1.0 + 0.1 * j) * (x[j] - 2.0) * (x[j] - 2.0);
  return sum;
}
struct DenseSeen {
  const Constraints* c;
  long outside = 0;
};
int dense_objective(void* context, int n, int k, const double* x, double* f) {
  DenseSeen& seen = *static_cast<DenseSeen*>(context);
  std::vector<double> scratch(static_cast<std::size_t>(seen.c->m));
  for (int p = 0; p < k; ++p) {
    if (!seen.c->contains(x + p * n, scratch.data())) ++seen.outside;
    f[p] = weighted_towards_two(x + p * n);
  }
  return k;
}

TEST(LocalDescent, ManyVariablesTakeUpARowReachedAtOnceWithoutAStepToIt) {
  const int n = kDenseVariables, m = kDenseRows;
  testing::Region region{n, Point(n, -5.0), Point(n, 5.0), m, Point(n * m), Point(m, 1.0)};
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < m; ++k) region.A[j * m + k] = std::cos(0.37 * (k + 1) * (j + 1));
  }
  const Constraints c = region.view();
  DenseSeen seen{&c};
  SolverOptions settings;
  RunStats stats;
  Evaluator evaluator({dense_objective, &seen}, settings, stats);
  Point x(n, 0.0);
  double fx = weighted_towards_two(x.data());
  LocalDescent descent;
  const int spent = descent.descend(c, evaluator, {1000000, 0.1, true}, x.data(), fx);
  EXPECT_LT(spent, 3500) << fx;
  EXPECT_LT(fx, 697.0) << spent;
  EXPECT_EQ(seen.outside, 0);
}

// A poll about `centre` with step h along the axes of a region, as the
// optimizer hands it over: the values at centre +- h e_j, kNone where the
// point leaves the box or `refused` says the poll did not evaluate it.
struct PolledAxes {
  Point centre, plus, minus;
  AxisValues axes;
  PolledAxes(const testing::Region& r, double (*f)(const double*), Point at, double h,
             bool (*refused)(int j, double side))
      : centre(std::move(at)), plus(centre.size(), kNone), minus(centre.size(), kNone) {
    for (int j = 0; j < r.n; ++j) {
      for (const double side : {h, -h}) {
        Point t = centre;
        t[j] += side;
        if (t[j] > r.ub[j] || t[j] < r.lb[j] || refused(j, side)) continue;
        (side > 0 ? plus : minus)[j] = f(t.data());
      }
    }
    axes = {centre.data(), f(centre.data()), h, plus.data(), minus.data()};
  }
};

struct Counted {
  double (*f)(const double*);
  long points = 0;
};
int counted_objective(void* context, int n, int k, const double* x, double* values) {
  Counted& counted = *static_cast<Counted*>(context);
  for (int p = 0; p < k; ++p) values[p] = counted.f(x + p * n);
  counted.points += k;
  return k;
}

// Descends from x with the budget, from the polled axes or the identity.
double descended(const testing::Region& r, double (*f)(const double*), Point x, int budget,
                 const AxisValues* axes) {
  Counted counted{f};
  SolverOptions settings;
  RunStats stats;
  Evaluator evaluator({counted_objective, &counted}, settings, stats);
  double fx = f(x.data());
  LocalDescent descent;
  const int spent =
      descent.descend(r.view(), evaluator, {budget, 0.5, true, axes}, x.data(), fx);
  EXPECT_EQ(spent, counted.points);
  EXPECT_LE(spent, budget);
  return fx;
}

constexpr int kAxesVariables = 100;
// The minimiser: 9.8 in every tenth coordinate, else 1.
double weighted_sum_of_squares(const double* x) {
  double sum = 0.0;
  for (int j = 0; j < kAxesVariables; ++j) {
    const double t = j % 10 == 0 ? 9.8 : 1.0;
    sum += (j + 1.0) * (x[j] - t) * (x[j] - t);
  }
  return sum;
}

// The weighted sum of squares from x = 8 on [-5, 10]^100. A few coordinates
// stand at 9.7, where the poll's step of 0.5 leaves the box upwards, and
// take a third point twice as far below; a few at 9.4, whose lower trial
// point the poll did not evaluate and whose upper one twice as far is out
// of the box, take it half as far below. The curvatures are exact, and the
// first quasi-Newton step lands on the minimum but for the truncation of the
// forward differences (some sqrt(eps) |x| in each coordinate, 1e-10 in the
// value); from the identity, four gradients leave it far off.
TEST(LocalDescent, ThePollsCurvaturesTakeASeparableQuadraticToItsMinimumAtOnce) {
  const int n = kAxesVariables;
  const testing::Region box{n, Point(n, -5.0), Point(n, 10.0), 0, {}, {}};
  Point start(n, 8.0);
  for (int j = 0; j < n; j += 10) start[j] = 9.7;
  for (int j = 5; j < n; j += 10) start[j] = 9.4;
  const PolledAxes polled(box, weighted_sum_of_squares, start, 0.5,
                          [](int j, double side) { return j % 10 == 5 && side < 0; });
  const int budget = 4 * (n + 1) + 20;
  const double f0 = weighted_sum_of_squares(start.data());
  EXPECT_LT(descended(box, weighted_sum_of_squares, start, budget, &polled.axes), 1e-9);
  EXPECT_GT(descended(box, weighted_sum_of_squares, start, budget, nullptr), 1e-3 * f0);
}

constexpr int kCoupledVariables = 50;
// Zakharov's quadratic part: sum x_j^2 + (sum (j + 1) x_j / 2)^2, whose
// diagonal is all coupling.
double coupled_quadratic(const double* x) {
  double squares = 0.0, weighted = 0.0;
  for (int j = 0; j < kCoupledVariables; ++j) {
    squares += x[j] * x[j];
    weighted += 0.5 * (j + 1.0) * x[j];
  }
  return squares + weighted * weighted;
}

// A poll of a cone's directions leaves no value along the axes: the descent
// tries them itself, from the same centre. Every tenth coordinate, at 9.7 in
// [9.4, 10], leaves its box at the poll step of 0.5 either way and takes its
// points at a tenth of it; the first step lands on the minimum as before.
TEST(LocalDescent, WithoutThePollsValuesAlongTheAxesItTriesThemItself) {
  const int n = kAxesVariables;
  testing::Region box{n, Point(n, -5.0), Point(n, 10.0), 0, {}, {}};
  Point start(n, 8.0);
  for (int j = 0; j < n; j += 10) {
    start[j] = 9.7;
    box.lb[j] = 9.4;
  }
  const PolledAxes cone(box, weighted_sum_of_squares, start, 0.5, [](int, double) { return true; });
  EXPECT_LT(descended(box, weighted_sum_of_squares, start, 6 * (n + 1), &cone.axes), 1e-9);
}

// Twice the identity plus a rank-one term: from the identity the updates
// learn the one large curvature in a few steps, while the diagonal's
// curvatures of 2 + (j + 1)^2 / 2 spread the rest over three decades. The
// first step on the diagonal rises many times more than it predicts: it
// is taken back, and the descent goes on from the identity as fast, to
// where the differences' truncation leaves the value (about 1e-11).
TEST(LocalDescent, ADiagonalThatMisjudgesTheCouplingsGivesWayToTheIdentity) {
  const int n = kCoupledVariables;
  const testing::Region box{n, Point(n, -5.0), Point(n, 10.0), 0, {}, {}};
  const Point start(n, 1.0);
  const PolledAxes polled(box, coupled_quadratic, start, 0.5, [](int, double) { return false; });
  const int budget = 12 * (n + 1);
  EXPECT_LT(descended(box, coupled_quadratic, start, budget, nullptr), 1e-9);
  EXPECT_LT(descended(box, coupled_quadratic, start, budget, &polled.axes), 1e-9);
}

// The inverse Hessian of more than kMostDescentVariables would cost more
// memory than the rest of the run: no descent at all.
TEST(LocalDescent, OnlyUpToAThousandVariables) {
  for (const int n : {1000, 1001}) {
    SCOPED_TRACE(n);
    int calls = 0;
    SolverOptions settings;
    RunStats stats;
    Evaluator evaluator({edge, &calls}, settings, stats);
    const std::vector<double> lb(n, -10.0), ub(n, 10.0);
    std::vector<double> x(n, 2.0);
    double fx = 2.0;
    LocalDescent descent;
    const int spent = descent.descend(Constraints{n, lb.data(), ub.data()}, evaluator, {5, 0.1, true}, x.data(), fx);
    EXPECT_EQ(spent, n <= 1000 ? 5 : 0);
  }
}

}  // namespace
}  // namespace ostrel
