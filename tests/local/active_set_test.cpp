#include "local/active_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/region.h"
#include "tests/support/rounding.h"

namespace ostrel {
namespace {

using Point = std::vector<double>;

// A region, a point of it and what is active there.
struct Case : testing::Region {
  std::string name;
  Point x;
  int active;       // active constraints at x
  int independent;  // of which independent
};

double dot(const double* a, const double* b, int n) {
  double s = 0.0;
  for (int j = 0; j < n; ++j) s += a[j] * b[j];
  return s;
}

// 50 variables, the first 20 on their lower bounds and m dense rows active:
// the free basis is found over the 30 free variables alone, and with one
// row written down directly. The entries are multiples of 1/4 and x's of
// 1/8, so that a x is exact.
Case many_variables_case(int m) {
  constexpr int n = 50;
  Case c{{n, Point(n, 0), Point(n, 1), m, Point(n * m), Point(m)},
         "many variables, " + std::to_string(m) + " rows", Point(n), 20 + m, 20 + m};
  std::mt19937 gen(5);
  std::uniform_int_distribution<int> quarter(-4, 4), eighth(1, 7);
  for (int j = 20; j < n; ++j) c.x[j] = eighth(gen) / 8.0;
  for (double& a : c.A) a = quarter(gen) / 4.0;
  for (int k = 0; k < m; ++k) {
    Point a(n);
    for (int j = 0; j < n; ++j) a[j] = c.A[static_cast<std::size_t>(j) * m + k];
    c.b[k] = dot(a.data(), c.x.data(), n);
  }
  return c;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {{3, Point(3, -1), Point(3, 1), 0, {}, {}}, "inside", {0.1, 0.2, 0.3}, 0, 0},
      {{3, Point(3, 0), Point(3, 1), 0, {}, {}}, "bounds only", {0, 0.5, 1}, 2, 2},
      // Rows x1 + x2 <= 1, x2 + x3 <= 1 and their sum, all active at (0, 1, 0),
      // with the lower bounds of x1 and x3.
      {{3, Point(3, 0), Point(3, 5), 3, {1, 0, 1, 1, 1, 2, 0, 1, 1}, {1, 1, 2}},
       "a dependent row and bounds",
       {0, 1, 0},
       5,
       3},
      // One row active in four variables, one bound.
      {{4, Point(4, -2), Point(4, 2), 1, {1, -2, 0.5, 3}, {1}},
       "a row and a bound",
       {1, 0, 0, 0},
       1,
       1},
      {{4, Point(4, -2), Point(4, 2), 1, {1, -2, 0.5, 3}, {0}},
       "a row and a bound, on the bound",
       {-2, -1, 0, 0},
       2,
       2},
  };
  static const std::vector<Case> with_many = [] {
    std::vector<Case> all = table;
    all.push_back(many_variables_case(1));
    all.push_back(many_variables_case(3));
    return all;
  }();
  return with_many;
}

// The largest |a|_1 of a case's rows, at least that of an axis.
double largest_row(const Case& c) {
  double largest = 1.0;
  for (int k = 0; k < c.m; ++k) {
    double size = 0.0;
    for (int j = 0; j < c.n; ++j) size += std::fabs(c.A[static_cast<std::size_t>(j) * c.m + k]);
    largest = std::max(largest, size);
  }
  return largest;
}

// The active normals of the cases meet at angles far from 0, with
// condition numbers below 10: the factorization over n variables and each
// product with its factors hold to 4 n roundings of their largest |a|_1,
// times that condition.
double rounding(const Case& c) { return 10.0 * testing_rounding::roundings(4 * c.n, largest_row(c)); }

// The outward normals of what is active at x, found the plain way.
std::vector<Point> active_normals(const Case& c) {
  std::vector<Point> normals;
  for (int j = 0; j < c.n; ++j) {
    Point e(static_cast<std::size_t>(c.n), 0.0);
    if (c.x[j] == c.lb[j]) e[j] = -1.0;
    if (c.x[j] == c.ub[j]) e[j] = 1.0;
    if (e[j] != 0.0) normals.push_back(e);
  }
  for (int k = 0; k < c.m; ++k) {
    Point a(static_cast<std::size_t>(c.n));
    for (int j = 0; j < c.n; ++j) a[j] = c.A[static_cast<std::size_t>(j) * c.m + k];
    // The cases' entries are small multiples of powers of two: a x is exact.
    if (dot(a.data(), c.x.data(), c.n) == c.b[k]) normals.push_back(a);
  }
  return normals;
}

TEST(ActiveSet, FreeDirectionsSpanWhatTheActiveNormalsLeave) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    ActiveSet set;
    set.find(c.view(), c.x.data());
    const std::vector<Point> normals = active_normals(c);
    ASSERT_EQ(static_cast<int>(normals.size()), c.active);
    EXPECT_EQ(set.independent(), c.independent);
    EXPECT_EQ(set.independent() + set.free_directions(), c.n);
    for (int i = 0; i < set.free_directions(); ++i) {
      const double* z = set.free_direction(i);
      for (int l = 0; l < set.free_directions(); ++l) {
        EXPECT_NEAR(dot(z, set.free_direction(l), c.n), i == l ? 1.0 : 0.0, rounding(c));
      }
      for (const Point& a : normals) EXPECT_NEAR(dot(z, a.data(), c.n), 0.0, rounding(c));
    }
  }
}

// The slope along the direction that leaves constraint p is its multiplier:
// the descent reads the multipliers off its differences.
TEST(ActiveSet, LeavingDirectionsLeaveOneConstraintAndTheirSlopesAreTheMultipliers) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    ActiveSet set;
    set.find(c.view(), c.x.data());
    const std::vector<Point> normals = active_normals(c);
    Point g(static_cast<std::size_t>(c.n));
    for (double& v : g) v = u(gen);
    Point lambda(static_cast<std::size_t>(c.n)), v(static_cast<std::size_t>(c.n));
    set.multipliers(g.data(), lambda.data());
    for (int p = 0; p < set.independent(); ++p) {
      set.leaving_direction(p, v.data());
      EXPECT_NEAR(dot(g.data(), v.data(), c.n), lambda[p], rounding(c));
      // Without dependent normals no active constraint is crossed and
      // exactly one is left (at a degenerate vertex an implied one may be
      // crossed: the descent's feasibility test then gives no slope).
      if (c.active != c.independent) continue;
      int left = 0;
      for (const Point& a : normals) {
        const double rate = dot(a.data(), v.data(), c.n);
        EXPECT_LE(rate, rounding(c));
        if (rate < -rounding(c)) ++left;
      }
      EXPECT_EQ(left, 1);
    }
    // Q'g from the multipliers puts back what the projection takes away.
    Point qg(static_cast<std::size_t>(c.n)), back(static_cast<std::size_t>(c.n));
    set.normal_components(lambda.data(), qg.data());
    set.project(g.data(), back.data());
    for (int p = 0; p < set.independent(); ++p) {
      for (int j = 0; j < c.n; ++j) back[j] += qg[p] * set.normal(p)[j];
    }
    for (int j = 0; j < c.n; ++j) EXPECT_NEAR(back[j], g[j], rounding(c));
  }
}

// Two rows active at the origin, x0 <= 0 and x0 + e x1 <= 0: the second is
// implied by the first when less than 1e-10 of its normal is left.
TEST(ActiveSet, ANormalAlmostAlongAnEarlierOneIsImpliedByIt) {
  struct Case {
    double e;
    int independent;
  } cases[] = {{5e-11, 1}, {5e-10, 2}, {0.0, 1}, {1.0, 2}};
  for (const Case& c : cases) {
    const testing::Region region{2, {-1, -1}, {1, 1}, 2, {1, 1, 0, c.e}, {0, 0}};
    ActiveSet set;
    const Point x = {0, 0};
    set.find(region.view(), x.data());
    EXPECT_EQ(set.independent(), c.independent) << c.e;
    EXPECT_EQ(set.free_directions(), 2 - c.independent) << c.e;
  }
}

// One row x0 + e x1 <= 0 active at the origin: the first free direction
// along it comes from the first coordinate axis while more than 1e-3 of that
// axis is left beside the normal, else from the second (and then points the
// other way along the row). With 50 variables the directions are written down
// rather than orthogonalised, and the axis left out must not take the next
// one with it.
TEST(ActiveSet, AnAxisGivesAFreeDirectionWhenEnoughOfItIsLeft) {
  struct Case {
    double e;
    bool from_first_axis;
  } cases[] = {{0.005, true}, {0.0015, true}, {0.0005, false}, {1.0, true}};
  for (const int n : {2, 50}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << n << " variables, e = " << c.e);
      std::vector<double> row(static_cast<std::size_t>(n), 0.0);
      row[0] = 1.0;
      row[1] = c.e;
      const testing::Region region{n, Point(n, -1), Point(n, 1), 1, row, {0}};
      ActiveSet set;
      const Point x(static_cast<std::size_t>(n), 0.0);
      set.find(region.view(), x.data());
      ASSERT_EQ(set.free_directions(), n - 1);
      const double* z = set.free_direction(0);
      // Gram-Schmidt on an axis of which a share e is left loses about eps / e.
      const double rounding = 8.0 * std::numeric_limits<double>::epsilon() / std::min(1.0, c.e);
      EXPECT_NEAR(z[0] + c.e * z[1], 0.0, rounding) << "along the row";
      EXPECT_EQ(z[0] > 0.0, c.from_first_axis);
    }
  }
}

TEST(ActiveSet, FindSaysWhenTheSetChanged) {
  const Case& c = cases()[3];
  ActiveSet set;
  EXPECT_TRUE(set.find(c.view(), c.x.data()));
  EXPECT_FALSE(set.find(c.view(), c.x.data()));
  const Point inside = {0, 0, 0, 0};
  EXPECT_TRUE(set.find(c.view(), inside.data()));
  set.forget();
  EXPECT_TRUE(set.find(c.view(), inside.data()));
}

}  // namespace
}  // namespace ostrel
