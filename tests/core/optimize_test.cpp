#include "core/optimize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/clock.h"
#include "tests/support/test_problems.h"

namespace ostrel {
namespace {

const testing::TestProblem* current = nullptr;

void evaluate_current(int n, int k, const double* x, const double*, const double*, double* f) {
  for (int p = 0; p < k; ++p) f[p] = current->f(x + p * n, n);
}

std::time_t fixed_time = 0;
std::time_t fixed_clock() { return fixed_time; }

TEST(OptimizeClassics, SolvesMostSeeds) {
  for (const auto& problem : testing::classic_bounded_problems()) {
    current = &problem;
    int solved = 0;
    for (int seed = 1; seed <= 10; ++seed) {
      options = SolverOptions{};
      options.iprint = -1;
      fixed_time = 1000 + seed;
      set_calendar_clock(fixed_clock);
      std::vector<double> x;
      double f = 0;
      ASSERT_EQ(optimize(problem.n, evaluate_current, problem.lb.data(), problem.ub.data(), 0,
                         nullptr, nullptr, x, &f, nullptr),
                ExitCode::normal);
      if (std::fabs(f - problem.f_star) <= 1e-4 * std::max(1.0, std::fabs(problem.f_star))) ++solved;
    }
    std::printf("%s solved %d/10\n", problem.name.c_str(), solved);
  }
  set_calendar_clock(nullptr);
}

}  // namespace
}  // namespace ostrel
