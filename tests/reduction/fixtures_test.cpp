// The published problems of hs_problems.h and their fixtures: each file is
// the table's problem as the writer spells it and reads back through ASL with
// the same objective and rows; the published optimum holds at x*; and x* is a
// local minimum of the reduced problem, which also shows that the reduction
// keeps the minimiser of a real model reachable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/linear_rows.h"
#include "driver/objective.h"
#include "nl_fixture.h"
#include "reduction/mapping.h"
#include "reduction/reduction.h"
#include "tests/reduction/hs_problems.h"
#include "tests/reduction/model.h"
#include "tests/support/rounding.h"

namespace ostrel {
namespace {

using testing_reduction::HsProblem;
using testing_reduction::Model;
using testing_reduction::Vector;

Model model_of(const testing::nl::Problem& p) {
  Model model(p.n);
  model.lb = p.lb;
  model.ub = p.ub;
  for (const testing::nl::Constraint& row : p.constraints) {
    Vector a(p.n, 0.0);
    for (const auto& [j, coef] : row.terms) a[j] = coef;
    model.row(a, row.lo, row.hi);
  }
  return model;
}

double model_objective(const HsProblem& p, const Vector& x) { return p.f(x.data()); }

double asl_objective(ObjectiveBridge& bridge, const Vector& x) {
  double value = 0.0;
  eval_objective(&bridge, static_cast<int>(x.size()), 1, x.data(), &value);
  return value;
}

// The objectives here sum at most a dozen terms of about their value's size,
// each through a few operations and at most one call of the maths library
// (within an ulp or two, by processor): 64 roundings of 1 + |f| bound how far
// two evaluations in different orders may part.
double value_rounding(double f) { return testing_rounding::roundings(64, 1.0 + std::fabs(f)); }

class HsFixtures : public ::testing::TestWithParam<HsProblem> {};

TEST_P(HsFixtures, TheFileIsTheTablesProblem) {
  const HsProblem& p = GetParam();
  std::ifstream in(testing::fixture_path(p.problem.name) + ".nl");
  ASSERT_TRUE(in) << p.problem.name;
  EXPECT_TRUE(std::ifstream(testing::fixture_path(p.problem.name) + ".mod")) << "its model";
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), testing::nl::to_nl(p.problem))
      << "rewrite the fixtures with write_reduction_fixtures";
}

// The objective in C++ and as ASL evaluates the file agree at x*, at the
// initial guess and half way between, where terms that vanish at x* do not.
TEST_P(HsFixtures, AslReadsTheSameObjectiveAndRows) {
  const HsProblem& p = GetParam();
  testing::NlFixture file(p.problem.name);
  ASSERT_EQ(file.variables(), p.problem.n);
  ObjectiveBridge bridge = bind_objective(file.asl());
  const Vector& star = p.x_star;
  const Vector& guess = p.problem.x0;
  Vector middle(star.size());
  for (std::size_t j = 0; j < star.size(); ++j) middle[j] = 0.5 * (star[j] + guess[j]);
  for (const Vector& x : {star, guess, middle}) {
    const double f = model_objective(p, x);
    EXPECT_NEAR(asl_objective(bridge, x), f, value_rounding(f)) << x[0];
  }

  // Each equality is two rows to the driver, -a x <= -c and then a x <= c.
  const LinearConstraints rows = assemble_linear_rows(file.asl());
  const Model model = model_of(p.problem);
  ASSERT_EQ(rows.m, 2 * model.m());
  for (int i = 0; i < model.m(); ++i) {
    for (int j = 0; j < model.n; ++j) {
      EXPECT_EQ(rows.A[static_cast<std::size_t>(j) * rows.m + 2 * i], -model.rows[i][j]);
      EXPECT_EQ(rows.A[static_cast<std::size_t>(j) * rows.m + 2 * i + 1], model.rows[i][j]);
    }
    EXPECT_EQ(rows.b[2 * i], -model.lo[i]);
    EXPECT_EQ(rows.b[2 * i + 1], model.hi[i]);
  }
}

TEST_P(HsFixtures, ThePublishedOptimumHoldsAtXStar) {
  const HsProblem& p = GetParam();
  EXPECT_NEAR(model_objective(p, p.x_star), p.f_star,
              std::max(p.f_tolerance, value_rounding(p.f_star)));
  const Model model = model_of(p.problem);
  for (int j = 0; j < model.n; ++j) {
    EXPECT_GE(p.x_star[j], model.lb[j]) << "x" << j;
    EXPECT_LE(p.x_star[j], model.ub[j]) << "x" << j;
  }
  for (int i = 0; i < model.m(); ++i) {
    // The n products and sums of a x* round, and x* itself is its exact value
    // rounded once: n + 1 roundings of sum |a_j x*_j|.
    const Vector& a = model.rows[i];
    double size = 0.0;
    for (int j = 0; j < model.n; ++j) size += std::fabs(a[j] * p.x_star[j]);
    EXPECT_NEAR(testing_reduction::dot(a, p.x_star), model.lo[i],
                testing_rounding::roundings(model.n + 1, size))
        << "row " << i;
  }
}

bool inside(const ReducedProblem& p, const Vector& z) {
  for (int k = 0; k < p.dim; ++k) {
    if (z[k] < p.zlb[k] || z[k] > p.zub[k]) return false;
  }
  for (int r = 0; r < p.m; ++r) {
    double az = 0.0;
    for (int k = 0; k < p.dim; ++k) az += p.A[static_cast<std::size_t>(k) * p.m + r] * z[k];
    if (az > p.b[r]) return false;
  }
  return true;
}

// No feasible point near x* in z, at distances from 1e-1 down to 1e-4, has a
// lower value than x* beyond rounding.
TEST_P(HsFixtures, XStarIsALocalMinimumOfTheReducedProblem) {
  const HsProblem& p = GetParam();
  Model model = model_of(p.problem);
  const Reduction red = reduce(model.view());
  ASSERT_EQ(red.status, ReductionStatus::reduced);
  EXPECT_EQ(red.rank, p.rank);
  EXPECT_EQ(static_cast<int>(red.dependent.size()), model.m() - p.rank);

  testing_reduction::expect_round_trip(red, p.x_star, "x*");
  const Buffer<double> centre = map_guess(red.map, p.x_star.data());
  const Buffer<double> back = map_point(red.map, centre.data());

  // Both values are the objective at points the map made; its rounding moves
  // them by far less than value_rounding at these x*.
  const double f_star = p.f(back.data());
  const double rounding = value_rounding(f_star);
  std::mt19937 gen(7);
  std::normal_distribution<double> normal;
  int tried = 0;
  for (int draw = 0; draw < 200; ++draw) {
    Vector u(red.dim());
    double length = 0.0;
    for (double& v : u) {
      v = normal(gen);
      length += v * v;
    }
    for (double t : {1e-1, 1e-2, 1e-3, 1e-4}) {
      Vector z(red.dim());
      for (int k = 0; k < red.dim(); ++k) z[k] = centre[k] + t * u[k] / std::sqrt(length);
      if (!inside(red.problem, z)) continue;
      ++tried;
      const Buffer<double> x = map_point(red.map, z.data());
      EXPECT_GE(p.f(x.data()), f_star - rounding) << "draw " << draw << ", step " << t;
    }
  }
  EXPECT_GT(tried, 100);
}

INSTANTIATE_TEST_SUITE_P(Published, HsFixtures, ::testing::ValuesIn(testing_reduction::hs_problems()),
                         [](const ::testing::TestParamInfo<HsProblem>& info) {
                           return info.param.problem.name;
                         });

}  // namespace
}  // namespace ostrel
