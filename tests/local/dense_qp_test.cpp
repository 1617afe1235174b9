// The dense quadratic programme on small cases whose answers are known in
// closed form: the unconstrained minimiser, an active inequality, an equality
// with an inactive inequality, a constraint dropped on the way, a redundant
// one, and programmes with no feasible point.
#include "local/dense_qp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ostrel {
namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

struct Case {
  const char* what;
  int n;
  std::vector<double> hessian, gradient;
  int equalities;
  std::vector<double> normals, sides;
  QpStatus status;
  std::vector<double> d, multiplier;
};

// The answers below are exact rationals of size about 1; the solver forms
// them through a Cholesky factor and a few projections, whose rounding grows
// with the Hessian's largest entry (100 at most in the table).
constexpr double kTolerance = 64 * 100 * kEps;

std::vector<Case> cases() {
  const std::vector<double> identity = {1, 0, 0, 1};
  return {
      // min 1/2 |d|^2 - d0 - 2 d1: d = (1, 2).
      {"unconstrained", 2, identity, {-1, -2}, 0, {}, {}, QpStatus::solved, {1, 2}, {}},
      // ... with d0 + d1 <= 1 (-d0 - d1 >= -1): d = (0, 1), multiplier 1.
      {"one active inequality", 2, identity, {-1, -2}, 0, {-1, -1}, {-1}, QpStatus::solved,
       {0, 1}, {1}},
      // ... with d0 = 2 and d1 >= 0 (inactive): d = (2, 2), the equality's
      // multiplier g0 + d0 = 1.
      {"an equality, an inactive inequality", 2, identity, {-1, -2}, 1, {1, 0, 0, 1}, {2, 0},
       QpStatus::solved, {2, 2}, {1, 0}},
      // min 1/2 |d|^2 + d0 + d1 with d0 >= 1 and d0 + d1 >= 2: both hold
      // with equality at d = (1, 1), where d0 + 1 = u0 + u1 and d1 + 1 = u1
      // give u1 = 2 and u0 = 0.
      {"two active where one has a zero multiplier", 2, identity, {1, 1}, 0, {1, 0, 1, 1}, {1, 2},
       QpStatus::solved, {1, 1}, {0, 2}},
      // min 1/2 |d|^2 with d0 >= 1 and 2 d0 >= 2, the same side twice: d =
      // (1, 0) with the multiplier shared between them, 1 in all.
      {"a redundant inequality", 2, identity, {0, 0}, 0, {1, 0, 2, 0}, {1, 2}, QpStatus::solved,
       {1, 0}, {}},
      // min 1/2 (d0^2 + 100 d1^2) with d0 >= 1 and d0 + d1 >= 1.2: the first,
      // the more violated at 0, enters first; with the second its multiplier
      // would be -19, so it leaves, and at the answer only the second holds:
      // d0 = 100 d1, d = (120, 1.2) / 101.
      {"a constraint that enters and leaves", 2, {1, 0, 0, 100}, {0, 0}, 0, {1, 0, 1, 1}, {1, 1.2},
       QpStatus::solved, {120.0 / 101.0, 1.2 / 101.0}, {0, 120.0 / 101.0}},
      // min 1/2 |d|^2 - 2 d0 with d0 = 1, which the unconstrained minimiser
      // d0 = 2 passes: the multiplier is g0 + d0 = -1.
      {"an equality entered from above", 2, identity, {-2, 0}, 1, {1, 0}, {1}, QpStatus::solved,
       {1, 0}, {-1}},
      // min 1/2 (2 d0^2 + d1^2) - 2 d0 with d0 + d1 = 3: d = (5/3, 4/3),
      // multiplier 4/3.
      {"a weighted equality", 2, {2, 0, 0, 1}, {-2, 0}, 1, {1, 1}, {3}, QpStatus::solved,
       {5.0 / 3.0, 4.0 / 3.0}, {4.0 / 3.0}},
      {"d0 >= 1 and -d0 >= 0", 2, identity, {0, 0}, 0, {1, 0, -1, 0}, {1, 0}, QpStatus::infeasible,
       {}, {}},
      {"d0 = 1 and d0 = 2", 2, identity, {0, 0}, 2, {1, 0, 1, 0}, {1, 2}, QpStatus::infeasible, {}, {}},
      {"a Hessian that is not positive definite", 2, {1, 0, 0, -1}, {0, 0}, 0, {}, {},
       QpStatus::singular, {}, {}},
  };
}

TEST(DenseQp, SolvesEachCaseOrSaysWhyNot) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const int m = static_cast<int>(c.sides.size());
    const QuadraticProgramme qp{c.n, c.hessian.data(), c.gradient.data(), m, c.equalities,
                                c.normals.data(), c.sides.data()};
    const QpSolution got = solve_dense_qp(qp);
    ASSERT_EQ(got.status, c.status);
    if (c.status != QpStatus::solved) continue;
    ASSERT_EQ(got.d.size(), c.d.size());
    for (int j = 0; j < c.n; ++j) EXPECT_NEAR(got.d[j], c.d[j], kTolerance) << j;
    ASSERT_EQ(got.multiplier.size(), static_cast<std::size_t>(m));
    for (std::size_t i = 0; i < c.multiplier.size(); ++i) {
      EXPECT_NEAR(got.multiplier[i], c.multiplier[i], kTolerance) << i;
    }
    // Every constraint holds, every inequality's multiplier is nonnegative,
    // and g + B d = sum_i u_i a_i.
    for (int i = 0; i < m; ++i) {
      double ad = 0.0;
      for (int j = 0; j < c.n; ++j) ad += c.normals[i * c.n + j] * got.d[j];
      if (i < c.equalities) {
        EXPECT_NEAR(ad, c.sides[i], kTolerance) << i;
      } else {
        EXPECT_GE(ad, c.sides[i] - kTolerance) << i;
        EXPECT_GE(got.multiplier[i], 0.0) << i;
      }
    }
    for (int j = 0; j < c.n; ++j) {
      double stationary = c.gradient[j];
      for (int k = 0; k < c.n; ++k) stationary += c.hessian[j * c.n + k] * got.d[k];
      for (int i = 0; i < m; ++i) stationary -= got.multiplier[i] * c.normals[i * c.n + j];
      EXPECT_NEAR(stationary, 0.0, kTolerance) << j;
    }
  }
}

// The factor of a symmetric positive definite matrix and the solve through
// it: A = [[4, 2], [2, 3]] has L = [[2, 0], [1, sqrt 2]], and A x = (2, 1)
// gives x = (1/2, 0).
TEST(Cholesky, FactorsAndSolvesOrRefusesAnIndefiniteMatrix) {
  const double a[4] = {4, 2, 2, 3};
  double l[4] = {7, 7, 7, 7};
  ASSERT_TRUE(cholesky(2, a, l));
  EXPECT_EQ(l[0], 2.0);
  EXPECT_EQ(l[1], 0.0);
  EXPECT_EQ(l[2], 1.0);
  EXPECT_NEAR(l[3], std::sqrt(2.0), 2 * kEps);
  const double b[2] = {2, 1};
  double x[2] = {0, 0};
  cholesky_solve(2, l, b, x);
  EXPECT_NEAR(x[0], 0.5, 8 * kEps);
  EXPECT_NEAR(x[1], 0.0, 8 * kEps);
  const double indefinite[4] = {1, 2, 2, 1};
  EXPECT_FALSE(cholesky(2, indefinite, l));
}

}  // namespace
}  // namespace ostrel
