// End-to-end runs with integer=1 on problems that declare integer variables:
// the .sol holds exact whole numbers for them and keeps the rows and
// equalities, threads and seeds repeat the answer, and a problem without an
// integer point ends with its own code.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tests/support/nl_writer.h"

namespace ostrel {
namespace {

using testing::contains;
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
