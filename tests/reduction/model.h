#pragma once
// A linear model written row by row for the tests, and the checks that any
// reduction of it must pass whatever basis the factorization picked.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/lapack.h"
#include "reduction/mapping.h"
#include "reduction/reduction.h"
#include "tests/support/rounding.h"

namespace ostrel::testing_reduction {

constexpr double kInf = HUGE_VAL;
using Vector = std::vector<double>;

struct Model {
  int n = 0;
  Vector lb, ub;
  std::vector<Vector> rows;  // n coefficients each
  Vector lo, hi;
  Vector A;  // column by column, made by view()

  explicit Model(int variables) : n(variables), lb(variables, -kInf), ub(variables, kInf) {}
  Model& row(const Vector& a, double lower, double upper) {
    rows.push_back(a);
    lo.push_back(lower);
    hi.push_back(upper);
    return *this;
  }
  Model& equal(const Vector& a, double c) { return row(a, c, c); }
  Model& bound(int j, double lower, double upper) {
    lb[j] = lower;
    ub[j] = upper;
    return *this;
  }
  int m() const { return static_cast<int>(rows.size()); }
  LinearModel view() {
    A.assign(rows.size() * n, 0.0);
    for (int i = 0; i < m(); ++i) {
      for (int j = 0; j < n; ++j) A[static_cast<std::size_t>(j) * m() + i] = rows[i][j];
    }
    return {n, lb.data(), ub.data(), m(), A.data(), lo.data(), hi.data()};
  }
};

inline double dot(const Vector& a, const Vector& b) {
  double s = 0.0;
  for (std::size_t j = 0; j < a.size(); ++j) s += a[j] * b[j];
  return s;
}

// A result of the factorization of the equalities over c coupled variables,
// or of products with its factors, of magnitude `size`: within 4 c roundings
// of it for well-conditioned rows. The factors are orthonormal and keep the
// rows to about c roundings, and each product with them sums c terms no larger
// than `size` (|Z| <= 1 entrywise).
inline double factor_rounding(std::size_t c, double size) {
  return testing_rounding::roundings(4.0 * static_cast<double>(std::max<std::size_t>(c, 1)), size);
}

// Column k of the n x dim basis.
inline Vector column(const Buffer<double>& Z, int n, int k) {
  return Vector(Z.begin() + static_cast<std::ptrdiff_t>(k) * n,
                Z.begin() + static_cast<std::ptrdiff_t>(k + 1) * n);
}

// x = x_p + Z z without the clamp: the point the reduced rows speak about.
inline Vector unclamped(const Reduction& red, const Vector& z) {
  const Buffer<double> Z = null_space_basis(red.map);
  Vector x(red.map.xp.begin(), red.map.xp.end());
  for (int k = 0; k < red.dim(); ++k) {
    for (int j = 0; j < red.n(); ++j) x[j] += Z[static_cast<std::size_t>(k) * red.n() + j] * z[k];
  }
  return x;
}

// Z^T Z = I and every equality row of the model (fixed variables included)
// orthogonal to every column of Z, to the factorization's rounding (the dot
// products here sum n terms more).
inline void expect_orthonormal_null_space(const Reduction& red, const Model& model) {
  const Buffer<double> Z = null_space_basis(red.map);
  const std::size_t terms = red.map.coupled.size() + static_cast<std::size_t>(model.n);
  for (int k = 0; k < red.dim(); ++k) {
    const Vector zk = column(Z, model.n, k);
    for (int l = 0; l < red.dim(); ++l) {
      EXPECT_NEAR(dot(zk, column(Z, model.n, l)), k == l ? 1.0 : 0.0, factor_rounding(terms, 1.0))
          << k << "," << l;
    }
    for (int i = 0; i < model.m(); ++i) {
      if (!is_equality_row(model.lo[i], model.hi[i])) continue;
      double coefficients = 0.0;
      for (double a : model.rows[i]) coefficients += std::fabs(a);
      EXPECT_NEAR(dot(model.rows[i], zk), 0.0, factor_rounding(terms, coefficients))
          << "row " << i << ", column " << k;
    }
    for (int j = 0; j < model.n; ++j) {
      if (is_fixed_variable(model.lb[j], model.ub[j])) {
        EXPECT_EQ(zk[j], 0.0) << "variable " << j;
      }
    }
  }
}

// Under the solved rule each column k of Z is 1 at x[carried[k]] and 0 at
// every other carried and every fixed variable, and every equality row of the
// model is orthogonal to it to the LU solve's rounding of the terms it sums.
inline void expect_solved_null_space(const Reduction& red, const Model& model) {
  const Buffer<double> Z = null_space_basis(red.map);
  const AffineMap& map = red.map;
  ASSERT_TRUE(map.coupled.empty());
  ASSERT_EQ(static_cast<int>(map.carried.size()), red.dim());
  for (int k = 0; k < red.dim(); ++k) {
    const Vector zk = column(Z, model.n, k);
    for (int t = 0; t < red.dim(); ++t) EXPECT_EQ(zk[map.carried[t]], t == k ? 1.0 : 0.0);
    for (int j : map.fixed) EXPECT_EQ(zk[j], 0.0) << "variable " << j;
    for (int i = 0; i < model.m(); ++i) {
      if (!is_equality_row(model.lo[i], model.hi[i])) continue;
      double terms = 0.0;
      for (int j = 0; j < model.n; ++j) terms += std::fabs(model.rows[i][j] * zk[j]);
      EXPECT_NEAR(dot(model.rows[i], zk), 0.0, factor_rounding(2 * map.solved.size() + 2, terms))
          << "row " << i << ", column " << k;
    }
  }
}

// The slack of the side of the model that a reduced row comes from, at x.
inline double model_slack(const Model& model, const RowRef& ref, const Vector& x) {
  using O = RowRef::Origin;
  using S = RowRef::Side;
  if (ref.origin == O::variable) {
    return ref.side == S::lower ? x[ref.index] - model.lb[ref.index]
                                : model.ub[ref.index] - x[ref.index];
  }
  const double ax = dot(model.rows[ref.index], x);
  return ref.side == S::lower ? ax - model.lo[ref.index] : model.hi[ref.index] - ax;
}

// Each reduced row, of unit norm, measures at z the slack of its side of the
// model at x_p + Z z, divided by the norm of that side's coefficients in z;
// both to the factorization's rounding of the magnitudes that they sum.
inline void expect_rows_mean_the_model(const Reduction& red, const Model& model, const Vector& z) {
  const ReducedProblem& p = red.problem;
  const Buffer<double> Z = null_space_basis(red.map);
  const Vector x = unclamped(red, z);
  const std::size_t terms = red.map.coupled.size() + static_cast<std::size_t>(model.n + p.dim);
  for (int r = 0; r < p.m; ++r) {
    const RowRef& ref = p.origin[r];
    Vector a(model.n, 0.0);
    double side = 0.0;
    if (ref.origin == RowRef::Origin::variable) {
      a[ref.index] = 1.0;
      side = ref.side == RowRef::Side::lower ? model.lb[ref.index] : model.ub[ref.index];
    } else {
      a = model.rows[ref.index];
      side = ref.side == RowRef::Side::lower ? model.lo[ref.index] : model.hi[ref.index];
    }
    double length = 0.0, az = 0.0, unit = 0.0, reduced_size = std::fabs(p.b[r]), model_size = std::fabs(side);
    for (int k = 0; k < p.dim; ++k) {
      const double ark = p.A[static_cast<std::size_t>(k) * p.m + r];
      length += std::pow(dot(a, column(Z, model.n, k)), 2);
      unit += ark * ark;
      az += ark * z[k];
      reduced_size += std::fabs(ark * z[k]);
    }
    for (int j = 0; j < model.n; ++j) model_size += std::fabs(a[j] * x[j]);
    EXPECT_NEAR(unit, 1.0, factor_rounding(terms, 1.0)) << "row " << r;
    EXPECT_NEAR(p.b[r] - az, model_slack(model, ref, x) / std::sqrt(length),
                factor_rounding(terms, reduced_size + model_size / std::sqrt(length)))
        << "row " << r;
  }
}

// How far the map's x_p + Z z may lie from its exact value at an x it made:
// the factorization's rounding of the largest coupled coordinate of x or x_p.
// Carried and fixed variables go through no arithmetic.
inline double map_rounding(const AffineMap& map, const Vector& x) {
  double coupled_size = 0.0;
  for (int j : map.coupled) {
    coupled_size = std::max({coupled_size, std::fabs(x[j]), std::fabs(map.xp[j])});
  }
  return factor_rounding(map.coupled.size(), coupled_size);
}

// What a basic variable of the solved rule sums at z: |x_p| + |T| |z| over its
// row, and how many terms.
inline double solved_size(const AffineMap& map, int i, const Buffer<double>& z, int& terms) {
  const SparseRows& rows = map.solved_rows;
  double size = std::fabs(map.xp[static_cast<std::size_t>(map.solved[i])]);
  terms = 1 + rows.start[i + 1] - rows.start[i];
  for (int e = rows.start[i]; e < rows.start[i + 1]; ++e) {
    size += std::fabs(rows.value[e] * z[rows.column[e]]);
  }
  return size;
}

// How far a row's a x may lie from its side at a point x the map made from a
// point that kept the row: the map's error through the row's coefficients,
// the row's n products and sums, and the side formed alike (n roundings of
// sum |a_j x_j| each). A basic variable of the solved rule carries the LU
// solve's backward error (a few roundings of every term it sums, for each of
// the basic variables of its block) besides its own sum.
inline double row_rounding(const AffineMap& map, const Vector& a, const Vector& x) {
  double coefficients = 0.0, size = 0.0, solved = 0.0;
  for (int j : map.coupled) coefficients += std::fabs(a[j]);
  for (std::size_t j = 0; j < a.size(); ++j) size += std::fabs(a[j] * x[j]);
  const Buffer<double> z = map_guess(map, x.data());
  int most_terms = 0;
  for (int i = 0; i < static_cast<int>(map.solved.size()); ++i) {
    int terms = 0;
    solved += std::fabs(a[map.solved[i]]) * solved_size(map, i, z, terms);
    most_terms = std::max(most_terms, terms);
  }
  const std::size_t lu_terms = map.solved.size() + static_cast<std::size_t>(most_terms);
  return coefficients * map_rounding(map, x) + factor_rounding(lu_terms, solved) +
         testing_rounding::roundings(2.0 * static_cast<double>(a.size()), size);
}

// An upper bound on |A^+|_2 for the independent equality rows A as the
// reduction scaled them, over the free variables: |R^-1|_F for A^T = Q R.
// A point off those rows by r lies |A^+ r| from their nearest point.
inline double row_space_gain(const Reduction& red) {
  const EqualityRows& eq = red.equalities;
  const AffineMap& map = red.map;
  std::vector<bool> dropped(static_cast<std::size_t>(eq.p), false);
  for (const RowRef& ref : red.dependent) {
    for (int k = 0; k < eq.p; ++k) {
      if (ref.origin == RowRef::Origin::constraint && eq.row[k] == ref.index) dropped[k] = true;
    }
  }
  std::vector<int> free;  // the coupled variables, and under the solved rule the carried ones too
  for (int j = 0; j < red.n(); ++j) {
    if (!is_fixed_variable(map.lb[j], map.ub[j])) free.push_back(j);
  }
  const int c = static_cast<int>(free.size());
  Vector M;  // c x rank, column by column
  for (int k = 0; k < eq.p; ++k) {
    if (dropped[k]) continue;
    for (int j : free) M.push_back(eq.a[static_cast<std::size_t>(j) * eq.p + k]);
  }
  const int rank = c == 0 ? 0 : static_cast<int>(M.size()) / c;
  if (rank == 0) return 0.0;
  Vector tau(rank), work(static_cast<std::size_t>(64) * (c + rank));
  la::geqrf(c, rank, M.data(), c, tau.data(), work.data(), static_cast<int>(work.size()));
  double frobenius = 0.0;
  for (int i = 0; i < rank; ++i) {
    Vector e(rank, 0.0);
    e[i] = 1.0;
    la::trsv('U', 'N', 'N', rank, M.data(), c, e.data());
    frobenius += dot(e, e);
  }
  return std::sqrt(frobenius);
}

// Under the solved rule: |B^-1|_F for B the independent rows over the basic
// columns. A point off those rows by r moves |B^-1 r| in its basic variables
// when they are solved for again.
inline double basic_block_gain(const Reduction& red) {
  const EqualityRows& eq = red.equalities;
  const AffineMap& map = red.map;
  const int r = static_cast<int>(map.solved.size());
  if (r == 0) return 0.0;
  Vector B;  // r x r, column by column
  for (int j : map.solved) {
    for (int k = 0; k < eq.p; ++k) {
      const bool dropped = std::any_of(red.dependent.begin(), red.dependent.end(),
                                       [&](const RowRef& ref) { return ref.index == eq.row[k]; });
      if (!dropped) B.push_back(eq.a[static_cast<std::size_t>(j) * eq.p + k]);
    }
  }
  std::vector<int> pivots(r);
  if (la::getrf(r, r, B.data(), r, pivots.data()) != 0) return HUGE_VAL;
  Vector work(static_cast<std::size_t>(64) * r);
  la::getri(r, B.data(), r, pivots.data(), work.data(), static_cast<int>(work.size()));
  return std::sqrt(dot(B, B));
}

// How far x is from the nearest point that keeps the independent equality
// rows: |A^+ r| for its residual r (|B^-1 r| under the solved rule), formed
// in extended precision, with a factor of 2 for the rounding of the bound
// itself.
inline double distance_from_the_equalities(const Reduction& red, const Vector& x) {
  const EqualityRows& eq = red.equalities;
  long double squares = 0.0L;
  for (int k = 0; k < eq.p; ++k) {
    long double r = -static_cast<long double>(eq.target[k]);
    for (int j = 0; j < red.n(); ++j) {
      r += static_cast<long double>(eq.a[static_cast<std::size_t>(j) * eq.p + k]) * x[j];
    }
    squares += r * r;
  }
  const double gain = red.map.solved.empty() ? row_space_gain(red) : basic_block_gain(red);
  return 2.0 * gain * static_cast<double>(std::sqrt(squares));
}

// x back from z = Z^T (x - x_p), for an x that keeps the equalities to
// rounding: the coupled coordinates to the map's rounding (z itself sums as
// x_p + Z z does) beyond x's distance from the equalities, which the round
// trip removes; the carried and fixed ones exact.
inline void expect_round_trip(const Reduction& red, const Vector& x, const std::string& where) {
  const AffineMap& map = red.map;
  const Buffer<double> back = map_point(map, map_guess(map, x.data()).data());
  const double bound = map_rounding(map, x) + distance_from_the_equalities(red, x);
  for (int j : map.coupled) EXPECT_NEAR(back[j], x[j], bound) << where << ", x" << j;
  const Buffer<double> z = map_guess(map, x.data());
  for (int i = 0; i < static_cast<int>(map.solved.size()); ++i) {
    int terms = 0;
    const double size = solved_size(map, i, z, terms);
    EXPECT_NEAR(back[map.solved[i]], x[map.solved[i]],
                factor_rounding(map.solved.size() + terms, size) + bound)
        << where << ", x" << map.solved[i];
  }
  for (int j : map.carried) EXPECT_EQ(back[j], x[j]) << where << ", x" << j;
  for (int j : map.fixed) EXPECT_EQ(back[j], x[j]) << where << ", x" << j;
}

}  // namespace ostrel::testing_reduction
