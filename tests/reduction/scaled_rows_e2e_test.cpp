// End to end through the built `ostrel`: equalities whose coefficients differ
// in size by many orders, as the user checks them, and a time limit that runs
// out while the equalities are being reduced.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tests/support/nl_writer.h"

namespace ostrel {
namespace {

namespace nl = testing::nl;
using testing::in_order;
using testing::RunResult;
using testing::SolFile;
using testing::Workspace;

// x0 + x1 = 1 and x0 - k x1 = 0 in a box, plus `free` variables that only the
// first row holds: with none the rows leave the one point x1 = 1 / (1 + k).
nl::Problem scaled_rows(double k, int free) {
  const int n = 2 + free;
  nl::Problem p{"scaled", n, std::vector<double>(n, -10.0), std::vector<double>(n, 10.0), {}, {}, {}};
  p.objectives.push_back({nl::squared_distance(std::vector<double>(n, 0.25))});
  nl::Constraint sum{{}, 1.0, 1.0};
  for (int j = 0; j < n; ++j) sum.terms.push_back({j, 1.0});
  p.constraints.push_back(sum);
  p.constraints.push_back({{{0, 1.0}, {1, -k}}, 0.0, 0.0});
  return p;
}

// The two residuals of the report's line: scaled to unit norm, as written.
struct Reported {
  bool found = false;
  double scaled = 0.0, written = 0.0;
};

Reported reported_residuals(const std::string& out) {
  const std::regex line("Largest equality residual: (\\S+) scaled to unit norm, (\\S+) as written\n");
  std::smatch m;
  if (!std::regex_search(out, m, line)) return {};
  return {true, std::stod(m[1]), std::stod(m[2])};
}

// What a user computes from the .sol: the largest |a x - c| of the rows as
// the model writes them, and its size |a| |x| + |c|.
struct AsWritten {
  double residual = 0.0, size = 0.0;
};

AsWritten as_written(const nl::Problem& p, const std::vector<double>& x) {
  AsWritten worst;
  for (const nl::Constraint& row : p.constraints) {
    double ax = 0.0, size = std::fabs(row.lo);
    for (const auto& [j, a] : row.terms) {
      ax += a * x[j];
      size += std::fabs(a * x[j]);
    }
    worst.residual = std::max(worst.residual, std::fabs(ax - row.lo));
    worst.size = std::max(worst.size, size);
  }
  return worst;
}

// The report prints three digits: %.3g is within half a unit of the third.
constexpr double kThreeDigits = 5e-3;

RunResult solve_scaled(const Workspace& where, const nl::Problem& p,
                       const std::vector<std::string>& assignments) {
  nl::write_nl(where.path(p.name + ".nl"), p);
  return testing::solve(where, p.name, assignments);
}

// The least-norm solve is accurate in norm: alone it left x1 = 1/(1 + 1e12)
// off by 9e-5 of itself and x1 = 0 at 1e20, with a scaled residual of
// rounding. Refined against the rows as written, x1 is right to rounding of
// itself, the rows hold as written, and the report says what the user finds.
TEST(BadlyScaledEqualities, TheSinglePointHoldsAsWritten) {
  for (double k : {1e6, 1e12, 1e20}) {
    SCOPED_TRACE(k);
    Workspace where({}, "");
    const nl::Problem p = scaled_rows(k, 0);
    const RunResult run = solve_scaled(where, p, {});
    ASSERT_EQ(run.status, 0) << run.out;
    const SolFile sol = testing::solution(where, p.name);
    ASSERT_EQ(sol.primal.size(), 2u);
    const double x1 = 1.0 / (1.0 + k);  // within eps of itself
    EXPECT_NEAR(sol.primal[1], x1, 4 * DBL_EPSILON * x1);
    EXPECT_NEAR(sol.primal[0], k * x1, 4 * DBL_EPSILON);

    const AsWritten user = as_written(p, sol.primal);
    EXPECT_LE(user.residual, 4 * DBL_EPSILON * user.size);
    const Reported line = reported_residuals(run.out);
    ASSERT_TRUE(line.found) << run.out;
    EXPECT_NEAR(line.written, user.residual, kThreeDigits * user.residual);
    EXPECT_LE(line.scaled, line.written);  // the second row's norm is k
  }
}

// Where the rows leave directions free, the report's residual as written is
// the one the user computes from the point in the .sol, however it compares
// with the scaled one.
TEST(BadlyScaledEqualities, TheReportGivesTheResidualTheUserComputes) {
  Workspace where({}, "");
  const nl::Problem p = scaled_rows(1e12, 2);
  const RunResult run = solve_scaled(where, p, {"iprint=0", "seed=7"});
  ASSERT_EQ(run.status, 0) << run.out;
  const SolFile sol = testing::solution(where, p.name);
  ASSERT_EQ(sol.primal.size(), 4u);
  const AsWritten user = as_written(p, sol.primal);
  const Reported line = reported_residuals(run.out);
  ASSERT_TRUE(line.found) << run.out;
  EXPECT_NEAR(line.written, user.residual, kThreeDigits * user.residual);
}

// A limit that has passed by the first look at the clock ends the run before
// the optimizer starts: no point, as for a run stopped before its first
// evaluation.
TEST(SetupOfTheReduction, ATimeLimitEndsItWithoutAPoint) {
  Workspace where({}, "");
  const nl::Problem p = scaled_rows(2.0, 200);
  const RunResult run = solve_scaled(where, p, {"maxtime=1e-9"});
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.status, 4);
  EXPECT_TRUE(in_order(run.out, {"\n\nStopping due to time limit during the reduction of the "
                                 "equalities\n\n",
                                 "\nNo point with a finite value found\n"}))
      << run.out;
  EXPECT_FALSE(testing::contains(run.out, "Linear equalities:"));
  EXPECT_FALSE(testing::contains(run.out, "Initial time"));
  const SolFile sol = testing::solution(where, p.name);
  EXPECT_EQ(sol.result_num, 503);
  EXPECT_TRUE(sol.primal.empty());
}

}  // namespace
}  // namespace ostrel
