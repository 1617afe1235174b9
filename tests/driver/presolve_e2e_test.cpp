// What a modelling client meets before and after the optimizer, end to end
// through the built `ostrel`: the initial-value segment as Pyomo writes it,
// bounds and rows that admit no point, and polytopes without interior. Each
// case checks what a client reads: the exit status, the solve code in the
// solution file and the message.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tests/support/nl_writer.h"

namespace ostrel {
namespace {

namespace nl = testing::nl;
using testing::contains;
using testing::in_order;
using testing::RunResult;
using testing::SolFile;
using testing::solution;
using testing::solve;
using testing::Workspace;

const double kInf = std::numeric_limits<double>::infinity();

nl::Problem bowl_problem(const std::string& name, std::vector<double> lb, std::vector<double> ub) {
  std::vector<double> centre(lb.size());
  for (std::size_t j = 0; j < centre.size(); ++j) centre[j] = 0.25 * static_cast<double>(j + 1);
  const int n = static_cast<int>(lb.size());
  return {name, n, std::move(lb), std::move(ub), {{nl::squared_distance(centre)}}, {}, {}};
}

// The output less the lines that carry the clock.
std::string without_times(const std::string& out) {
  std::istringstream lines(out);
  std::string line, kept;
  while (std::getline(lines, line)) {
    if (line.rfind("Initial time", 0) == 0 || line.rfind("Final time", 0) == 0) continue;
    kept += line + "\n";
  }
  return kept;
}

RunResult run_written(const Workspace& where, const nl::Problem& p, const std::vector<std::string>& options) {
  nl::write_nl(where.path(p.name + ".nl"), p);
  return solve(where, p.name, options);
}

// ---------------------------------------------------------------------------
// The initial-value segment.

nl::Problem pyomo_style(nl::Problem p, std::vector<double> x0, std::vector<int> given) {
  p.pyomo_guess = true;
  p.x0 = std::move(x0);
  p.given = std::move(given);
  return p;
}

// Pyomo writes the segment with no entries for a model without initial values:
// that is no guess, and the run is the one of a file without the segment (a
// box solved; an open side refused for want of a guess).
TEST(InitialValues, AnEmptySegmentRunsAsNoSegment) {
  const std::vector<nl::Problem> problems = {
      bowl_problem("boxed", {-2, -2}, {2, 2}),
      bowl_problem("half_open", {-2, 0}, {kInf, 2}),
  };
  for (const nl::Problem& plain : problems) {
    Workspace where({});
    nl::Problem empty = pyomo_style(plain, {}, {});
    empty.name = plain.name + "_pyomo";
    const RunResult without = run_written(where, plain, {"seed=7"});
    const RunResult with = run_written(where, empty, {"seed=7"});
    EXPECT_EQ(with.status, without.status) << with.out;
    EXPECT_EQ(without_times(with.out), without_times(without.out)) << plain.name;
    EXPECT_FALSE(contains(with.out, "Initial guess")) << with.out;
    EXPECT_EQ(solution(where, empty.name).primal, solution(where, plain.name).primal) << plain.name;
  }
}

// Free variables and no value given: the documented refusal, not a run from 0.
TEST(InitialValues, FreeVariablesWithAnEmptySegmentHaveNoGuess) {
  Workspace where({});
  const nl::Problem p = pyomo_style(bowl_problem("free", {-kInf, -kInf}, {kInf, kInf}), {}, {});
  const RunResult run = run_written(where, p, {"iprint=0"});
  EXPECT_EQ(run.status, 3) << run.out;
  EXPECT_TRUE(in_order(run.out, {"No finite bounds on all variables and no initial guess provided\n",
                                 "\nUnable to initalize population\n"}));
  const SolFile sol = solution(where, "free");
  EXPECT_EQ(sol.result_num, 501);
  EXPECT_TRUE(sol.primal.empty());
}

// Values for some variables only are a guess: those given keep their value,
// the others take the file's 0.
TEST(InitialValues, ValuesForSomeVariablesAreAGuess) {
  Workspace where({});
  const nl::Problem p = pyomo_style(bowl_problem("partly", {-kInf, -kInf}, {kInf, kInf}), {0, 3}, {1});
  const RunResult run = run_written(where, p, {"iprint=0", "seed=3"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(in_order(run.out, {"Initial guess provided, including in initial population\n", "\nNormal exit\n"}));
  const SolFile sol = solution(where, "partly");
  ASSERT_TRUE(sol.result_num.has_value());
  EXPECT_LT(*sol.result_num, 500);  // a point a client loads
  testing::expect_point_near(sol, {0.25, 0.5}, 1e-3);
}

// ---------------------------------------------------------------------------
// Bounds and rows that admit no point: solve code 200, exit status 0 (Pyomo
// reads `infeasible` and raises nothing), no point, and the sides that take
// part named.

nl::Constraint row2(double a0, double a1, double lo, double hi) { return {{{0, a0}, {1, a1}}, lo, hi}; }

nl::Problem with(nl::Problem p, std::vector<nl::Constraint> rows) {
  p.constraints = std::move(rows);
  return pyomo_style(std::move(p), {}, {});
}

struct NoPointCase {
  std::string name;
  nl::Problem problem;
  std::vector<std::string> out;
};

void PrintTo(const NoPointCase& c, std::ostream* os) { *os << c.name; }

class NoPoint : public ::testing::TestWithParam<NoPointCase> {};

TEST_P(NoPoint, EndsAsAnInfeasibleProblem) {
  const NoPointCase& c = GetParam();
  Workspace where({});
  const RunResult run = run_written(where, c.problem, {});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(in_order(run.out, c.out));
  EXPECT_TRUE(in_order(run.out, {"\nInfeasible problem\n"}));
  EXPECT_FALSE(contains(run.out, "Generating ellipsoid")) << run.out;
  const SolFile sol = solution(where, c.problem.name);
  EXPECT_EQ(sol.result_num, 200);
  EXPECT_TRUE(sol.primal.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoPoint,
    ::testing::Values(
        NoPointCase{"equality_beside_the_box",
                    with(bowl_problem("beside", {0, 0}, {1, 1}), {row2(1, 1, 3, 3)}),
                    {"Linear equalities: 1 row and 0 fixed variables of rank 1",
                     "No point satisfies the bounds and the linear constraints together with the equalities: ",
                     "variable _svar[1] (its upper bound)"}},
        NoPointCase{"opposite_rows_free",
                    with(bowl_problem("opposite", {-kInf, -kInf}, {kInf, kInf}),
                         {row2(1, 1, 3, kInf), row2(1, 1, -kInf, 1)}),
                    {"No point satisfies the bounds and the linear constraints: ",
                     "constraint _scon[1] (its lower side)"}},
        // No two of them parallel: the phase one's weights prove it.
        NoPointCase{"three_rows_around_an_empty_triangle",
                    with(bowl_problem("triangle", {-kInf, -kInf}, {kInf, kInf}),
                         {row2(1, 0, 1, kInf), row2(0, 1, 1, kInf), row2(1, 1, -kInf, 1.5)}),
                    {"No point satisfies the bounds and the linear constraints: ",
                     "constraint _scon[3] (its upper side)"}},
        NoPointCase{"crossed_bounds", pyomo_style(bowl_problem("crossed", {0, 2}, {1, 1}), {}, {}),
                    {"The lower bound 2 of variable _svar[2] lies above its upper bound 1\n"}}),
    [](const ::testing::TestParamInfo<NoPointCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Polytopes without interior: the implicit equalities go to the reduction
// and the run solves in the directions they leave free.

// `rows` - 3 half-spaces a_k x <= 1 with unit normals from a fixed generator
// (the ball of radius 1 about 0 lies inside them), in the box [-10, 10]^3,
// with three more rows that meet only on a face through p = (0.1, 0.05, 0.05):
// a pair for the plane x + y + z = 0.2 and a row it makes redundant, or three
// rows with normals (1, 0, 1), (-1, 1, 0), (0, -1, -1) that cancel, which pin
// the line through p along (1, 1, -1).
nl::Problem flat_polytope(const std::string& name, int rows, bool line) {
  nl::Problem p = bowl_problem(name, {-10, -10, -10}, {10, 10, 10});
  unsigned state = 77u;
  auto uniform = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<double>((state >> 8) & 0xffffffu) / 16777216.0 - 0.5;
  };
  if (line) {
    p.constraints.push_back({{{0, 1}, {2, 1}}, -kInf, 0.15});
  } else {
    p.constraints.push_back({{{0, 1}, {1, 1}, {2, 1}}, 0.2, kInf});
  }
  for (int k = 0; k + 3 < rows; ++k) {
    const double a[3] = {uniform(), uniform(), uniform()};
    const double norm = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    p.constraints.push_back({{{0, a[0] / norm}, {1, a[1] / norm}, {2, a[2] / norm}}, -kInf, 1.0});
  }
  if (line) {
    p.constraints.push_back({{{0, -1}, {1, 1}}, -kInf, -0.05});
    p.constraints.push_back({{{1, -1}, {2, -1}}, -kInf, -0.1});
  } else {
    p.constraints.push_back({{{0, 1}, {1, 1}, {2, 1}}, -kInf, 0.2});
    p.constraints.push_back({{{0, 1}, {1, 1}, {2, 1}}, -kInf, 5.0});
  }
  return pyomo_style(std::move(p), {}, {});
}

struct FlatCase {
  std::string name;
  nl::Problem problem;
  std::vector<std::string> out;
  std::vector<double> near;  // the answer, when known
};

void PrintTo(const FlatCase& c, std::ostream* os) { *os << c.name; }

class Flat : public ::testing::TestWithParam<FlatCase> {};

TEST_P(Flat, IsSolvedInTheDirectionsLeftFree) {
  const FlatCase& c = GetParam();
  Workspace where({});
  const RunResult run = run_written(where, c.problem, {"iprint=0"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(in_order(run.out, c.out));
  EXPECT_TRUE(in_order(run.out, {"\nNormal exit\n"}));
  const SolFile sol = solution(where, c.problem.name);
  ASSERT_TRUE(sol.result_num.has_value());
  EXPECT_LT(*sol.result_num, 100);
  ASSERT_EQ(sol.primal.size(), static_cast<std::size_t>(c.problem.n));
  for (int j = 0; j < c.problem.n; ++j) {
    EXPECT_GE(sol.primal[j], c.problem.lb[j]);
    EXPECT_LE(sol.primal[j], c.problem.ub[j]);
  }
  for (const nl::Constraint& row : c.problem.constraints) EXPECT_TRUE(nl::linear_row_holds(row, sol.primal));
  for (std::size_t j = 0; j < c.near.size(); ++j) EXPECT_NEAR(sol.primal[j], c.near[j], 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Flat,
    ::testing::Values(
        // The bowl's centre (0.25, 0.5) projected onto x + y = 1.
        FlatCase{"opposite_rows", with(bowl_problem("opposite", {-kInf, -kInf}, {kInf, kInf}),
                                       {row2(1, 1, 1, kInf), row2(1, 1, -kInf, 1)}),
                 {"Constraint _scon[1] holds its lower side as an equality at every feasible point",
                  "searching 1 of 2 dimensions\n"},
                 {0.375, 0.625}},
        // x + z <= 1, y <= x, y + z >= 1 pin the line x = y = t, z = 1 - t.
        FlatCase{"three_rows_pin_a_line",
                 with(bowl_problem("line", {-kInf, -kInf, -kInf}, {kInf, kInf, kInf}),
                      {{{{0, 1}, {2, 1}}, -kInf, 1}, {{{0, -1}, {1, 1}}, -kInf, 0}, {{{1, 1}, {2, 1}}, 1, kInf}}),
                 {"searching 1 of 3 dimensions\n"}, {}},
        // x + y == 2 touches the unit square in its corner (1, 1).
        FlatCase{"equality_touching_a_corner", with(bowl_problem("corner", {0, 0}, {1, 1}), {row2(1, 1, 2, 2)}),
                 {"The upper bound of variable _svar[1] holds at every feasible point",
                  "The equalities leave a single point: it is evaluated once\n"},
                 {1.0, 1.0}},
        FlatCase{"a_thousand_rows_pinning_a_plane", flat_polytope("flat_plane", 1000, false),
                 {"searching 2 of 3 dimensions\n"}, {}},
        FlatCase{"a_thousand_rows_pinning_a_line", flat_polytope("flat_line", 1000, true),
                 {"searching 1 of 3 dimensions\n"}, {}}),
    [](const ::testing::TestParamInfo<FlatCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ostrel
