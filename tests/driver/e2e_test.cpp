// End-to-end runs of the built `ostrel` on fixture problems, as AMPL starts it:
// `ostrel stub -AMPL assignments...` in the folder that holds stub.nl.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/options.h"
#include "tests/support/e2e_support.h"

namespace ostrel {
namespace {

using testing::ampl_args;
using testing::contains;
using testing::Environment;
using testing::expect_finished_with_its_exit_message;
using testing::expect_point_near;
using testing::fixed_calendar_time;
using testing::in_order;
using testing::Process;
using testing::reported_best;
using testing::RunResult;
using testing::SolFile;
using testing::solution;
using testing::solve;
using testing::Workspace;

// ---------------------------------------------------------------------------
// Option assignments: from `ostrel_options` first, then the command line.

struct OptionCase {
  std::string name;
  std::vector<std::string> assignments;
  std::string environment;          // value of ostrel_options, empty for none
  std::vector<std::string> output;  // expected on standard output, in this order
  std::vector<std::string> absent;  // never on standard output
  int status;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class OptionAssignments : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionAssignments, AreAnnouncedAndDecideTheRun) {
  const OptionCase& c = GetParam();
  Workspace where({"bowl"});
  Environment env;
  if (!c.environment.empty()) env.push_back({"ostrel_options", c.environment});
  const RunResult run = solve(where, "bowl", c.assignments, env);

  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  EXPECT_TRUE(in_order(run.out, c.output));
  for (const auto& fragment : c.absent) EXPECT_FALSE(contains(run.out, fragment)) << fragment;
  if (c.status == 0) {
    expect_finished_with_its_exit_message(run);
    solution(where, "bowl");
  } else {
    // A bad assignment ends the run before the problem is read.
    EXPECT_FALSE(contains(run.out, "Initial time"));
    EXPECT_FALSE(where.has("bowl.sol"));
  }
}

const char* const kNoRun = "Initial time";

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionAssignments,
    ::testing::Values(
        OptionCase{"int_value", {"maxit=100"}, "", {"\nDefault option maxit=100 changed\n"}, {}, 0},
        OptionCase{"real_value_with_six_decimals", {"tol=1e-8"}, "", {"\nDefault option tol=0.000000 changed\n"}, {}, 0},
        OptionCase{"real_value_is_used",
                   {"delta=0.3"},
                   "",
                   {"\nDefault option delta=0.300000 changed\n", "Delta for pattern search: 0.300000\n"},
                   {},
                   0},
        OptionCase{"default_value_announced_too", {"size=42"}, "", {"\nDefault option size=42 changed\n"}, {}, 0},
        OptionCase{"environment_first_command_line_wins",
                   {"maxit=1"},
                   "maxit=3 tol=1e-8",
                   {"\nDefault option maxit=3 changed\n", "\nDefault option tol=0.000000 changed\n",
                    "\nDefault option maxit=1 changed\n", "\n1 iterations\n"},
                   {},
                   0},
        OptionCase{"environment_alone", {}, "iprint=0 maxit=1", {"\nDefault option iprint=0 changed\n",
                   "\nDefault option maxit=1 changed\n", "\n1 iterations\n"}, {"Iter"}, 0},
        OptionCase{"later_assignment_wins",
                   {"maxit=5", "maxit=1"},
                   "",
                   {"\nDefault option maxit=5 changed\n", "\nDefault option maxit=1 changed\n", "\n1 iterations\n"},
                   {},
                   0},
        OptionCase{"int_beyond_range_is_clamped",
                   {"maxit=99999999999", "maxf=200"},
                   "",
                   {"\nDefault option maxit=2147483647 changed\n"},
                   {},
                   0},
        OptionCase{"value_not_a_number", {"size=abc"}, "",
                   {"\nsize=abc is not a whole number: it must be a whole number >= 1\n"},
                   {"Default option size", "Unknown keyword"}, 1},
        OptionCase{"unknown_keyword", {"foo=1"}, "", {"Unknown keyword \"foo\""}, {}, 1},
        OptionCase{"number_then_letters",
                   {"maxit=12abc"},
                   "",
                   {"\nmaxit=12abc is not a whole number: it must be a whole number >= 0\n"},
                   {"Default option maxit", "Unknown keyword"},
                   1},
        OptionCase{"bad_value_in_environment", {}, "maxit=x",
                   {"\nmaxit=x is not a whole number: it must be a whole number >= 0\n"}, {}, 1}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

TEST(OptionAssignments, EveryKeywordIsAccepted) {
  Workspace where({"bowl"});
  std::vector<std::string> assignments;
  std::vector<std::string> announcements;
  for (const auto& option : option_keywords) {
    // 1 and 1.25 lie inside every range but the factors' below 1.
    const bool integer = option.int_field != nullptr;
    const bool below_one = option.range.admits(0.25) && !option.range.admits(1.25);
    const std::string value = integer ? "1" : below_one ? "0.25" : "1.25";
    assignments.push_back(std::string(option.name) + "=" + value);
    announcements.push_back("\nDefault option " + std::string(option.name) + "=" +
                            (integer ? "1" : below_one ? "0.250000" : "1.250000") + " changed\n");
  }
  const RunResult run = solve(where, "bowl", assignments);
  EXPECT_TRUE(in_order(run.out, announcements));
  expect_finished_with_its_exit_message(run);
  EXPECT_EQ(run.status, 0);
}

// ---------------------------------------------------------------------------
// What the front end checks in the problem.

TEST(Problem, MissingFileCannotBeRead) {
  Workspace where({});
  const RunResult run = solve(where, "missing", {});
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.out, "Can't read problem\n")) << run.out;
  EXPECT_FALSE(where.has("missing.sol"));
}

TEST(Problem, WithoutAnObjectiveThereIsNothingToSolve) {
  Workspace where({"no_objective"});
  const RunResult run = solve(where, "no_objective", {});
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.out, "At least one objective is requested\n")) << run.out;
  EXPECT_FALSE(contains(run.out, kNoRun));
  EXPECT_FALSE(where.has("no_objective.sol"));
}

TEST(Problem, OfTwoObjectivesOnlyTheFirstIsMinimised) {
  Workspace where({"two_objectives"});
  const RunResult run = solve(where, "two_objectives", {});
  EXPECT_TRUE(in_order(run.out, {"Current implementation only supports one objective function\n"
                                 "Considering first objective\n",
                                 kNoRun}));
  expect_finished_with_its_exit_message(run);
  EXPECT_EQ(run.status, 0);
  expect_point_near(solution(where, "two_objectives"), {1.0}, 1e-3);  // the second's is 0
}

TEST(Problem, OneNonlinearConstraintIsIgnored) {
  Workspace where({"one_nonlinear"});
  const RunResult run = solve(where, "one_nonlinear", {});
  EXPECT_TRUE(in_order(run.out, {"\nIgnoring 1 nonlinear constraint \n", kNoRun}));
  expect_finished_with_its_exit_message(run);
  EXPECT_EQ(run.status, 0);
  // The bowl's own minimum, outside the ignored disc of radius 0.5.
  expect_point_near(solution(where, "one_nonlinear"), {1.0, -0.5}, 1e-3);
}

TEST(Problem, NonlinearConstraintsAreCountedBeforeTheLinearOnes) {
  Workspace where({"mixed"});
  const RunResult run = solve(where, "mixed", {"maxit=1"});
  EXPECT_TRUE(in_order(run.out, {"\nIgnoring 3 nonlinear constraints\n", kNoRun}));
  expect_finished_with_its_exit_message(run);
}

// log(x) with x in [-1, 10]: the first swarm has points on both sides of 0.
TEST(Problem, AnObjectiveThatCannotBeEvaluatedEndsTheRunWithTheBestPointSoFar) {
  Workspace where({"log_domain"});
  // A seed whose first swarm begins with points at which log can be evaluated.
  const RunResult run = solve(where, "log_domain", {}, fixed_calendar_time(1700000000));
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "can't evaluate log(")) << run.err;
  // Its last lines say how the run could have gone on.
  EXPECT_TRUE(in_order(run.out, {"\n\nStopping due to an error evaluating the objective\n\n",
                                 " function evaluations\n",
                                 "\nWith evalerrors=1 a point at which the objective cannot be evaluated counts "
                                 "as infeasible, and the run goes on\n\nAbnormal exit\n"}));
  EXPECT_FALSE(contains(run.out, "Normal exit"));
  const SolFile sol = solution(where, "log_domain");
  EXPECT_EQ(sol.result_num, 502);
  // The points of the block evaluated before the failing one count: the
  // first is the best, at the reported value.
  ASSERT_EQ(sol.primal.size(), 1u);
  EXPECT_GT(sol.primal[0], 0.0);
  EXPECT_NEAR(std::log(sol.primal[0]), reported_best(run.out), 1e-4);
}

std::size_t occurrences(const std::string& text, const std::string& fragment) {
  std::size_t count = 0;
  for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++count;
  return count;
}

// In this process and with worker processes alike, the first five failures
// say why, and one line says that the report counts the others.
class EvalerrorsRun : public ::testing::TestWithParam<const char*> {};

TEST_P(EvalerrorsRun, AFailedPointCountsAsInfeasibleAndTheRunGoesOn) {
  Workspace where({"log_domain"});
  const RunResult run = solve(where, "log_domain", {"evalerrors=1", "maxf=5000", GetParam()},
                              fixed_calendar_time(1700000000));
  expect_finished_with_its_exit_message(run);
  EXPECT_EQ(run.status, 0);
  std::smatch failed;
  ASSERT_TRUE(std::regex_search(run.out, failed, std::regex(R"(\n(\d+) evaluations failed\n)")))
      << run.out;
  EXPECT_GT(std::stoi(failed[1]), 5);
  EXPECT_EQ(occurrences(run.err, "can't evaluate log("), 5u) << run.err;
  EXPECT_EQ(occurrences(run.err, "Further failed evaluations are not reported one by one: the report counts "
                                 "them all\n"),
            1u)
      << run.err;
  EXPECT_FALSE(contains(run.out, "With evalerrors=1"));
  // The minimum lies at the hidden boundary x -> 0+, where log falls without bound:
  // the run gets as close as its step allows.
  const SolFile sol = solution(where, "log_domain");
  ASSERT_EQ(sol.primal.size(), 1u);
  EXPECT_GT(sol.primal[0], 0.0);
  EXPECT_LT(sol.primal[0], 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Problem, EvalerrorsRun, ::testing::Values("threads=1", "threads=2"));

TEST(Problem, AMaximisationIsSolvedAsTheNegatedMinimisation) {
  Workspace where({"maximise"});  // maximize 3 - x^2 on [-5, 5]
  const RunResult run = solve(where, "maximise", {});
  expect_finished_with_its_exit_message(run);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(contains(run.out, " & -3.0000\n")) << run.out;  // the optimizer saw x^2 - 3
  expect_point_near(solution(where, "maximise"), {0.0}, 1e-3);
}

TEST(Problem, TheInitialGuessAndFreeVariablesReachTheOptimizer) {
  Workspace where({"guess_free"});  // x, z free; y in [-1, 3]
  const RunResult run = solve(where, "guess_free", {});
  // Only y has two finite bounds: the step is its range over 5, the scale its range.
  EXPECT_TRUE(in_order(run.out, {"Delta for pattern search: 0.800000\n", "Population scale: 4.000000\n",
                                 "Initial guess provided, including in initial population\n\n"}));
  expect_finished_with_its_exit_message(run);
  EXPECT_EQ(run.status, 0);
  expect_point_near(solution(where, "guess_free"), {2.0, 1.0, -1.0}, 1e-3);
}

// ---------------------------------------------------------------------------
// What a run prints and writes.

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<int> progress_iterations(const std::string& out) {
  const std::regex row(R"( {4}([ \d]{3}\d) {3}[ \d]{3}\d {3}\S+e[+-]\d+)");
  std::vector<int> iterations;
  std::smatch match;
  for (const auto& line : lines_of(out)) {
    if (std::regex_match(line, match, row)) iterations.push_back(std::stoi(match[1]));
  }
  return iterations;
}

int count_before(const std::string& out, const std::string& label) {
  for (const auto& line : lines_of(out)) {
    int count = 0;
    char rest[64] = {0};
    if (std::sscanf(line.c_str(), "%d %63[^\n]", &count, rest) == 2 && label == rest) return count;
  }
  ADD_FAILURE() << "no line \"N " << label << "\" in\n" << out;
  return -1;
}

TEST(Run, PrintsStartLinesProgressStoppingMessageReportAndTimes) {
  Workspace where({"bowl"});
  // A tolerance this small cannot stop 12 iterations early.
  const RunResult run = solve(where, "bowl", {"iprint=5", "maxit=12", "tol=1e-12"});
  EXPECT_TRUE(in_order(run.out, {
      "\nInitial time: ", "\nDelta for pattern search: 0.800000\n", "Population scale: 4.000000\n",
      "\n  Iter     Leader     Objective  \n  -------------------------------\n",
      "       0      0   1.000000e+21\n",
      "\n\nStopping due to maximum number of iterations reached\n\n",
      "maxnormv=", "\ndelta=", "\n12 iterations\n", " function evaluations\n",
      " poll steps performed\n", " poll steps performed with success\n", "12 & ",
      "\nFinal time: ", "\n\nNormal exit\n"}));
  EXPECT_FALSE(contains(run.out, "function evaluations reached"));
  EXPECT_FALSE(contains(run.out, "Initial guess"));  // bowl.nl carries no initial values
  // Every 5 iterations from 0, and once more for the last.
  EXPECT_EQ(progress_iterations(run.out), (std::vector<int>{0, 5, 10, 12}));

  const int evals = count_before(run.out, "function evaluations");
  const int polls = count_before(run.out, "poll steps performed");
  const int wins = count_before(run.out, "poll steps performed with success");
  EXPECT_TRUE(contains(run.out, "\n12 & " + std::to_string(evals) + " & " + std::to_string(polls) + " & " +
                                    std::to_string(wins) + " & "));
  expect_finished_with_its_exit_message(run);
  EXPECT_EQ(run.status, 0);

  const SolFile sol = solution(where, "bowl");
  EXPECT_EQ(sol.variables, 2);
  ASSERT_EQ(sol.primal.size(), 2u);
  for (double x : sol.primal) {
    EXPECT_GE(x, -2.0);
    EXPECT_LE(x, 2.0);
  }
}

TEST(Run, StopsAtTheEvaluationLimit) {
  Workspace where({"bowl"});
  const RunResult run = solve(where, "bowl", {"maxf=50", "tol=1e-12", "iprint=0"});
  EXPECT_TRUE(contains(run.out, "\n\nStopping due to maximum number of function evaluations reached\n\n"));
  EXPECT_FALSE(contains(run.out, "Iter"));
  EXPECT_GE(count_before(run.out, "function evaluations"), 50);
  expect_finished_with_its_exit_message(run);
  EXPECT_EQ(run.status, 0);
}

TEST(Run, TheBestPointReachesTheSolutionFile) {
  Workspace where({"bowl"});
  const RunResult run = solve(where, "bowl", {});
  expect_finished_with_its_exit_message(run);
  EXPECT_EQ(run.status, 0);
  expect_point_near(solution(where, "bowl"), {1.0, -0.5}, 1e-3);
}

TEST(Run, NegativeIprintSilencesTheRunButTheSolutionIsWritten) {
  Workspace where({"bowl"});
  const RunResult run = solve(where, "bowl", {"iprint=-1"});
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.status, 0);
  // ASL's banner and the announcement, nothing of the run.
  EXPECT_EQ(run.out, "Ostrel: \nDefault option iprint=-1 changed\n");
  expect_point_near(solution(where, "bowl"), {1.0, -0.5}, 1e-3);
}

// Nothing is evaluated, so there is no point to hand back.
TEST(Run, NoIterationRunsWithMaxitZero) {
  Workspace where({"bowl"});
  const RunResult run = solve(where, "bowl", {"maxit=0"});
  EXPECT_TRUE(in_order(run.out, {"\n\nStopping due to maximum number of iterations reached\n\n",
                                 "maxnormv=100000000000000000000.00000000000000000000\n", "\n0 iterations\n",
                                 "0 function evaluations\n", "\nFinal time: "}));
  EXPECT_FALSE(contains(run.out, "function evaluations reached"));
  expect_finished_with_its_exit_message(run);
  EXPECT_EQ(run.status, 4);
  const SolFile sol = solution(where, "bowl");
  EXPECT_EQ(sol.result_num, 503);
  EXPECT_TRUE(sol.primal.empty());
}

// ---------------------------------------------------------------------------
// The floating-point trap.

// A signal fails the evaluation it strikes, or the next one: the run ends as
// on any failed evaluation, with the best point found before it.
TEST(Trap, AFloatingPointSignalEndsTheRunAsAFailedEvaluation) {
  Workspace where({"stall"});
  // (stall(x) - 1)^2 at a millisecond an evaluation: with tol=1e-300 the poll
  // step alone needs over a second to come to rest, and the limits lie far away.
  const Environment slow = {{"AMPLFUNC", OSTREL_STALL_LIB}, {"OSTREL_SLOW_US", "1000"}};
  Process run(where, ampl_args("stall", {"maxit=1000000000", "maxf=2000000000", "tol=1e-300",
                                         "iprint=1"}), slow);
  ASSERT_TRUE(run.read_until("\n       3   ")) << "the run did not get to its third iteration";
  run.send(SIGFPE);
  const RunResult result = run.finish();

  ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(in_order(result.out, {"\nFloating point error.\n",
                                    "\n\nStopping due to an error evaluating the objective\n\n",
                                    "\nAbnormal exit\n"}));
  EXPECT_FALSE(contains(result.out, "Normal exit"));
  const SolFile sol = solution(where, "stall");
  EXPECT_EQ(sol.result_num, 502);
  ASSERT_EQ(sol.primal.size(), 1u);
  EXPECT_NEAR(std::pow(sol.primal[0] - 1.0, 2), reported_best(result.out), 1e-4);
}

// ---------------------------------------------------------------------------
// With the calendar time fixed (the random source is seeded from it) a run
// repeats exactly.

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The trace less its announcements of the processes, which differ by design.
std::string without_process_lines(const std::string& out) {
  std::string kept;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Evaluating on ", 0) == 0 || line.find("option threads=") != std::string::npos) continue;
    kept += line + "\n";
  }
  return kept;
}

// Values land by position, so any number of processes gives the run of one.
// Cheap blocks stay in the first process; stall's evaluations, slowed to 50
// microseconds each, make every block worth spreading.
TEST(Reproducibility, AnyNumberOfProcessesGivesTheSameRun) {
  Environment fixed = fixed_calendar_time(1700000000);
  fixed.push_back({"AMPLFUNC", OSTREL_STALL_LIB});
  fixed.push_back({"OSTREL_SLOW_US", "50"});
  for (const std::string stub : {"stall", "bowl", "rows", "maximise"}) {
    std::string trace, sol;
    for (const char* threads : {"threads=1", "threads=2", "threads=3", "threads=8"}) {
      SCOPED_TRACE(stub + " " + threads);
      Workspace where({stub});
      const RunResult run = solve(where, stub, {threads, "maxf=5000"}, fixed);
      expect_finished_with_its_exit_message(run);
      if (std::string(threads) != "threads=1") {
        EXPECT_TRUE(contains(run.out, "Evaluating on " + std::string(threads + 8) + " processes\n"));
        EXPECT_EQ(without_process_lines(run.out), trace);
        EXPECT_EQ(file_text(where.path(stub + ".sol")), sol);
      } else {
        trace = without_process_lines(run.out);
        sol = file_text(where.path(stub + ".sol"));
      }
    }
  }
}

TEST(Reproducibility, AFixedCalendarTimeGivesIdenticalRuns) {
  const Environment fixed = fixed_calendar_time(1700000000);
  std::vector<std::string> outputs, solutions;
  for (int i = 0; i < 2; ++i) {
    Workspace where({"bowl"});
    const RunResult run = solve(where, "bowl", {}, fixed);
    expect_finished_with_its_exit_message(run);
    EXPECT_TRUE(in_order(run.out, {"\nInitial time: Tue Nov 14 22:13:20 2023\n",
                                   "\nFinal time: Tue Nov 14 22:13:20 2023\n"}));
    outputs.push_back(run.out);
    solutions.push_back(file_text(where.path("bowl.sol")));
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(solutions[0], solutions[1]);
  EXPECT_FALSE(solutions[0].empty());
}

// The solution file of a run of `bowl` at the fixed calendar time `when`.
std::string bowl_solution(long when, const std::vector<std::string>& options) {
  const Environment fixed = fixed_calendar_time(when);
  Workspace where({"bowl"});
  const RunResult run = solve(where, "bowl", options, fixed);
  expect_finished_with_its_exit_message(run);
  return file_text(where.path("bowl.sol"));
}

TEST(Reproducibility, ASeedRepeatsTheRunWhateverTheClockSays) {
  const std::string seeded = bowl_solution(1700000000, {"seed=12345"});
  ASSERT_FALSE(seeded.empty());
  EXPECT_EQ(bowl_solution(1800000000, {"seed=12345"}), seeded);
  EXPECT_EQ(bowl_solution(1800000000, {"seed=-12345"}), seeded);  // its magnitude
  EXPECT_NE(bowl_solution(1700000000, {"seed=12346"}), seeded);
  // With restarts too: the new swarms draw from the same source.
  const std::vector<std::string> restarting = {"seed=7", "restarts=5", "maxf=5000"};
  EXPECT_EQ(bowl_solution(1700000000, restarting), bowl_solution(1800000000, restarting));
}

TEST(Reproducibility, SeedZeroIsTheCalendarTimeAndAnySeedIsTheSameAsThatTime) {
  const std::string at_time = bowl_solution(1700000000, {});
  EXPECT_EQ(bowl_solution(1700000000, {"seed=0"}), at_time);
  EXPECT_NE(bowl_solution(1700000001, {"seed=0"}), at_time);
  // A run seeded with a time repeats the run that started at that time.
  EXPECT_EQ(bowl_solution(1800000000, {"seed=1700000000"}), at_time);
}

}  // namespace
}  // namespace ostrel
