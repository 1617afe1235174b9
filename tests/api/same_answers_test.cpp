// A problem written both ways, as a C++ objective and as the .nl file the
// console solver reads, gives the same point after the same number of
// evaluations with the same seed and settings: the library and the console
// solver take one path. The objectives below compute what ASL computes for
// each file's expression, operation for operation (a square as t*t, a sum
// from its first term on). OpenBLAS's kernels for the machine at hand round
// by the alignment of their operands, which differs between two programs, so
// both run the baseline x86-64 kernels (CMakeLists.txt).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel/ostrel.h"
#include "tests/support/e2e_support.h"

namespace ostrel {
namespace {

// hs021: 0.01 x1^2 + x2^2 - 100 over 2 <= x1 <= 50, -50 <= x2 <= 50, 10 x1 - x2 >= 10.
double hs021(void*, const double* x, int) { return 0.01 * (x[0] * x[0]) + x[1] * x[1] + -100.0; }

// equality: x1^2 + x2^2 over [-5, 5]^2 with x1 + x2 = 1.
double equality(void*, const double* x, int) { return x[0] * x[0] + x[1] * x[1]; }

struct Case {
  const char* stub;
  Problem problem;
  double (*f)(void*, const double*, int);
  std::vector<std::string> settings;  // name=value, given to both
};

std::vector<Case> cases() {
  Problem rows;
  rows.n = 2;
  rows.lower = {2, -50};
  rows.upper = {50, 50};
  rows.add_row({10, -1}, 10, kNoSide);
  Problem equal(2, -5, 5);
  equal.add_equality({1, 1}, 1);
  return {{"hs021", rows, hs021, {"seed=5", "maxf=3000"}},
          {"hs021", rows, hs021, {"seed=11", "maxf=6000", "restarts=3", "maxit=6000"}},
          {"equality", equal, equality, {"seed=3", "size=10"}}};
}

int reported_evaluations(const std::string& out) {
  const std::size_t end = out.rfind(" function evaluations\n");
  if (end == std::string::npos) return -1;
  const std::size_t start = out.rfind('\n', end) + 1;
  return std::stoi(out.substr(start, end - start));
}

TEST(SameAnswers, TheLibraryAndTheConsoleSolverAgreeBitForBit) {
  for (const Case& c : cases()) {
    std::string trace = c.stub;
    Settings settings;
    for (const std::string& s : c.settings) {
      trace += " " + s;
      const std::size_t eq = s.find('=');
      settings.set(s.substr(0, eq), std::stod(s.substr(eq + 1)));
    }
    SCOPED_TRACE(trace);
    testing::Workspace where({c.stub});
    const testing::RunResult run = testing::solve(where, c.stub, c.settings);
    ASSERT_EQ(run.status, 0) << run.out;
    const testing::SolFile sol = testing::solution(where, c.stub);

    const Result r = minimize(c.problem, {c.f}, settings);
    ASSERT_TRUE(r.success) << r.message;
    EXPECT_EQ(r.x, sol.primal);
    EXPECT_EQ(r.f, c.f(nullptr, sol.primal.data(), 2));
    EXPECT_EQ(r.evaluations, reported_evaluations(run.out));
  }
}

}  // namespace
}  // namespace ostrel
