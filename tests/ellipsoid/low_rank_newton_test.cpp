#include "ellipsoid/low_rank_newton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/lapack.h"
#include "tests/support/rounding.h"

namespace ostrel {
namespace {

// M = diag(d) + diag(u) (H .* H) diag(u), H = B B^T, with the first
// `floored` rows' d at the ellipsoid iteration's floor 1e-12 (where the
// Woodbury pass cancels) and the others of the size the iteration meets.
struct System {
  int m, n;
  std::vector<double> B, u, d, M;
  std::vector<double> M_rounding;  // how far each entry of M may be from its exact value
};

System random_system(unsigned seed, int m, int n, int floored) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> weight(0.1, 1.0);
  System s{m,
           n,
           std::vector<double>(static_cast<std::size_t>(m) * n),
           std::vector<double>(m),
           std::vector<double>(m),
           std::vector<double>(static_cast<std::size_t>(m) * m),
           std::vector<double>(static_cast<std::size_t>(m) * m)};
  for (double& e : s.B) e = normal(gen);
  for (int i = 0; i < m; ++i) {
    s.u[i] = weight(gen);
    s.d[i] = i < floored ? 1e-12 : 1e-3 * weight(gen);
  }
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i) {
      double h = 0.0, abs_h = 0.0;
      for (int k = 0; k < n; ++k) {
        h += s.B[i + k * m] * s.B[j + k * m];
        abs_h += std::fabs(s.B[i + k * m] * s.B[j + k * m]);
      }
      const std::size_t ij = i + static_cast<std::size_t>(j) * m;
      s.M[ij] = s.u[i] * s.u[j] * h * h + (i == j ? s.d[i] : 0.0);
      // h's n products and sums, then two of each for u_i u_j h^2 and the sum.
      s.M_rounding[ij] = testing_rounding::roundings(2 * n + 6, s.u[i] * s.u[j] * abs_h * abs_h +
                                                                     (i == j ? s.d[i] : 0.0));
    }
  return s;
}

// M^-1 by LU, and for a solution x of M x = r each |M x - r|_i, formed in
// extended precision, with the rounding of M's own entries beside it.
std::vector<double> inverse(const System& s) {
  std::vector<double> lu = s.M, work(static_cast<std::size_t>(64) * s.m);
  std::vector<int> pivots(s.m);
  EXPECT_EQ(la::getrf(s.m, s.m, lu.data(), s.m, pivots.data()), 0);
  la::getri(s.m, lu.data(), s.m, pivots.data(), work.data(), static_cast<int>(work.size()));
  return lu;
}

std::vector<double> residual_of(const System& s, const double* x, const double* r) {
  std::vector<double> residual(s.m);
  for (int i = 0; i < s.m; ++i) {
    long double sum = -static_cast<long double>(r[i]);
    double entries = 0.0;
    for (int j = 0; j < s.m; ++j) {
      const std::size_t ij = i + static_cast<std::size_t>(j) * s.m;
      sum += static_cast<long double>(s.M[ij]) * x[j];
      entries += s.M_rounding[ij] * std::fabs(x[j]);
    }
    residual[i] = std::fabs(static_cast<double>(sum)) + entries;
  }
  return residual;
}

// |x - want| <= |M^-1| (|M x - r| + |M want - r|), entry by entry, with a
// factor of 2 for the rounding of the computed inverse.
std::vector<double> apart(const System& s, const std::vector<double>& inverse, const double* x,
                          const double* want, const double* r) {
  const std::vector<double> rx = residual_of(s, x, r), rw = residual_of(s, want, r);
  std::vector<double> bound(s.m, 0.0);
  for (int j = 0; j < s.m; ++j)
    for (int i = 0; i < s.m; ++i) {
      bound[i] += 2.0 * std::fabs(inverse[i + static_cast<std::size_t>(j) * s.m]) * (rx[j] + rw[j]);
    }
  return bound;
}

// The solver works on the scaled system (I + W) y = D^-1/2 r with y = D^1/2 x
// and W = D^-1/2 diag(u) (H .* H) diag(u) D^-1/2, and refines y until the
// residual is at the rounding level of the right-hand side or stops falling,
// which leaves it within the rounding of forming (I + W) y in its structure.
// The residual below is formed in extended precision; the bound is
//   16 eps |rhs|_inf + (m + p + 2) eps |(I + |W|) |y||_inf,
// with |W|_ij = u_i u_j (|b_i| . |b_j|)^2 / sqrt(d_i d_j) the sizes of the
// terms that the product sums (p = n(n+1)/2 of them for each pair of rows).
struct ScaledResidual {
  double residual, bound;
};

ScaledResidual scaled_residual(const System& s, const double* x, const double* r) {
  const double eps = std::numeric_limits<double>::epsilon();
  std::vector<long double> y(s.m), rhs(s.m);
  std::vector<double> abs_y(s.m);
  for (int i = 0; i < s.m; ++i) {
    const long double root = std::sqrt(static_cast<long double>(s.d[i]));
    y[i] = root * x[i];
    rhs[i] = r[i] / root;
    abs_y[i] = std::fabs(static_cast<double>(y[i]));
  }
  double residual = 0.0, terms = 0.0, largest_rhs = 0.0;
  for (int i = 0; i < s.m; ++i) {
    long double sum = rhs[i] - y[i];
    double size = abs_y[i];
    for (int j = 0; j < s.m; ++j) {
      long double h = 0.0L;
      double abs_h = 0.0;
      for (int k = 0; k < s.n; ++k) {
        const double bi = s.B[i + static_cast<std::size_t>(k) * s.m];
        const double bj = s.B[j + static_cast<std::size_t>(k) * s.m];
        h += static_cast<long double>(bi) * bj;
        abs_h += std::fabs(bi) * std::fabs(bj);
      }
      const long double scale = static_cast<long double>(s.u[i]) * s.u[j] /
                                std::sqrt(static_cast<long double>(s.d[i]) * s.d[j]);
      sum -= scale * h * h * y[j];
      size += static_cast<double>(scale) * abs_h * abs_h * abs_y[j];
    }
    residual = std::max(residual, std::fabs(static_cast<double>(sum)));
    terms = std::max(terms, size);
    largest_rhs = std::max(largest_rhs, std::fabs(static_cast<double>(rhs[i])));
  }
  const int p = packed_size(s.n);
  return {residual, 16.0 * eps * largest_rhs + (s.m + p + 2) * eps * terms};
}

struct SolveCase {
  const char* name;
  int m, n, floored;
  bool refines_to_rounding;
};

// Against LU of the dense M: the same solution (the two differ by no more
// than |M^-1| maps their residuals to), never further off than the Woodbury pass alone
// (which refinement starts from) beyond the rounding of the product, and
// where the first pass is within a few refinement steps of it, at the
// rounding level of the product. With rows at the floor the first pass misses that level by 1e3 to
// 1e4 times; with 20 of them at n = 10 its error shrinks by less than the
// worthwhile gain per step on some kernels, so that case is held only to
// improving on the first pass.
TEST(LowRankNewton, SolvesAsTheDenseMatrixDoes) {
  const std::vector<SolveCase> cases = {
      {"no row at the floor", 300, 4, 0, true},
      {"a few rows at the floor", 400, 5, 5, true},
      {"almost p rows at the floor", 400, 5, 14, true},
      {"n = 10", 600, 10, 20, false},
  };
  for (const SolveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const System s = random_system(3, c.m, c.n, c.floored);
    std::mt19937 gen(4);
    std::normal_distribution<double> normal;
    std::vector<double> rhs(static_cast<std::size_t>(c.m) * c.n);
    for (double& e : rhs) e = normal(gen);

    const std::vector<double> M_inverse = inverse(s);
    std::vector<double> dense = s.M, expected = rhs;
    std::vector<int> pivots(c.m);
    ASSERT_EQ(la::getrf(c.m, c.m, dense.data(), c.m, pivots.data()), 0);
    la::getrs('N', c.m, c.n, dense.data(), c.m, pivots.data(), expected.data(), c.m);

    // All columns at once, and the first alone (which takes another path).
    const auto solve_all = [&](int refinement_steps) {
      LowRankNewton solver(c.m, c.n, refinement_steps);
      EXPECT_TRUE(solver.factor(s.B.data(), s.u.data(), s.d.data()));
      std::vector<double> solved = rhs;
      solver.solve(c.n, solved.data());
      solved.insert(solved.end(), rhs.begin(), rhs.begin() + c.m);
      solver.solve(1, solved.data() + static_cast<std::size_t>(c.m) * c.n);
      return solved;
    };
    const std::vector<double> solved = solve_all(LowRankNewton::kRefinementSteps);
    const std::vector<double> first = solve_all(0);
    for (int k = 0; k <= c.n; ++k) {
      const std::size_t column = static_cast<std::size_t>(k < c.n ? k : 0) * c.m;
      const std::size_t offset = static_cast<std::size_t>(k) * c.m;
      const double* x = solved.data() + offset;
      const double* want = expected.data() + column;
      const double* r = rhs.data() + column;
      const std::vector<double> bound = apart(s, M_inverse, x, want, r);
      for (int i = 0; i < c.m; ++i) ASSERT_NEAR(x[i], want[i], bound[i]) << "column " << k;
      const ScaledResidual scaled = scaled_residual(s, x, r);
      const ScaledResidual unrefined = scaled_residual(s, first.data() + offset, r);
      // A first pass already at rounding level may be left or moved within it.
      EXPECT_LE(scaled.residual, std::max(unrefined.residual, scaled.bound)) << "column " << k;
      if (c.refines_to_rounding) {
        EXPECT_LE(scaled.residual, scaled.bound) << "column " << k;
      }
    }
  }
}

}  // namespace
}  // namespace ostrel
