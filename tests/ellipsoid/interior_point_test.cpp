#include "ellipsoid/interior_point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/lapack.h"
#include "tests/support/random_polytope.h"
#include "tests/support/rounding.h"

namespace ostrel {
namespace {

using testing_polytopes::random_polytope;
using testing_polytopes::slacks;

double level(int m, int n, const std::vector<double>& A, const std::vector<double>& b,
             const std::vector<double>& x) {
  const std::vector<double> s = slacks(m, n, A.data(), b.data(), x.data());
  return *std::min_element(s.begin(), s.end());
}

// How far a computed slack b_i - a_i x may lie from its value: the n
// products, the n sums and the difference round, each at most the size of
// |b_i| + sum_j |a_ij x_j|.
double slack_rounding(int m, int n, const std::vector<double>& A, const std::vector<double>& b,
                      const std::vector<double>& x) {
  double size = 0.0;
  for (int i = 0; i < m; ++i) {
    double row = std::fabs(b[i]);
    for (int j = 0; j < n; ++j) row += std::fabs(A[i + static_cast<std::size_t>(j) * m] * x[j]);
    size = std::max(size, row);
  }
  return testing_rounding::roundings(2 * n + 1, size);
}

// The diagonal K carries in the method, which the equations hold up to.
constexpr double kRegularization = 1e-14;

double norm_1(int n, const std::vector<double>& M) {
  double norm = 0.0;
  for (int j = 0; j < n; ++j) {
    double column = 0.0;
    for (int i = 0; i < n; ++i) column += std::fabs(M[i + static_cast<std::size_t>(j) * n]);
    norm = std::max(norm, column);
  }
  return norm;
}

// The search stops when its residuals fall below tol; on the unit box the
// centre and the level are then within 100 tol of their values.
constexpr double kTol = 1e-8;

TEST(FindInteriorPoint, UnitBoxGivesItsCentre) {
  const int n = 3;
  testing_polytopes::Polytope box;
  box.n = n;
  box.lb.assign(n, 0.0);
  box.ub.assign(n, 1.0);
  const std::vector<double> A = box.stacked_matrix(), b = box.stacked_rhs();
  std::vector<double> x(n, 7.0);
  EXPECT_EQ(find_interior_point(2 * n, n, A.data(), b.data(), 80, kTol, x.data()), 0);
  for (double xj : x) EXPECT_NEAR(xj, 0.5, 100 * kTol);
  EXPECT_NEAR(level(2 * n, n, A, b, x), 0.5, 100 * kTol);
}

struct EndCase {
  const char* name;
  int n;
  std::vector<double> A, b;  // A column by column
  int status;
  bool level_known;
  double level;
  // The program has level 0 and the deepest points are found only to
  // rounding: the search may end on a singular K (status 2) or pass the
  // residual test (status 0) at a level of no depth beyond that rounding;
  // which one depends on the kernels' summation order.
  bool either_end_without_depth = false;
};

// Unbounded sets and cones have points of any depth; an empty and a flat
// polytope pass the residual test with a level at or below zero, unless the
// flat one breaks the Newton system.
TEST(FindInteriorPoint, EndsAsTheLevelProgramDictates) {
  const std::vector<EndCase> cases = {
      {"unbounded", 2, {1, 0, 1, 0, 1, 1}, {1, 1, 3}, 1, false, 0.0},
      {"cone", 2, {-1, 0, 0, -1}, {0, 0}, 1, false, 0.0},
      {"empty", 2, {1, -1, 0, 0, 0, 0, 1, -1}, {1, 0, -1, 0}, 0, true, -0.5},
      {"flat", 2, {1, -1, 0, 0, 0, 0, 1, -1}, {1, 0, 0, 0}, 0, true, 0.0},
      // 1 <= x_0 + x_1 <= 1.5 in [0, 2]^2: the deepest points form a segment,
      // and K turns singular once the level is reached.
      {"thin range row in a box",
       2,
       {-1, 1, 1, -1, 0, 0, -1, 1, 0, 0, 1, -1},
       {-1, 1.5, 2, 0, 2, 0},
       0,
       true,
       0.25},
      // x_0 + x_1 = 1 in [-1000, 1000]^2: across the line the weights of the
      // far bound rows are lost to rounding, and K turns singular or the
      // residual test passes first.
      {"equality in a wide box",
       2,
       {1, -1, 1, -1, 0, 0, 1, -1, 0, 0, 1, -1},
       {1, -1, 1000, 1000, 1000, 1000},
       2,
       false,
       0.0,
       true},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int m = static_cast<int>(c.b.size());
    std::vector<double> x(c.n);
    const int status = find_interior_point(m, c.n, c.A.data(), c.b.data(), 80, kTol, x.data());
    if (c.either_end_without_depth) {
      EXPECT_TRUE(status == 0 || status == 2) << status;
      EXPECT_LE(level(m, c.n, c.A, c.b, x), slack_rounding(m, c.n, c.A, c.b, x));
      continue;
    }
    EXPECT_EQ(status, c.status);
    if (c.level_known) {
      EXPECT_NEAR(level(m, c.n, c.A, c.b, x), c.level, 100 * kTol);
    }
  }
}

TEST(FindInteriorPoint, NoIterationBelowALimitOfOne) {
  const std::vector<double> A = {1, 0, 0, 1};
  struct Case {
    int limit;
    std::vector<double> b;
    int status;  // the start level min(b) - 1 decides
  };
  for (const Case& c : std::vector<Case>{{0, {3, 2}, 0}, {-4, {3, 2}, 0}, {0, {1, 5}, 2}}) {
    std::vector<double> x = {7, 7};
    EXPECT_EQ(find_interior_point(2, 2, A.data(), c.b.data(), c.limit, 1e-8, x.data()), c.status);
    EXPECT_EQ(x, (std::vector<double>{0, 0}));
  }
}

// The step must satisfy the Newton equations it eliminates.
TEST(InteriorNewtonStep, SolvesTheNewtonEquations) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0), positive(0.2, 2.0);
  const int m = 9, n = 4, n1 = n + 1;
  std::vector<double> A(m * n), s(m), y(m), r_p(m), r_c(m), r_x(n);
  for (double& e : A) e = unit(gen);
  for (int i = 0; i < m; ++i) {
    s[i] = positive(gen);
    y[i] = positive(gen);
    r_p[i] = unit(gen);
    r_c[i] = unit(gen);
  }
  for (double& e : r_x) e = unit(gen);
  const double r_t = 0.3;

  // K = [A e]^T diag(y./s) [A e] + 1e-14 I
  std::vector<double> K(n1 * n1, 0.0);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < n1; ++k)
      for (int l = 0; l < n1; ++l) {
        const double ak = k < n ? A[i + k * m] : 1.0, al = l < n ? A[i + l * m] : 1.0;
        K[k + l * n1] += ak * (y[i] / s[i]) * al;
      }
  for (int k = 0; k < n1; ++k) K[k + k * n1] += kRegularization;
  std::vector<int> pivots(n1);
  const std::vector<double> unfactored = K;
  ASSERT_EQ(la::getrf(n1, n1, K.data(), n1, pivots.data()), 0);
  std::vector<double> inverse = K, work(static_cast<std::size_t>(64) * n1);
  la::getri(n1, inverse.data(), n1, pivots.data(), work.data(), static_cast<int>(work.size()));
  const double condition = norm_1(n1, unfactored) * norm_1(n1, inverse);

  std::vector<double> dx(n), ds(m), dy(m);
  double dt = 0.0;
  interior_newton_step(m, n, A.data(), K.data(), pivots.data(), s.data(), y.data(), r_p.data(),
                       r_x.data(), r_t, r_c.data(), dx.data(), ds.data(), &dt, dy.data());
  // Each equation holds to the condition of K times the roundings of the
  // magnitudes it sums (the solve's and the check's, m + n + 1 terms at most,
  // 4 roundings each), and the last two besides to the regularization times
  // the step it adds.
  const auto rounding = [&](double size) {
    return condition * testing_rounding::roundings(4 * (m + n1), size);
  };
  double sum_dy = 0.0, sum_size = std::fabs(r_t), step = std::fabs(dt);
  for (int j = 0; j < n; ++j) step = std::max(step, std::fabs(dx[j]));
  for (int i = 0; i < m; ++i) {
    double a_dx = 0.0, size = std::fabs(dt) + std::fabs(ds[i]) + std::fabs(r_p[i]);
    for (int j = 0; j < n; ++j) {
      a_dx += A[i + j * m] * dx[j];
      size += std::fabs(A[i + j * m] * dx[j]);
    }
    EXPECT_NEAR(a_dx + dt + ds[i], r_p[i], rounding(size));
    EXPECT_NEAR(y[i] * ds[i] + s[i] * dy[i], r_c[i],
                rounding(std::fabs(y[i] * ds[i]) + std::fabs(s[i] * dy[i]) + std::fabs(r_c[i])));
    sum_dy += dy[i];
    sum_size += std::fabs(dy[i]);
  }
  EXPECT_NEAR(sum_dy, r_t, rounding(sum_size) + kRegularization * step);
  for (int j = 0; j < n; ++j) {
    double at_dy = 0.0, size = std::fabs(r_x[j]);
    for (int i = 0; i < m; ++i) {
      at_dy += A[i + j * m] * dy[i];
      size += std::fabs(A[i + j * m] * dy[i]);
    }
    EXPECT_NEAR(at_dy, r_x[j], rounding(size) + kRegularization * step);
  }
}

TEST(FindInteriorPoint, RandomPolytopesGiveStrictlyInteriorPoints) {
  std::mt19937 gen(2024);
  for (int trial = 0; trial < 40; ++trial) {
    const int n = 2 + trial % 19;
    const int cuts = 1 + static_cast<int>(gen() % (3 * n));
    const auto p = random_polytope(gen, n, cuts);
    const std::vector<double> G = p.stacked_matrix(), h = p.stacked_rhs();
    std::vector<double> x(n);
    SCOPED_TRACE(trial);
    ASSERT_EQ(find_interior_point(p.rows(), n, G.data(), h.data(), 80, 1e-8, x.data()), 0);
    EXPECT_GT(level(p.rows(), n, G, h, x), 0.0);
  }
}

}  // namespace
}  // namespace ostrel
