// End-to-end runs with integer=1 on problems that declare integer variables:
// the .sol holds exact whole numbers for them and keeps the rows and
// equalities, also beside a kept nonlinear constraint; threads and seeds
// repeat the answer, and a problem without an integer point ends with its own
// code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tests/support/nl_writer.h"

namespace ostrel {
namespace {

using testing::contains;
using testing::Environment;
using testing::recorded_points;
using testing::report_without_clock;
using testing::RunResult;
using testing::SolFile;
using testing::solution;
using testing::solve;
using testing::Workspace;
using namespace testing::nl;

using Point = std::vector<double>;

// x0 continuous, x1..x3 integer in [-10, 10]: sum_j (x_j - c_j)^2 with every
// centre off the grid, under x1 + x2 + x3 <= 4.5, which the rounded centre
// (3, -2, 5) breaks.
Problem budget_bowl() {
  Problem p;
  p.name = "budget_bowl";
  p.n = 4;
  p.lb.assign(4, -10.0);
  p.ub.assign(4, 10.0);
  p.objectives.push_back({squared_distance({0.35, 2.7, -1.6, 4.8})});
  p.constraints.push_back({{{1, 1.0}, {2, 1.0}, {3, 1.0}}, -INFINITY, 4.5});
  p.integers = 3;
  return p;
}

RunResult run(const Workspace& where, const Problem& p, const std::vector<std::string>& options) {
  write_nl(where.path(p.name + ".nl"), p);
  return solve(where, p.name, options);
}

bool whole(double v) { return std::round(v) == v; }

TEST(IntegerE2e, TheSolutionHoldsExactWholeNumbersThatKeepTheRow) {
  Workspace where({});
  const Problem p = budget_bowl();
  const RunResult kept = run(where, p, {"integer=1", "seed=5", "restarts=20", "maxit=100000"});
  ASSERT_EQ(kept.status, 0) << kept.out;
  const SolFile sol = solution(where, p.name);
  ASSERT_EQ(sol.primal.size(), 4u);
  EXPECT_FALSE(whole(sol.primal[0]));
  for (int j = 1; j < 4; ++j) EXPECT_TRUE(whole(sol.primal[j])) << sol.primal[j];
  EXPECT_LE(sol.primal[1] + sol.primal[2] + sol.primal[3], 4.5);
  // The integer optimum under the row: (2, -2, 4) costs 0.49 + 0.16 + 0.64.
  EXPECT_EQ(Point(sol.primal.begin() + 1, sol.primal.end()), (Point{2, -2, 4}));

  // Without the keyword the variables are continuous, as before.
  const RunResult relaxed = run(where, p, {"seed=5"});
  ASSERT_EQ(relaxed.status, 0);
  const SolFile free = solution(where, p.name);
  EXPECT_FALSE(whole(free.primal[1]) && whole(free.primal[2]) && whole(free.primal[3]));
}

TEST(IntegerE2e, ThreadsAndSeedRepeatTheAnswer) {
  Workspace where({});
  const Problem p = budget_bowl();
  std::vector<Point> answers;
  for (const char* threads : {"threads=1", "threads=2"}) {
    for (int repeat = 0; repeat < 2; ++repeat) {
      const RunResult r = run(where, p, {"integer=1", "seed=11", "restarts=5", threads});
      ASSERT_EQ(r.status, 0) << r.out;
      answers.push_back(solution(where, p.name).primal);
    }
  }
  for (const Point& answer : answers) EXPECT_EQ(answer, answers.front());
}

// Choose 2 of 5 binaries: sum x = 2 as one equality, kept as two rows.
TEST(IntegerE2e, ACardinalityEqualityHoldsExactly) {
  Workspace where({});
  Problem p;
  p.name = "choose";
  p.n = 5;
  p.lb.assign(5, 0.0);
  p.ub.assign(5, 1.0);
  const Point cost = {4, -1, 3, -2, 5};
  p.objectives.push_back({sum_over(5, [&](int j) { return times(cost[j], square(x(j))); })});
  p.constraints.push_back({{{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}, {4, 1.0}}, 2.0, 2.0});
  p.integers = 5;
  const RunResult r = run(where, p, {"integer=1", "seed=2", "restarts=20"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(solution(where, p.name).primal, (Point{0, 1, 0, 1, 0}));
}

// An equality over continuous variables is reduced; the integer variable it
// does not touch is carried into the reduced problem unchanged.
TEST(IntegerE2e, AReducedEqualityCarriesTheIntegerVariable) {
  Workspace where({});
  Problem p;
  p.name = "carried";
  p.n = 3;
  p.lb = {0, 0, 0};
  p.ub = {5, 5, 5};
  p.objectives.push_back({squared_distance({1.0, 2.0, 3.4})});
  p.constraints.push_back({{{0, 1.0}, {1, 1.0}}, 1.5, 1.5});
  p.integers = 1;
  const RunResult r = run(where, p, {"integer=1", "seed=3"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(solution(where, p.name).primal[2], 3.0);
}

// An equality that couples a continuous variable with an integer one stays
// two rows: x0 + x1 = 1.5 with x1 integer leaves (0.5, 1) best, and the .sol
// keeps the equality exactly.
TEST(IntegerE2e, AnEqualityOverBothKindsHoldsExactly) {
  Workspace where({});
  Problem p;
  p.name = "coupled";
  p.n = 3;
  p.lb = {0, 0, 0};
  p.ub = {3, 3, 3};
  p.objectives.push_back({squared_distance({1.0, 1.2, 1.0})});
  p.constraints.push_back({{{0, 1.0}, {2, 1.0}}, 1.5, 1.5});
  p.constraints.push_back({{{0, 1.0}, {1, 1.0}}, -INFINITY, 2.0});
  p.integers = 1;
  const RunResult r = run(where, p, {"integer=1", "seed=4", "restarts=20"});
  ASSERT_EQ(r.status, 0) << r.out;
  const Point x = solution(where, p.name).primal;
  ASSERT_EQ(x.size(), 3u);
  EXPECT_EQ(x[2], 1.0);
  EXPECT_EQ(x[0] + x[2], 1.5);
  EXPECT_NEAR(x[0], 0.5, 1e-6);
  EXPECT_NEAR(x[1], 1.2, 1e-6);
}

// z continuous, x and y integer in [-5, 5]: (z - 0.5)^2 + (x - 1.4)^2 +
// (y - 1.6)^2 subject to the kept z^2 + x^2 + y^2 <= 2.04 and the row
// z + x + y <= 2.3. The disc cuts off the rounded centre (1, 2); enumerating
// the grid, with z the centre's projection onto what the disc and the row
// leave it, gives (0.2, 1, 1) at 0.61 with the disc's side active, and next
// (0.5, 0, 1) at 2.32. The recorder adds 0 and lists every evaluated point.
Problem integers_in_a_disc() {
  Problem p;
  p.name = "disc_grid";
  p.n = 3;
  p.lb.assign(3, -5.0);
  p.ub.assign(3, 5.0);
  p.functions = {{"record", -1}};
  p.objectives.push_back({add(squared_distance({0.5, 1.4, 1.6}), call(0, {x(0), x(1), x(2)}))});
  p.constraints.push_back({{}, -INFINITY, 2.04, sum({square(x(0)), square(x(1)), square(x(2))})});
  p.constraints.push_back({{{0, 1.0}, {1, 1.0}, {2, 1.0}}, -INFINITY, 2.3});
  p.integers = 2;
  return p;
}

// On the grid in x and y, inside the box exactly and under the row to the
// few roundings of a sum of three terms.
bool on_the_grid_and_inside(const Point& p) {
  if (p.size() != 3 || !whole(p[1]) || !whole(p[2])) return false;
  if (std::any_of(p.begin(), p.end(), [](double v) { return v < -5 || v > 5; })) return false;
  const double rounding = 8 * 0x1p-53 * (std::fabs(p[0]) + std::fabs(p[1]) + std::fabs(p[2]));
  return p[0] + p[1] + p[2] <= 2.3 + rounding;
}

TEST(IntegerE2e, AKeptNonlinearConstraintHoldsBesideTheGridAndThreadsRepeatTheRun) {
  std::vector<std::string> reports;
  for (const char* threads : {"threads=1", "threads=2"}) {
    Workspace where({});
    const Environment env = {{"AMPLFUNC", OSTREL_RECORD_LIB}, {"OSTREL_RECORD", where.path("points.txt")}};
    const Problem p = integers_in_a_disc();
    write_nl(where.path(p.name + ".nl"), p);
    const RunResult r = solve(where, p.name, {"integer=1", "nonlinear=1", "seed=8", "restarts=1000", threads}, env);
    ASSERT_EQ(r.status, 0) << threads << "\n" << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Keeping 1 nonlinear constraint within feastol=1e-06")) << r.out;
    const std::vector<Point> points = recorded_points(where.path("points.txt"));
    EXPECT_GT(points.size(), 1000u) << threads;
    EXPECT_TRUE(std::all_of(points.begin(), points.end(), on_the_grid_and_inside)) << threads;
    const SolFile sol = solution(where, p.name);
    ASSERT_EQ(sol.primal.size(), 3u) << threads;
    const double z = sol.primal[0];
    EXPECT_EQ(Point(sol.primal.begin() + 1, sol.primal.end()), (Point{1, 1})) << threads;
    EXPECT_LE(z * z + 2 - 2.04, 1e-6 * 2.04) << threads << ": z = " << z;  // within feastol
    EXPECT_NEAR(z, 0.2, 1e-4) << threads;
    reports.push_back(report_without_clock(r.out));
  }
  EXPECT_EQ(reports[0], reports[1]);
}

struct Refusal {
  const char* name;
  Problem problem;
  int code;
  int status;
  const char* says;
};

Problem two_integers(const char* name, std::vector<Constraint> rows, int integers) {
  Problem p;
  p.name = name;
  p.n = 2;
  p.lb = {0, 0};
  p.ub = {3, 3};
  p.objectives.push_back({squared_distance({1.0, 1.0})});
  p.constraints = std::move(rows);
  p.integers = integers;
  return p;
}

TEST(IntegerE2e, RowsWithoutAnIntegerPointSaySo) {
  const std::vector<Refusal> cases = {
      {"no integer point", two_integers("gap", {{{{0, 1.0}, {1, 1.0}}, 1.5, 1.7}}, 2), 201, 0,
       "No integer point satisfying the bounds and rows found"},
  };
  for (const Refusal& c : cases) {
    Workspace where({});
    const RunResult r = run(where, c.problem, {"integer=1", "seed=1", "maxit=300"});
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out;
    EXPECT_TRUE(contains(r.out, c.says)) << c.name << "\n" << r.out;
    const SolFile sol = solution(where, c.problem.name);
    EXPECT_TRUE(sol.primal.empty()) << c.name;
    EXPECT_EQ(sol.result_num, c.code) << c.name;
  }
}

}  // namespace
}  // namespace ostrel
