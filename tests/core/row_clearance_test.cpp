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
    for (int j = 0; j < n; ++j) norm += A[static_cast<std::size_t>(j) * m] * A[static_cast<std::size_t>(j) * m];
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
