// End-to-end runs of `ostrel` that keep the model's nonlinear constraints
// (nonlinear=1): solutions on a constraint's boundary, an equality kept within
// feastol, a system that no point satisfies, and the options a run may take
// beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tests/support/nl_writer.h"
#include "tests/support/process.h"
#include "tests/support/sol_file.h"

namespace ostrel {
namespace {

namespace nl = testing::nl;
using testing::contains;
using testing::Environment;
using testing::fixed_calendar_time;
using testing::in_order;
using testing::read_sol;
using testing::recorded_points;
using testing::report_without_clock;
using testing::reported_best;
using testing::RunResult;
using testing::SolFile;
using testing::Workspace;

using Point = std::vector<double>;

constexpr double kFeastol = 1e-6;
constexpr const char* kViolatedMessage =
    "no point found that satisfies the nonlinear constraints within feastol";

// The scaled miss of a constraint value: the solver's own measure, which the
// tests apply to the point that the solution file holds.
double scaled_miss(double value, double lo, double hi) {
  if (value < lo) return (lo - value) / std::max(1.0, std::fabs(lo));
  if (value > hi) return (value - hi) / std::max(1.0, std::fabs(hi));
  return 0.0;
}

RunResult solve(const Workspace& where, const nl::Problem& p, std::vector<std::string> assignments,
                const Environment& env = fixed_calendar_time(1700000000)) {
  nl::write_nl(where.path(p.name + ".nl"), p);
  assignments.insert(assignments.begin(), "nonlinear=1");
  return testing::solve(where, p.name, assignments, env);
}

SolFile solution_of(const Workspace& where, const std::string& stub) {
  const auto sol = read_sol(where.path(stub + ".sol"));
  EXPECT_TRUE(sol.has_value()) << "no readable " << stub << ".sol";
  return sol.value_or(SolFile{});
}

const double kRoot2 = std::sqrt(2.0);

// minimize x0 + x1 subject to x0^2 + x1^2 <= 1 in [-2, 2]^2: the minimum
// (-1/sqrt 2, -1/sqrt 2) lies on the circle, where the bounds' corner that
// the objective alone seeks is far outside.
nl::Problem disc() {
  nl::Problem p{"disc", 2, {-2, -2}, {2, 2}, {}, {}, {}};
  p.objectives.push_back({nl::add(nl::x(0), nl::x(1))});
  p.constraints.push_back({{}, -1e300 * 1e300, 1.0, nl::add(nl::square(nl::x(0)), nl::square(nl::x(1)))});
  return p;
}

// Two discs of radius 1 whose centres are 3 apart: no point lies in both,
// and the least violation, a miss of 1.25 in each, is midway at (1.5, 0).
nl::Problem apart() {
  nl::Problem p{"apart", 2, {-2, -2}, {5, 2}, {}, {}, {}};
  p.objectives.push_back({nl::x(1)});
  const double none = -1e300 * 1e300;
  p.constraints.push_back({{}, none, 1.0, nl::add(nl::square(nl::x(0)), nl::square(nl::x(1)))});
  p.constraints.push_back(
      {{}, none, 1.0, nl::add(nl::square(nl::plus(nl::x(0), -3.0)), nl::square(nl::x(1)))});
  return p;
}

struct Outcome {
  int code = -1;
  Point x;
};

// A solution, or the best point when a limit ended the run: today's codes.
bool solved(int code) { return code == 0 || code == 400 || code == 401; }

Outcome outcome_of(const Workspace& where, const std::string& stub) {
  const SolFile sol = solution_of(where, stub);
  return {sol.result_num.value_or(-1), sol.primal};
}

TEST(KeptConstraint, TheSolutionLiesOnTheCircleWithinFeastol) {
  Workspace where({}, "");
  const RunResult run = solve(where, disc(), {"restarts=1000", "maxf=20000", "maxit=100000"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(in_order(run.out, {"\nKeeping 1 nonlinear constraint within feastol=1e-06\n",
                                 "Largest nonlinear constraint violation: ", "\nNormal exit\n"}))
      << run.out;
  EXPECT_FALSE(contains(run.out, "Ignoring"));
  const Outcome got = outcome_of(where, "disc");
  EXPECT_TRUE(solved(got.code)) << got.code;
  ASSERT_EQ(got.x.size(), 2u);
  const double r2 = got.x[0] * got.x[0] + got.x[1] * got.x[1];
  EXPECT_LE(scaled_miss(r2, -INFINITY, 1.0), kFeastol);
  EXPECT_NEAR(got.x[0] + got.x[1], -kRoot2, 1e-4);
  EXPECT_NEAR(reported_best(run.out), got.x[0] + got.x[1], 1e-4);
}

// x0 x1 = 1 kept within feastol. The band in which it holds is far narrower
// than the poll's smallest step, so the run moves along it slowly: what it
// must do is end inside it, at no value below the least on the hyperbola, 2
// at (1, 1).
TEST(KeptConstraint, AnEqualityHoldsWithinFeastol) {
  nl::Problem p{"hyperbola", 2, {0, 0}, {3, 3}, {}, {}, {}};
  p.objectives.push_back({nl::squared_distance({2, 2})});
  p.constraints.push_back({{}, 1.0, 1.0, nl::mul(nl::x(0), nl::x(1))});
  Workspace where({}, "");
  const RunResult run = solve(where, p, {"restarts=1000", "maxf=20000", "maxit=100000"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const Outcome got = outcome_of(where, "hyperbola");
  EXPECT_TRUE(solved(got.code)) << got.code;
  ASSERT_EQ(got.x.size(), 2u);
  EXPECT_LE(scaled_miss(got.x[0] * got.x[1], 1.0, 1.0), kFeastol);
  const double f = std::pow(got.x[0] - 2, 2) + std::pow(got.x[1] - 2, 2);
  EXPECT_GT(f, 2.0 - 1e-4);
  EXPECT_NEAR(reported_best(run.out), f, 1e-4);
}

// Hock-Schittkowski 71: min x0 x3 (x0 + x1 + x2) + x2 subject to
// x0 x1 x2 x3 >= 25 and x0^2 + x1^2 + x2^2 + x3^2 = 40 in [1, 5]^4. At the
// minimum 17.0140173 the product constraint is active and curved, the
// equality is a sphere, and x0 rests on its lower bound: the poll, which
// sees only the rank of a point, crawls along them and stops far above it.
nl::Problem hs071() {
  using nl::x;
  nl::Problem p{"hs071", 4, {1, 1, 1, 1}, {5, 5, 5, 5}, {}, {}, {1, 5, 5, 1}};
  p.objectives.push_back(
      {nl::add(nl::mul(nl::mul(x(0), x(3)), nl::sum({x(0), x(1), x(2)})), x(2))});
  p.constraints.push_back({{}, 25.0, INFINITY, nl::product({x(0), x(1), x(2), x(3)})});
  p.constraints.push_back(
      {{}, 40.0, 40.0, nl::sum({nl::square(x(0)), nl::square(x(1)), nl::square(x(2)), nl::square(x(3))})});
  return p;
}

TEST(KeptConstraint, ACurvedActiveConstraintAndAnEqualityAreFollowedToTheMinimumWithin2000Evaluations) {
  for (const char* seed : {"seed=1", "seed=2", "seed=3"}) {
    Workspace where({}, "");
    const RunResult run = solve(where, hs071(), {"restarts=1000", seed});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const Outcome got = outcome_of(where, "hs071");
    EXPECT_TRUE(solved(got.code)) << seed << ": " << got.code;
    ASSERT_EQ(got.x.size(), 4u);
    const Point& v = got.x;
    EXPECT_LE(scaled_miss(v[0] * v[1] * v[2] * v[3], 25.0, INFINITY), kFeastol) << seed;
    EXPECT_LE(scaled_miss(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3], 40.0, 40.0), kFeastol)
        << seed;
    const double f = v[0] * v[3] * (v[0] + v[1] + v[2]) + v[2];
    EXPECT_NEAR(f, 17.0140173, 1e-4 * 17.0140173) << seed;
  }
}

// min x2 subject to x0 + x1 + x2 = 0 and x0^2 + x1^2 <= 2: the run goes in
// the two directions the equality leaves free, where the constraint's parts
// reach the local step through the reduction's map; the minimum -2 lies at
// (1, 1, -2), on the circle.
TEST(KeptConstraint, TheLocalStepRunsInTheDirectionsALinearEqualityLeavesFree) {
  nl::Problem p{"reduced_disc", 3, {-5, -5, -5}, {5, 5, 5}, {}, {}, {}};
  p.objectives.push_back({nl::add(nl::x(2), nl::number(0.0))});
  p.constraints.push_back({{}, -INFINITY, 2.0, nl::add(nl::square(nl::x(0)), nl::square(nl::x(1)))});
  p.constraints.push_back({{{0, 1.0}, {1, 1.0}, {2, 1.0}}, 0.0, 0.0});
  Workspace where({}, "");
  const RunResult run = solve(where, p, {"restarts=1000", "seed=4"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const Outcome got = outcome_of(where, "reduced_disc");
  EXPECT_TRUE(solved(got.code)) << got.code;
  ASSERT_EQ(got.x.size(), 3u);
  EXPECT_LE(scaled_miss(got.x[0] * got.x[0] + got.x[1] * got.x[1], -INFINITY, 2.0), kFeastol);
  EXPECT_NEAR(got.x[0] + got.x[1] + got.x[2], 0.0, 1e-12);
  EXPECT_NEAR(got.x[2], -2.0, 1e-4 * 2.0);
}

// A run that finds no feasible point says so in the infeasible band, writes
// the point of least violation and ends with status 0, whatever ended it.
class NoFeasiblePoint : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(NoFeasiblePoint, TheLeastViolationIsWrittenWithAnInfeasibleCode) {
  Workspace where({}, "");
  const RunResult run = solve(where, apart(), GetParam());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(in_order(run.out, {"\nKeeping 2 nonlinear constraints within feastol=1e-06\n",
                                 "Largest nonlinear constraint violation: 1.25",
                                 std::string("\n") + kViolatedMessage + "\n"}))
      << run.out;
  EXPECT_FALSE(contains(run.out, "Normal exit"));
  const auto sol = read_sol(where.path("apart.sol"));
  ASSERT_TRUE(sol.has_value());
  EXPECT_EQ(sol->message, kViolatedMessage);
  EXPECT_EQ(sol->result_num.value_or(-1), 210);
  ASSERT_EQ(sol->primal.size(), 2u);
  EXPECT_NEAR(sol->primal[0], 1.5, 1e-3);
  EXPECT_NEAR(sol->primal[1], 0.0, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    KeptConstraint, NoFeasiblePoint,
    ::testing::Values(std::vector<std::string>{"restarts=1000"},
                      std::vector<std::string>{"maxf=600"},   // stopped by the budget: not 401
                      std::vector<std::string>{"maxit=100"},  // nor 400
                      std::vector<std::string>{"restarts=1000", "threads=2"}));

// A point outside the domain of a constraint's body is a failed evaluation:
// it ends the run, or with evalerrors=1 counts as infeasible.
nl::Problem root() {
  // minimize x0 + (x1 - 1)^2 subject to sqrt(x0) >= 0.5, x0 in [-1, 2]:
  // the minimum is (0.25, 1), and the first swarm has points with x0 < 0.
  nl::Problem p{"root", 2, {-1, -2}, {2, 2}, {}, {}, {}};
  p.objectives.push_back({nl::add(nl::x(0), nl::square(nl::plus(nl::x(1), -1.0)))});
  p.constraints.push_back({{}, 0.5, 1e300 * 1e300, nl::sqrt(nl::x(0))});
  return p;
}

TEST(KeptConstraint, AConstraintThatCannotBeEvaluatedFailsThePoint) {
  Workspace where({}, "");
  const RunResult run = solve(where, root(), {});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_TRUE(contains(run.err, "sqrt")) << run.err;
  EXPECT_EQ(outcome_of(where, "root").code, 502);
}

class EvalerrorsKept : public ::testing::TestWithParam<const char*> {};

TEST_P(EvalerrorsKept, AConstraintThatCannotBeEvaluatedCountsAsInfeasible) {
  Workspace where({}, "");
  const RunResult run =
      solve(where, root(), {"evalerrors=1", "restarts=1000", "maxf=20000", "maxit=100000", GetParam()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  std::smatch failed;
  ASSERT_TRUE(std::regex_search(run.out, failed, std::regex(R"(\n(\d+) evaluations failed\n)"))) << run.out;
  EXPECT_GT(std::stoi(failed[1]), 0);
  const Outcome got = outcome_of(where, "root");
  EXPECT_TRUE(solved(got.code)) << got.code;
  ASSERT_EQ(got.x.size(), 2u);
  EXPECT_LE(scaled_miss(std::sqrt(got.x[0]), 0.5, INFINITY), kFeastol);
  EXPECT_NEAR(got.x[0] + std::pow(got.x[1] - 1, 2), 0.25, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(KeptConstraint, EvalerrorsKept, ::testing::Values("threads=1", "threads=2"));

// Evaluations slowed by `microseconds` each through the stall function.
Environment slowed_by(const char* microseconds) {
  Environment slow = fixed_calendar_time(1700000000);
  slow.push_back({"AMPLFUNC", OSTREL_STALL_LIB});
  slow.push_back({"OSTREL_SLOW_US", microseconds});
  return slow;
}

// The disc from a feasible guess, and the system no point satisfies, both
// with objectives that go through the stall function.
struct SlowProblems {
  nl::Problem guessed, none;
};

SlowProblems slow_problems() {
  const std::vector<nl::Function> stall = {{"stall", 1}};
  SlowProblems p{disc(), apart()};
  p.guessed.functions = stall;
  p.guessed.objectives[0].f = nl::call(0, {nl::add(nl::x(0), nl::x(1))});
  p.guessed.x0 = {0.0, 0.0};
  p.none.functions = stall;
  p.none.objectives[0].f = nl::call(0, {nl::x(1)});
  return p;
}

struct StopCase {
  nl::Problem problem;
  int code;
};

// A run held to a time limit by slow evaluations: from a feasible guess the
// best point stays feasible (403); on the system no point satisfies, the
// code still says infeasible.
TEST(KeptConstraint, TheTimeLimitKeepsTheOutcomeHonest) {
  const Environment slow = slowed_by("2000");
  const SlowProblems p = slow_problems();
  const StopCase cases[] = {{p.guessed, 403}, {p.none, 210}};
  for (const StopCase& c : cases) {
    Workspace where({}, "");
    const RunResult run = solve(where, c.problem, {"maxtime=0.3", "maxf=1000000", "maxit=1000000"}, slow);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "Stopping due to time limit")) << run.out;
    EXPECT_EQ(outcome_of(where, c.problem.name).code, c.code) << c.problem.name;
  }
}

// The same for Ctrl-C: 402 from a feasible guess, 210 where no point is.
TEST(KeptConstraint, AnInterruptKeepsTheOutcomeHonest) {
  const Environment slow = slowed_by("1000");
  const SlowProblems p = slow_problems();
  const StopCase cases[] = {{p.guessed, 402}, {p.none, 210}};
  for (const StopCase& c : cases) {
    Workspace where({}, "");
    nl::write_nl(where.path(c.problem.name + ".nl"), c.problem);
    testing::Process process(
        where, testing::ampl_args(c.problem.name, {"nonlinear=1", "iprint=1", "maxf=1000000", "maxit=1000000"}),
        slow);
    ASSERT_TRUE(process.read_until("\n       3   ")) << "the run did not get to its third iteration";
    process.send(SIGINT);
    const RunResult run = process.finish();
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "Stopping due to interrupt")) << run.out;
    EXPECT_EQ(outcome_of(where, c.problem.name).code, c.code) << c.problem.name;
  }
}

// minimize (x0 - 2)^2 + (x1 - 2)^2 subject to x0^2 + x1^2 <= 2 and the rows
// x0 + x1 <= 1.5, x0 - x1 >= -1, in [0, 3] x [0, 3]. The recorder adds 0.
nl::Problem rows_and_disc() {
  nl::Problem p{"rows_disc", 2, {0, 0}, {3, 3}, {}, {}, {}};
  p.functions = {{"record", -1}};
  p.objectives.push_back({nl::add(nl::squared_distance({2, 2}), nl::call(0, {nl::x(0), nl::x(1)}))});
  const double none = 1e300 * 1e300;
  p.constraints.push_back({{}, -none, 2.0, nl::add(nl::square(nl::x(0)), nl::square(nl::x(1)))});
  p.constraints.push_back({{{0, 1.0}, {1, 1.0}}, -none, 1.5});
  p.constraints.push_back({{{0, 1.0}, {1, -1.0}}, -1.0, none});
  return p;
}

// The bounds hold exactly; a row of two terms as the solver forms it is
// within a few roundings of its sum.
bool within_bounds_and_rows(const Point& x) {
  if (x.size() != 2 || x[0] < 0 || x[0] > 3 || x[1] < 0 || x[1] > 3) return false;
  const double rounding = 8 * 0x1p-53 * (std::fabs(x[0]) + std::fabs(x[1]));
  return x[0] + x[1] <= 1.5 + rounding && x[0] - x[1] >= -1.0 - rounding;
}

// The same seed gives the same run whatever the number of processes; no
// point outside the bounds or the rows reaches the objective.
TEST(KeptConstraint, EveryEvaluatedPointKeepsTheBoundsAndRowsAndThreadsRepeatTheRun) {
  std::vector<std::string> reports;
  for (const char* threads : {"threads=1", "threads=3"}) {
    Workspace where({}, "");
    Environment env = {{"AMPLFUNC", OSTREL_RECORD_LIB}, {"OSTREL_RECORD", where.path("points.txt")}};
    const RunResult run = solve(where, rows_and_disc(), {"seed=17", "restarts=1000", threads}, env);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<Point> points = recorded_points(where.path("points.txt"));
    EXPECT_GT(points.size(), 1000u);
    EXPECT_TRUE(std::all_of(points.begin(), points.end(), within_bounds_and_rows));
    const Outcome got = outcome_of(where, "rows_disc");
    EXPECT_TRUE(solved(got.code)) << got.code;
    ASSERT_EQ(got.x.size(), 2u);
    EXPECT_LE(scaled_miss(got.x[0] * got.x[0] + got.x[1] * got.x[1], -INFINITY, 2.0), kFeastol);
    reports.push_back(report_without_clock(run.out));
  }
  EXPECT_EQ(reports[0], reports[1]);
}

// A progress line: iteration, leader, objective, violation.
struct ProgressLine {
  int iteration;
  double f, h;
};

std::vector<ProgressLine> progress_lines(const std::string& out) {
  std::vector<ProgressLine> lines;
  static const std::regex line(R"(\n +([0-9]+) +[0-9]+ +(\S+) +(\S+)(?=\n))");
  const std::size_t table = out.find("Objective      Violation");
  if (table == std::string::npos) return lines;
  for (std::sregex_iterator it(out.begin() + static_cast<long>(table), out.end(), line), end; it != end; ++it) {
    const std::smatch& m = *it;
    if (m[2] == "none") continue;
    lines.push_back({std::stoi(m[1]), std::stod(m[2]), std::stod(m[3])});
  }
  return lines;
}

// x0 x1 = 1 with x2 = x0 as a linear equality, which the run reduces: the
// progress lines give the best point's objective and violation h, the
// point's own values in the model's variables and never the value that ranks
// a violated point (from 1e18 up). The first points miss the equality; the
// last line is the point the solution file holds.
class ProgressOfKept : public ::testing::TestWithParam<const char*> {};

TEST_P(ProgressOfKept, TheLinesShowTheObjectiveAndTheViolation) {
  nl::Problem p{"progress", 3, {0, 0, -3}, {3, 3, 3}, {}, {}, {}};
  p.objectives.push_back({nl::squared_distance({2, 2, 0})});
  p.constraints.push_back({{}, 1.0, 1.0, nl::mul(nl::x(0), nl::x(1))});
  p.constraints.push_back({{{0, 1.0}, {2, -1.0}}, 0.0, 0.0});
  Workspace where({}, "");
  const RunResult run = solve(where, p, {"iprint=1", "maxf=3000", "seed=5", GetParam()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const std::vector<ProgressLine> lines = progress_lines(run.out);
  ASSERT_GT(lines.size(), 2u) << run.out;
  EXPECT_GT(lines.front().h, 0.0) << run.out;
  for (const ProgressLine& l : lines) {
    EXPECT_LT(l.f, 100.0) << "iteration " << l.iteration;
    EXPECT_GE(l.h, 0.0) << "iteration " << l.iteration;
  }
  const Outcome got = outcome_of(where, "progress");
  ASSERT_EQ(got.x.size(), 3u);
  const double f = std::pow(got.x[0] - 2, 2) + std::pow(got.x[1] - 2, 2) + std::pow(got.x[2], 2);
  const double excess = std::max(0.0, scaled_miss(got.x[0] * got.x[1], 1.0, 1.0) - kFeastol);
  // Both are printed to 7 digits.
  EXPECT_NEAR(lines.back().f, f, 1e-6 * std::max(1.0, f));
  EXPECT_NEAR(lines.back().h, excess * excess, 1e-6 * excess * excess);
}

INSTANTIATE_TEST_SUITE_P(KeptConstraint, ProgressOfKept, ::testing::Values("threads=1", "threads=2"));

}  // namespace
}  // namespace ostrel
