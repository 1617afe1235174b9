// Runs with integer coordinates: every point the objective receives lies on
// the grid and satisfies the bounds and rows exactly, the answer is the
// integer optimum, and a problem without an integer point says so.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/constraints.h"
#include "core/grid.h"
#include "optimizer/optimize.h"
#include "tests/support/transcript.h"

namespace ostrel {
namespace {

using Point = std::vector<double>;

// A problem with rows given row by row, stored as the optimizer reads them.
struct Problem {
  int n = 0;
  Point lb, ub;
  std::vector<Point> rows;  // a x <= b: n coefficients then b
  std::vector<char> integer;
  Point centre;  // the objective: sum_j w_j (x_j - centre_j)^2
  Point weight;
  Point A, b;

  Constraints view() {
    const int m = static_cast<int>(rows.size());
    A.assign(static_cast<std::size_t>(m) * n, 0.0);
    b.assign(static_cast<std::size_t>(m), 0.0);
    for (int k = 0; k < m; ++k) {
      for (int j = 0; j < n; ++j) A[static_cast<std::size_t>(j) * m + k] = rows[k][j];
      b[k] = rows[k][n];
    }
    return {n, lb.data(), ub.data(), m, A.data(), b.data(), integer.data()};
  }
};

// The objective's context: checks every point it is handed.
struct Recorder {
  Constraints c;
  const Problem* p = nullptr;
  int points = 0;
  int off_grid = 0;
  int outside = 0;
  Point scratch;
};

int recording_objective(void* context, int n, int k, const double* x, double* f) {
  Recorder& r = *static_cast<Recorder*>(context);
  r.scratch.resize(static_cast<std::size_t>(r.c.m));
  for (int i = 0; i < k; ++i) {
    const double* point = x + static_cast<std::size_t>(i) * n;
    ++r.points;
    if (!on_grid(r.c, point)) ++r.off_grid;
    if (!r.c.contains(point, r.scratch.data())) ++r.outside;
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
      const double d = point[j] - r.p->centre[j];
      sum += r.p->weight[j] * d * d;
    }
    f[i] = sum;
  }
  return k;
}

struct Trial {
  Summary summary;
  Recorder recorder;
  std::string out;
};

// A clock that moves a hundredth of a second each time it is read.
double ticks = 0.0;
double ticking_clock() { return ticks += 0.01; }

Trial solve(Problem& p, int restarts = 0, int seed = 7, double maxtime = 0.0) {
  SolverOptions o;
  o.maxtime = maxtime;
  o.monotonic = ticking_clock;
  o.seed = seed;
  o.restarts = restarts;
  o.maxf = 4000;
  o.maxit = 4000;
  o.iprint = 0;
  Trial run;
  run.recorder.c = p.view();
  run.recorder.p = &p;
  Transcript said;
  run.summary =
      optimize(o, run.recorder.c, {recording_objective, &run.recorder}, nullptr, said.hooks());
  run.out = said.text;
  return run;
}

void expect_every_point_kept(const Trial& run) {
  EXPECT_GT(run.recorder.points, 0);
  EXPECT_EQ(run.recorder.off_grid, 0);
  EXPECT_EQ(run.recorder.outside, 0);
}

// Three integers whose continuous optimum lies off the grid.
Problem integer_bowl() {
  Problem p;
  p.n = 3;
  p.lb = {-10, -10, -10};
  p.ub = {10, 10, 10};
  p.integer = {1, 1, 1};
  p.centre = {2.3, -1.7, 4.6};
  p.weight = {1, 1, 1};
  return p;
}

TEST(IntegerRun, ConvergesOnTheGridToTheIntegerOptimum) {
  Problem p = integer_bowl();
  const Trial run = solve(p);
  expect_every_point_kept(run);
  ASSERT_EQ(run.summary.exit_code, ExitCode::normal);
  EXPECT_EQ(run.summary.stop, StopReason::grid);
  EXPECT_EQ(run.summary.best_point, (Point{2, -2, 5}));
  EXPECT_NE(run.out.find("the poll at one unit on the integer grid"), std::string::npos);
}

// x0, x1 integer, x2 continuous, under a budget row that the rounded
// continuous optimum (3, 2, 1.3) breaks: 2 x0 + x1 + x2 <= 7.5.
TEST(IntegerRun, AMixedBudgetRowHoldsAtEveryPoint) {
  Problem p;
  p.n = 3;
  p.lb = {0, 0, 0};
  p.ub = {6, 6, 6};
  p.integer = {1, 1, 0};
  p.rows = {{2, 1, 1, 7.5}};
  p.centre = {3.4, 2.2, 1.3};
  p.weight = {1, 1, 1};
  for (const int restarts : {0, 20}) {
    const Trial run = solve(p, restarts);
    expect_every_point_kept(run);
    ASSERT_EQ(run.summary.best_point.size(), 3u);
    EXPECT_EQ(std::round(run.summary.best_point[0]), run.summary.best_point[0]);
    EXPECT_EQ(std::round(run.summary.best_point[1]), run.summary.best_point[1]);
  }
}

// Choose 3 of 6 binaries, sum x = 3 kept as two opposite rows: a binary left
// at 0 costs its weight, so the three lightest (1, 3 and 4) are left out.
TEST(IntegerRun, ACardinalityEqualityHoldsAtEveryPoint) {
  Problem p;
  p.n = 6;
  p.lb.assign(6, 0.0);
  p.ub.assign(6, 1.0);
  p.integer.assign(6, 1);
  p.rows = {{-1, -1, -1, -1, -1, -1, -3}, {1, 1, 1, 1, 1, 1, 3}};
  p.centre.assign(6, 1.0);  // w_j (x_j - 1)^2: leaving x_j at 0 costs w_j
  p.weight = {5, 1, 6, 2, 3, 7};
  const Trial run = solve(p, 50);
  expect_every_point_kept(run);
  EXPECT_EQ(run.summary.best_point, (Point{1, 0, 1, 0, 0, 1}));
}

// A particle that rounding leaves where it was evaluated keeps its value: on
// a grid of two points the 42 particles of the first swarm are about all the
// evaluations a run makes.
TEST(IntegerRun, AParticleLeftOnItsGridPointIsNotEvaluatedAgain) {
  Problem p;
  p.n = 1;
  p.lb = {0};
  p.ub = {1};
  p.integer = {1};
  p.centre = {0.2};
  p.weight = {1};
  const Trial run = solve(p);
  expect_every_point_kept(run);
  EXPECT_EQ(run.summary.best_point, (Point{0}));
  EXPECT_LE(run.recorder.points, 42 + 10);
}

// The time limit ends an integer run like any other, with a point on the grid.
TEST(IntegerRun, TheTimeLimitEndsItWithAPointOnTheGrid) {
  Problem p = integer_bowl();
  const Trial run = solve(p, 1000, 7, 0.5);
  expect_every_point_kept(run);
  EXPECT_EQ(run.summary.stop, StopReason::time_limit);
  ASSERT_EQ(run.summary.best_point.size(), 3u);
  for (const double v : run.summary.best_point) EXPECT_EQ(std::round(v), v);
}

// x0 + x1 between 1.5 and 1.7: no integer point, nothing evaluated.
TEST(IntegerRun, RowsWithoutAnIntegerPointEndWithoutEvaluating) {
  Problem p;
  p.n = 2;
  p.lb = {0, 0};
  p.ub = {3, 3};
  p.integer = {1, 1};
  p.rows = {{-1, -1, -1.5}, {1, 1, 1.7}};
  p.centre = {1, 1};
  p.weight = {1, 1};
  const Trial run = solve(p);
  EXPECT_EQ(run.recorder.points, 0);
  EXPECT_EQ(run.summary.exit_code, ExitCode::no_integer_point);
  EXPECT_TRUE(run.summary.best_point.empty());
}

// The integer components of a poll step move whole units: the largest of a
// direction that moves integers alone at least one, the others in proportion.
TEST(GranularUnits, MoveTheLargestIntegerComponentAtLeastOneUnit) {
  struct Case {
    double delta, reach, component, move;
  };
  for (const Case& c : {Case{0.01, 1, 1, 1}, Case{0.01, 1, -1, -1}, Case{1.4, 1, 1, 1},
                        Case{2.6, 1, 1, 3}, Case{0.5, 0.7, -0.7, -1}, Case{3.0, 0.5, 0.25, 2},
                        Case{0.2, 0.8, 0.3, 0}, Case{0.2, 1, 0.3, 0}, Case{0.2, 0, 1, 0}}) {
    EXPECT_EQ(std::round(granular_units(c.delta, c.reach) * c.component), c.move)
        << c.delta << " " << c.reach << " " << c.component;
  }
  EXPECT_TRUE(mesh_spent(1.0));
  EXPECT_TRUE(mesh_spent(1.49));
  EXPECT_FALSE(mesh_spent(1.5));
}

// The repair's rule on small cases: rounding first, then unit moves that
// lower the violation, away from the base where it can.
TEST(GridPlacement, RepairsByUnitMovesAwayFromTheBase) {
  Problem p;
  p.n = 3;
  p.lb = {0, 0, 0};
  p.ub = {1, 1, 1};
  p.integer = {1, 1, 1};
  p.rows = {{-1, -1, -1, -1}, {1, 1, 1, 1}};  // exactly one of three
  const Constraints c = p.view();
  GridPlacement grid;
  struct Case {
    Point base, x, placed;
    bool ok;
  };
  const std::vector<Case> cases = {
      {{}, {0.2, 0.7, 0.1}, {0, 1, 0}, true},      // rounding alone
      {{}, {0.6, 0.7, 0.1}, {0, 1, 0}, true},      // one too many: the lower index goes down
      {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, true},     // x1 came up from the base: x0 goes, not x1
      {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, true},     // and the other way round
      {{}, {0.1, 0.2, 0.3}, {1, 0, 0}, true},      // none: the lower index goes up
  };
  for (const Case& k : cases) {
    Point x = k.x;
    EXPECT_EQ(grid.place(c, k.base.empty() ? nullptr : k.base.data(), x.data()), k.ok);
    EXPECT_EQ(x, k.placed);
  }
  // A continuous coordinate moves onto the violated row x0 <= 2 x1 unless it
  // would go back towards the base; on a tie the continuous move comes first.
  Problem mixed;
  mixed.n = 2;
  mixed.lb = {0, 0};
  mixed.ub = {4, 4};
  mixed.integer = {0, 1};
  mixed.rows = {{1, -2, 0}};
  const Constraints cm = mixed.view();
  const std::vector<Case> mixed_cases = {
      {{1.5, 1}, {1.5, 0.3}, {0, 0}, true},  // x1 came down from the base: x0 moves
      {{0, 0}, {1.5, 0.3}, {1.5, 1}, true},  // x0 came up from the base: x1 moves
      {{}, {1.5, 0.3}, {0, 0}, true},        // a tie: the continuous move
  };
  for (const Case& k : mixed_cases) {
    Point x = k.x;
    EXPECT_EQ(grid.place(cm, k.base.empty() ? nullptr : k.base.data(), x.data()), k.ok);
    EXPECT_EQ(x, k.placed);
  }
  // Bounds with no whole number between them, and NaN, leave no place.
  Problem q = integer_bowl();
  q.lb[1] = 0.2;
  q.ub[1] = 0.8;
  Point x = {1, 0.5, 1};
  EXPECT_FALSE(grid.place(q.view(), nullptr, x.data()));
  Problem r = integer_bowl();
  Point nan = {1, std::nan(""), 1};
  EXPECT_FALSE(grid.place(r.view(), nullptr, nan.data()));
}

}  // namespace
}  // namespace ostrel
