// A clearance follows a point through its moves: no slack the feasibility
// test forms after a move may fall below it.
#include "core/row_clearance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/lapack.h"

namespace ostrel {
namespace {

using Vec = std::vector<double>;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

double log_uniform(std::mt19937& gen, double lo, double hi) {
  return std::pow(10.0, std::uniform_real_distribution<double>(lo, hi)(gen));
}

double lowest_formed_slack(const Constraints& c, const double* x) {
  Vec slacks(static_cast<std::size_t>(c.m));
  c.slacks(x, slacks.data());
  return *std::min_element(slacks.begin(), slacks.end());
}

// Moves along a row's normal, where |a . s| = |a|_2 |s|_2 and the bound is
// tight, onto the row or a hair short of it or past it: the lowest slack
// formed after the move never falls below the clearance given for it, and
// a move the clearance passes is one the exact test passes.
TEST(RowClearance, NoSlackFormedAfterAMoveFallsBelowIt) {
  std::mt19937 gen(2024);
  std::normal_distribution<double> normal;
  const double hairs[] = {0.0, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-10, 1e-6, 1e-2};
  long given = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int n = 1 + static_cast<int>(gen() % 30), m = 1 + static_cast<int>(gen() % 5);
    Vec A(static_cast<std::size_t>(n) * m), b(static_cast<std::size_t>(m)), x(n), after(n);
    const Vec lb(n, -kInf), ub(n, kInf);
    const double scale = log_uniform(gen, -4, 4);
    for (double& a : A) a = log_uniform(gen, -2, 2) * normal(gen);
    for (double& v : x) v = scale * normal(gen);
    const Constraints c{n, lb.data(), ub.data(), m, A.data(), b.data()};
    // Row 0 ends up at a hair from the point after the move, the others anywhere above it.
    const double step = scale * log_uniform(gen, -8, 0);
    double norm = 0.0, at_after = 0.0, size = 0.0;
    for (int j = 0; j < n; ++j) {
      norm += A[static_cast<std::size_t>(j) * m] * A[static_cast<std::size_t>(j) * m];
    }
    norm = std::sqrt(norm);
    for (int j = 0; j < n; ++j) {
      after[j] = x[j] + step * A[static_cast<std::size_t>(j) * m] / norm;
      at_after += A[static_cast<std::size_t>(j) * m] * after[j];
      size += std::fabs(A[static_cast<std::size_t>(j) * m] * after[j]);
    }
    const double hair = hairs[gen() % std::size(hairs)] * size;
    b[0] = at_after + (gen() % 2 ? hair : -hair);
    for (int k = 1; k < m; ++k) {
      double row = 0.0;
      for (int j = 0; j < n; ++j) row += A[static_cast<std::size_t>(j) * m + k] * x[j];
      b[k] = row + step * log_uniform(gen, -1, 3);
    }
    const double before = lowest_formed_slack(c, x.data());
    const double clearance =
        clearance_after_move(c, row_extent(c), before, move_between(n, x.data(), after.data()));
    if (!(clearance > 0.0)) continue;
    ++given;
    const double formed = lowest_formed_slack(c, after.data());
    ASSERT_GE(formed, clearance) << "trial " << trial;
  }
  EXPECT_GT(given, 1000);  // not idle: rows a little way off leave it room
}

Vec rates_of(const Constraints& c, const Vec& d) {
  Vec rates(static_cast<std::size_t>(c.m));
  la::gemv('N', c.m, c.n, 1.0, c.A, c.m, d.data(), 0.0, rates.data());
  return rates;
}

// Floors formed at x0 and carried along a step d0 to x1 = x0 + d0, with rows
// a hair from x1 and from x1 + d1: the clearance they give at x1 never
// exceeds the lowest slack formed there, and where they say no row stops d1,
// the ratios formed at x1 say so too.
TEST(RowFloors, CarriedAlongAStepTheyStayBelowTheSlacksFormed) {
  std::mt19937 gen(77);
  std::normal_distribution<double> normal;
  const double hairs[] = {0.0, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-10, 1e-6, 1e-2};
  long cleared = 0, whole = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int n = 1 + static_cast<int>(gen() % 30), m = 2 + static_cast<int>(gen() % 4);
    Vec A(static_cast<std::size_t>(n) * m), b(static_cast<std::size_t>(m)), x0(n), x1(n), d0(n),
        d1(n);
    const Vec lb(n, -kInf), ub(n, kInf);
    const double scale = log_uniform(gen, -4, 4);
    for (double& a : A) a = log_uniform(gen, -2, 2) * normal(gen);
    for (double& v : x0) v = scale * normal(gen);
    const double size0 = scale * log_uniform(gen, -8, 0), size1 = scale * log_uniform(gen, -8, 0);
    for (double& v : d0) v = size0 * normal(gen);
    for (double& v : d1) v = size1 * normal(gen);
    for (int j = 0; j < n; ++j) x1[j] = x0[j] + 1.0 * d0[j];
    const auto row_at = [&](int k, const Vec& x, double& size) {
      double sum = 0.0;
      size = 0.0;
      for (int j = 0; j < n; ++j) {
        sum += A[static_cast<std::size_t>(j) * m + k] * x[j];
        size += std::fabs(A[static_cast<std::size_t>(j) * m + k] * x[j]);
      }
      return sum;
    };
    Vec x2(n);
    for (int j = 0; j < n; ++j) x2[j] = x1[j] + d1[j];
    for (int k = 0; k < m; ++k) {
      double size = 0.0;
      const double on = row_at(k, k == 0 ? x1 : x2, size);
      const double hair = hairs[gen() % std::size(hairs)] * size;
      b[k] = on + (gen() % 2 ? hair : -hair) + (k > 1 ? scale * log_uniform(gen, -2, 1) : 0.0);
    }
    const Constraints c{n, lb.data(), ub.data(), m, A.data(), b.data()};
    const RowExtent extent = row_extent(c);
    Vec neg_ax(static_cast<std::size_t>(m)), floors(static_cast<std::size_t>(m));
    c.negated_row_values(x0.data(), neg_ax.data());
    const double largest0 = move_between(n, x0.data(), x0.data()).largest;
    floors_from_formed(c, extent, neg_ax.data(), largest0, floors.data());
    const MoveExtent moved = move_between(n, x0.data(), x1.data());
    const Vec rates0 = rates_of(c, d0);
    floors_after_step(c, extent, rates0.data(), 1.0, d0.data(), moved.largest, floors.data());
    c.negated_row_values(x1.data(), neg_ax.data());
    const double clearance = clearance_of_floors(c, extent, floors.data(), moved.largest);
    if (clearance > -kInf) {
      ++cleared;
      ASSERT_GE(c.lowest_slack(neg_ax.data()), clearance) << "trial " << trial;
    }
    const Vec rates1 = rates_of(c, d1);
    if (floors_above_rates(c, extent, floors.data(), moved.largest, rates1.data())) {
      ++whole;
      for (int k = 0; k < m; ++k) {
        if (rates1[k] > 0.0) {
          ASSERT_GE((b[k] + neg_ax[k]) / rates1[k], 1.0) << "trial " << trial << ", row " << k;
        }
      }
    }
  }
  EXPECT_GT(cleared, 1000);
  EXPECT_GT(whole, 1000);
}

// The largest magnitude is taken over both ends, wherever it stands; a NaN
// coordinate is passed over in it, not in the length.
TEST(MoveExtent, MeasuresTheMoveAndTheLargestCoordinateOfBothEnds) {
  const struct {
    const char* name;
    Vec x, after;
    double distance, largest;
  } cases[] = {
      {"largest before", {-5, 1}, {-2, 5}, 5.0, 5.0},
      {"largest after", {0, 1}, {3, -6}, std::sqrt(58.0), 6.0},
      {"no move", {2, -3}, {2, -3}, 0.0, 3.0},
      {"a NaN before", {kNaN, 1}, {0, 2}, kNaN, 2.0},
      {"a NaN after", {4, 1}, {0, kNaN}, kNaN, 4.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const MoveExtent moved = move_between(2, k.x.data(), k.after.data());
    if (std::isnan(k.distance)) {
      EXPECT_TRUE(std::isnan(moved.distance));
    } else {
      EXPECT_EQ(moved.distance, k.distance);
    }
    EXPECT_EQ(moved.largest, k.largest);
  }
}

// What cannot be bounded gives no clearance; the same move with ordinary
// numbers gives one.
TEST(RowClearance, GivesNoneWhereItCannotBound) {
  const Vec A = {1, 1}, b = {10}, lb = {-kInf, -kInf}, ub = {kInf, kInf};
  const Constraints c{2, lb.data(), ub.data(), 1, A.data(), b.data()};
  const RowExtent extent = row_extent(c);
  EXPECT_EQ(extent.sum, 2.0);
  EXPECT_EQ(extent.length, std::sqrt(2.0));
  const struct {
    const char* name;
    double clearance;
    MoveExtent moved;
    RowExtent extent;
  } cases[] = {
      {"a zero clearance", 0.0, {1, 1}, extent},
      {"a negative clearance", -1.0, {1, 1}, extent},
      {"a NaN clearance", kNaN, {1, 1}, extent},
      {"an infinite clearance", kInf, {1, 1}, extent},
      {"a NaN move", 10.0, {kNaN, 1}, extent},
      {"an infinite coordinate", 10.0, {1, kInf}, extent},
      {"rows of no finite length", 10.0, {1, 1}, {2.0, kInf}},
      {"rows of no finite sum", 10.0, {1, 1}, {kInf, 1.0}},
      {"a move that may reach the row", 10.0, {10.0 / std::sqrt(2.0), 1}, extent},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(clearance_after_move(c, k.extent, k.clearance, k.moved), -kInf);
  }
  const double left = clearance_after_move(c, extent, 10.0, {1, 1});
  EXPECT_GT(left, 10.0 - std::sqrt(2.0) - 1e-12);
  EXPECT_LT(left, 10.0 - std::sqrt(2.0));
}

}  // namespace
}  // namespace ostrel
