// End to end, the limits of a run whose blocks of points are large or spread
// over workers: a time limit or an interrupt ends a poll between the parts of
// its block; a worker that never answers holds up neither the run nor its
// limits; the workers' shared memory grows linearly with the variables.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cmath>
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
  p.objectives.push_back({nl::squared_distance(std::vector<double>(static_cast<std::size_t>(n), 0.5))});
  nl::write_nl(where.path(stub + ".nl"), p);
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
