// End to end, the limits of a run whose blocks of points are large or spread
// over workers: a time limit or an interrupt ends a poll between the blocks of
// its trial points; a worker that never answers holds up neither the run nor
// its limits; the workers' shared memory grows linearly with the variables.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "children.h"
#include "tests/support/e2e_support.h"
#include "tests/support/nl_writer.h"

namespace ostrel {
namespace {

namespace nl = testing::nl;
using testing::ampl_args;
using testing::contains;
using testing::Environment;
using testing::expect_finished_with_its_exit_message;
using testing::fixed_calendar_time;
using testing::in_order;
using testing::Process;
using testing::reported_best;
using testing::RunResult;
using testing::SolFile;
using testing::solution;
using testing::solve;
using testing::Workspace;

// sum over j of (x_j - 0.5)^2 on [-2, 3]^n, written as stub.nl.
void write_bowl(const Workspace& where, const std::string& stub, int n) {
  nl::Problem p;
  p.name = stub;
  p.n = n;
  p.lb.assign(static_cast<std::size_t>(n), -2.0);
  p.ub.assign(static_cast<std::size_t>(n), 3.0);
  p.objectives.push_back(
      {nl::squared_distance(std::vector<double>(static_cast<std::size_t>(n), 0.5))});
  nl::write_nl(where.path(stub + ".nl"), p);
}

// The count the report gives before `what` ("function evaluations", ...).
long reported(const std::string& out, const std::string& what) {
  std::smatch match;
  if (!std::regex_search(out, match, std::regex("\\n(\\d+) " + what + "\\n"))) {
    ADD_FAILURE() << "no count of " << what << " in\n" << out;
    return -1;
  }
  return std::stol(match[1]);
}

// Whether the solution file holds a point whose value the report gives.
void expect_the_reported_best_point(const Workspace& where, const std::string& stub,
                                    const RunResult& run, int n) {
  const SolFile sol = solution(where, stub);
  ASSERT_EQ(sol.primal.size(), static_cast<std::size_t>(n));
  double value = sol.primal[0];
  for (const double x : sol.primal) value += (x - 0.5) * (x - 0.5);
  EXPECT_NEAR(value, reported_best(run.out), 1e-4 * std::max(1.0, std::fabs(value)));
}

// ---------------------------------------------------------------------------
// A poll of 4096 variables tries 8192 points, in 16 blocks of 512 (2^21
// values each), at a millisecond a point: 8 s at the least. A limit ends it
// at the end of the block in progress, with the best point so far.

constexpr int kWide = 4096;

// The bowl plus stall(x_0), which returns x_0 a millisecond later. The guess,
// the bowl's centre, leads the first swarm, which cannot better it: the second
// iteration polls around it, and each of the 8192 trial points lies in the box.
void write_slow_bowl(const Workspace& where, const std::string& stub) {
  nl::Problem p;
  p.name = stub;
  p.n = kWide;
  p.lb.assign(kWide, -2.0);
  p.ub.assign(kWide, 3.0);
  p.x0.assign(kWide, 0.5);
  p.functions.push_back({"stall", 1});
  const nl::Expr bowl = nl::squared_distance(std::vector<double>(kWide, 0.5));
  p.objectives.push_back({nl::add(bowl, nl::call(0, {nl::x(0)}))});
  nl::write_nl(where.path(stub + ".nl"), p);
}

struct PollLimitCase {
  std::string name;
  std::vector<std::string> assignments;
  int signal;  // sent once the second iteration begins, 0: none
  int code;
  std::string stop;
};

void PrintTo(const PollLimitCase& c, std::ostream* os) { *os << c.name; }

class PollLimits : public ::testing::TestWithParam<PollLimitCase> {};

// Whatever the moment the limit passes (well before the poll's end), a poll
// that ran to its end would count 8192 evaluations on its own.
TEST_P(PollLimits, EndALargePollBetweenItsBlocksWithTheBestPointSoFar) {
  const PollLimitCase& c = GetParam();
  Workspace where({});
  write_slow_bowl(where, "slow");
  Environment env = fixed_calendar_time(1700000000);
  env.push_back({"AMPLFUNC", OSTREL_STALL_LIB});
  env.push_back({"OSTREL_SLOW_US", "1000"});
  std::vector<std::string> assignments = {"maxit=1000000000", "maxf=2000000000", "size=3",
                                          "iprint=1"};
  assignments.insert(assignments.end(), c.assignments.begin(), c.assignments.end());
  Process process(where, ampl_args("slow", assignments), env);
  if (c.signal != 0) {
    ASSERT_TRUE(process.read_until("\n       1   "))
        << "the run did not get to its second iteration";
    process.send(c.signal);
  }
  const RunResult run = process.finish();

  expect_finished_with_its_exit_message(run);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(in_order(run.out, {c.stop, " function evaluations\n"}));
  EXPECT_EQ(reported(run.out, "poll steps performed"), 1);
  EXPECT_LT(reported(run.out, "function evaluations"), 2 * kWide);
  EXPECT_EQ(solution(where, "slow").result_num, c.code);
  expect_the_reported_best_point(where, "slow", run, kWide);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PollLimits,
    ::testing::Values(
        PollLimitCase{"time_limit", {"maxtime=2"}, 0, 403, "\n\nStopping due to time limit\n\n"},
        PollLimitCase{"time_limit_on_workers", {"maxtime=2", "threads=3"}, 0, 403,
                      "\n\nStopping due to time limit\n\n"},
        PollLimitCase{"interrupt", {}, SIGINT, 402, "\n\nStopping due to interrupt\n\n"}),
    [](const ::testing::TestParamInfo<PollLimitCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// A worker that never answers: it holds a point and never hands its value in.
// This process takes the point over and goes on without it; the limits work
// as they do without workers, and the values, by position, are those of a
// run in one process. The fixture: (stall(x) - 1)^2, a millisecond a point,
// so that every block is spread.

const std::vector<std::string> kLongRun = {"maxit=1000000000", "maxf=2000000000", "tol=1e-300"};

Environment slow_stall() {
  Environment env = fixed_calendar_time(1700000000);
  env.push_back({"AMPLFUNC", OSTREL_STALL_LIB});
  env.push_back({"OSTREL_SLOW_US", "1000"});
  return env;
}

// Stall's fifth call in each worker never returns.
Environment stalling_worker() {
  Environment env = slow_stall();
  env.push_back({"OSTREL_STALL_AT", "5"});
  env.push_back({"OSTREL_STALL_IN_WORKER", "1"});
  return env;
}

void expect_a_normal_stop_with_the_best_point(const Workspace& where, const RunResult& run,
                                              const std::string& stop, int code) {
  expect_finished_with_its_exit_message(run);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(in_order(run.out, {"\nstalled\n", stop, " function evaluations\n"})) << run.out;
  const SolFile sol = solution(where, "stall");
  EXPECT_EQ(sol.result_num, code);
  ASSERT_EQ(sol.primal.size(), 1u);
  EXPECT_NEAR(std::pow(sol.primal[0] - 1.0, 2), reported_best(run.out), 1e-4);
}

TEST(UnansweringWorker, LeavesTheValuesThoseOfOneProcess) {
  Workspace where({"stall"});
  const std::vector<std::string> run = {"maxit=40", "tol=1e-300"};
  const RunResult alone = solve(where, "stall", run, slow_stall());
  const SolFile serial = solution(where, "stall");
  std::vector<std::string> spread = run;
  spread.push_back("threads=3");
  const RunResult with_workers = solve(where, "stall", spread, stalling_worker());
  EXPECT_TRUE(with_workers.exited) << with_workers.out;
  EXPECT_TRUE(contains(with_workers.out, "\nstalled\n"));
  EXPECT_EQ(solution(where, "stall").primal, serial.primal);
  EXPECT_EQ(reported_best(with_workers.out), reported_best(alone.out));
}

TEST(UnansweringWorker, HoldsUpNeitherTheTimeLimitNorAnInterrupt) {
  {
    Workspace where({"stall"});
    std::vector<std::string> run = kLongRun;
    run.insert(run.end(), {"threads=3", "maxtime=1"});
    const RunResult timed = solve(where, "stall", run, stalling_worker());
    expect_a_normal_stop_with_the_best_point(where, timed, "\n\nStopping due to time limit\n\n",
                                             403);
  }
  Workspace where({"stall"});
  std::vector<std::string> run = kLongRun;
  run.push_back("threads=3");
  Process process(where, ampl_args("stall", run), stalling_worker());
  ASSERT_TRUE(process.read_until("\nstalled\n"));
  process.send(SIGINT);
  const RunResult interrupted = process.finish();
  expect_a_normal_stop_with_the_best_point(where, interrupted, "\n\nStopping due to interrupt\n\n",
                                           402);
}

// Stopped from outside, as SIGSTOP or a debugger stops it, wherever it is.
TEST(UnansweringWorker, StoppedWorkersHoldUpNeitherTheRunNorItsTimeLimit) {
  Workspace where({"stall"});
  std::vector<std::string> run = kLongRun;
  run.insert(run.end(), {"threads=3", "maxtime=1", "iprint=1"});
  Process process(where, ampl_args("stall", run), slow_stall());
  ASSERT_TRUE(process.read_until("\n       3   "));
  const std::vector<pid_t> ostrel = testing::children_of(getpid());
  ASSERT_EQ(ostrel.size(), 1u);
  const std::vector<pid_t> workers = testing::children_of(ostrel[0]);
  EXPECT_EQ(workers.size(), 2u);
  for (const pid_t worker : workers) kill(worker, SIGSTOP);
  const RunResult result = process.finish();
  expect_finished_with_its_exit_message(result);
  EXPECT_TRUE(
      in_order(result.out, {"\n\nStopping due to time limit\n\n", " function evaluations\n"}));
  const SolFile sol = solution(where, "stall");
  EXPECT_EQ(sol.result_num, 403);
  ASSERT_EQ(sol.primal.size(), 1u);
  EXPECT_NEAR(std::pow(sol.primal[0] - 1.0, 2), reported_best(result.out), 1e-4);
}

// ---------------------------------------------------------------------------
// The workers' shared block holds as many values as a poll's block, whatever
// the number of variables: 2 (size, 4n) n doubles would be 160 GB here, which
// no machine maps.

TEST(SharedBlock, FiftyThousandVariablesOnThreeProcessesAnswerAsOne) {
  Workspace where({});
  write_bowl(where, "wide", 50000);
  Environment env = fixed_calendar_time(1700000000);
  const RunResult serial = solve(where, "wide", {"maxit=2"}, env);
  const SolFile alone = solution(where, "wide");
  const RunResult spread = solve(where, "wide", {"maxit=2", "threads=3"}, env);
  EXPECT_EQ(spread.status, 0) << spread.out << spread.err;
  EXPECT_TRUE(contains(spread.out, "Evaluating on 3 processes")) << spread.out;
  EXPECT_EQ(solution(where, "wide").primal, alone.primal);
  EXPECT_EQ(reported_best(spread.out), reported_best(serial.out));
}

}  // namespace
}  // namespace ostrel
