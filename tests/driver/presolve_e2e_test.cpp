// What a modelling client meets before and after the optimizer, end to end
// through the built `ostrel`: the initial-value segment as Pyomo writes it,
// bounds and rows that admit no point, and polytopes without interior. Each
// case checks what a client reads: the exit status, the solve code in the
// solution file and the message.
#include <gtest/gtest.h>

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
  EXPECT_TRUE(solution(where, "free").primal.empty());
}

// Values for some variables only are a guess: those given keep their value,
// the others take the file's 0.
TEST(InitialValues, ValuesForSomeVariablesAreAGuess) {
  Workspace where({});
  const nl::Problem p = pyomo_style(bowl_problem("partly", {-kInf, -kInf}, {kInf, kInf}), {0, 3}, {1});
  const RunResult run = run_written(where, p, {"iprint=0", "seed=3"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(in_order(run.out, {"Initial guess provided, including in initial population\n", "\nNormal exit\n"}));
  testing::expect_point_near(solution(where, "partly"), {0.25, 0.5}, 1e-3);
}

}  // namespace
}  // namespace ostrel
