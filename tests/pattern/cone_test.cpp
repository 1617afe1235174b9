#include "pattern/cone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/records.h"
#include "pattern/directions.h"
#include "tests/support/rounding.h"

namespace ostrel {
namespace {

using Vectors = std::vector<std::vector<double>>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kNinth = 1.0 / 9.0;

Vectors cone_contents(const DirectionList& list) {
  Vectors out;
  for (const PollDirection& d : list) out.emplace_back(d.dir.begin(), d.dir.end());
  return out;
}

// The cases' nearly active normals are single rows or orthogonal ones, and
// each direction is of unit length or shorter: its components hold to the
// rounding of an orthogonal factorization over n variables, 4 n roundings.
void expect_cone(const DirectionList& list, const Vectors& expected) {
  const Vectors cone = cone_contents(list);
  ASSERT_EQ(cone.size(), expected.size());
  for (std::size_t d = 0; d < cone.size(); ++d) {
    ASSERT_EQ(cone[d].size(), expected[d].size()) << "direction " << d;
    const double rounding = testing_rounding::roundings(4.0 * cone[d].size(), 1.0);
    for (std::size_t i = 0; i < cone[d].size(); ++i) {
      EXPECT_NEAR(cone[d][i], expected[d][i], rounding) << "direction " << d << ", component " << i;
    }
  }
}

// A problem at a point: A has b.size() rows, stored column by column.
struct ConeCase {
  std::string name;
  std::vector<double> A, b, x, lb, ub;
  double delta, scale;
  Vectors cone;  // expected, from the head
  double active_eps_max = 0.1;
};

const std::vector<double> kFree1 = {-1e20}, kFreeUp1 = {1e20};
const std::vector<double> kFree2 = {-1e20, -1e20}, kFreeUp2 = {1e20, 1e20};
const std::vector<double> kFree3 = {-1e20, -1e20, -1e20}, kFreeUp3 = {1e20, 1e20, 1e20};

// n = 1 with x = 0 and the row 2 x <= slack: a cone of (0.5), (-0.5) tells
// that the row was nearly active, an empty one that it was not.
ConeCase one_row(std::string name, double slack, double delta, double scale,
                 double active_eps_max, bool active) {
  Vectors cone;
  if (active) cone = {{0.5}, {-0.5}};
  return {std::move(name), {2}, {slack}, {0}, kFree1, kFreeUp1, delta, scale, cone,
          active_eps_max};
}

// n = 1 with x = 0 and the rows 2 x <= s0, -4 x <= s1, both nearly active at
// the first radius. Once only row 0 is left the cone is (0.5), (-0.5).
ConeCase two_rows(std::string name, double s0, double s1, double delta, Vectors cone,
                  double active_eps_max = 0.1) {
  return {std::move(name), {2, -4}, {s0, s1}, {0}, kFree1, kFreeUp1, delta, 1.0, cone,
          active_eps_max};
}

const std::vector<ConeCase>& cases() {
  static const std::vector<ConeCase> table = {
      // P = I - a a^T / 9 for a = (1, 2, 2): its rows, last first, then B = a / 9.
      {"one nearly active row",
       {1, 2, 2}, {0.005}, {0, 0, 0}, kFree3, kFreeUp3, 0.001, 1.0,
       {{-2 * kNinth, -4 * kNinth, 5 * kNinth}, {2 * kNinth, 4 * kNinth, -5 * kNinth},
        {-2 * kNinth, 5 * kNinth, -4 * kNinth}, {2 * kNinth, -5 * kNinth, 4 * kNinth},
        {8 * kNinth, -2 * kNinth, -2 * kNinth}, {-8 * kNinth, 2 * kNinth, 2 * kNinth},
        {kNinth, 2 * kNinth, 2 * kNinth}, {-kNinth, -2 * kNinth, -2 * kNinth}}},
      {"corner of the box: x_1 at lb_1, x_2 at ub_2",
       {1, 1}, {10}, {0, 1}, {0, -1}, {5, 1}, 0.001, 1.0,
       {{0, 1}, {0, -1}, {-1, 0}, {1, 0}}},
      // N = [(1, 1), -e_1]: B = N^-1 has the rows (0, 1) and (-1, 1); P = 0.
      {"k = n: the linear row comes before the bound",
       {1, 1}, {0}, {0, 0}, {0, -1e20}, kFreeUp2, 0.001, 1.0,
       {{-1, 1}, {1, -1}, {0, 1}, {0, -1}}},
      {"a normal longer than 1/tol drops its own direction",
       {2e5, 0}, {0}, {0, 0}, kFree2, kFreeUp2, 0.001, 1.0,
       {{0, 1}, {0, -1}}},
      {"both bounds of a variable within h: R is singular",
       {1, 1}, {100}, {0.5, 0.001}, {-1e20, 0}, {1e20, 0.002}, 0.001, 1.0, {}},
      {"strictly interior point",
       {1, 1}, {1}, {0, 0}, {-1, -1}, {1, 1}, 0.001, 1.0, {}},
      // The row slack is NaN and so are the slacks of x_2; only lb_1 counts.
      {"a NaN slack is not nearly active",
       {1, 1}, {0}, {0, kNaN}, {0, -1}, {1, 1}, 0.001, 1.0,
       {{0, 1}, {0, -1}, {-1, 0}, {1, 0}}},

      // eps = min(10 delta, active_eps_max); a slack counts up to scale * eps.
      one_row("delta 0.001: eps 0.01 reaches 0.0099", 0.0099, 0.001, 1.0, 0.1, true),
      one_row("delta 0.001: eps 0.01 misses 0.0101", 0.0101, 0.001, 1.0, 0.1, false),
      one_row("delta 1: eps 0.1 reaches 0.099", 0.099, 1.0, 1.0, 0.1, true),
      one_row("delta 1: eps 0.1 misses 0.101", 0.101, 1.0, 1.0, 0.1, false),
      one_row("scale 2: h 0.2 reaches 0.199", 0.199, 1.0, 2.0, 0.1, true),
      one_row("scale 2: h 0.2 misses 0.201", 0.201, 1.0, 2.0, 0.1, false),
      one_row("10 delta below the cap: eps 0.1 misses 0.101", 0.101, 0.01, 1.0, 0.5, false),
      one_row("a higher cap: eps 0.5 reaches 0.49", 0.49, 1.0, 1.0, 0.5, true),
      one_row("delta 0: only an exactly active row counts", 0.0, 0.0, 1.0, 0.1, true),
      one_row("delta 0: a positive slack is not active", 1e-300, 0.0, 1.0, 0.1, false),
      one_row("a NaN radius gives no cone", 0.0, kNaN, 1.0, 0.1, false),

      // delta 1: eps 0.1, 0.05, 0.025, 0.0125, then 0.00625 is below eps_lo = 0.01.
      two_rows("delta 1: halving to 0.0125 leaves row 0", 0.006, 0.02, 1.0, {{0.5}, {-0.5}}),
      two_rows("delta 1: row 0 alone would need eps below 0.01", 0.006, 0.008, 1.0, {}),
      // delta 0.001: eps 0.01 down to 0.00015625, then 0.000078125 is below 1e-4.
      two_rows("delta 0.001: halving to 0.00015625 leaves row 0", 0.00007, 0.0002, 0.001,
               {{0.5}, {-0.5}}),
      two_rows("delta 0.001: row 0 alone would need eps below 1e-4", 0.00007, 0.00009, 0.001,
               {}),
      // A cap of 1: eps 1 and eps_lo 0.1 rather than 1, so halving to 0.25 is allowed.
      two_rows("eps_lo is at most 0.1", 0.1, 0.3, 1.0, {{0.5}, {-0.5}}, 1.0),
      // Both exactly active: no radius leaves one of them, and the search ends
      // although eps_lo is 0 (eps is 0, or eps squared underflows).
      two_rows("delta 0 with too many exactly active", 0.0, 0.0, 0.0, {}),
      two_rows("delta 1e-200 with too many exactly active", 0.0, 0.0, 1e-200, {}),
  };
  return table;
}

// The run's default settings: the cap on the radius and the length below
// which a direction is left out.
const SolverOptions kDefaults;

// The cone at x from the slacks there, as the poll step hands them over.
void build_cone_at(const Constraints& problem, const double* x, const ConeRadius& radius,
                   DirectionList& cone) {
  std::vector<double> slacks(static_cast<std::size_t>(problem.m));
  problem.slacks(x, slacks.data());
  build_cone(problem, x, slacks.data(), radius, cone);
}

TEST(Cone, HoldsTheDirectionsOfTheNearlyActiveConstraintsInListOrder) {
  for (const ConeCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.x.size());
    const int m = static_cast<int>(c.b.size());
    ASSERT_EQ(c.A.size(), static_cast<std::size_t>(m) * n);
    const Constraints problem{n, c.lb.data(), c.ub.data(), m, c.A.data(), c.b.data()};
    // A cone left from the previous poll step never survives the rebuild.
    DirectionList cone;
    const std::vector<double> stale(static_cast<std::size_t>(n), 7.0);
    add_direction_pair(n, stale.data(), cone);

    build_cone_at(problem, c.x.data(), {c.delta, c.scale, c.active_eps_max, kDefaults.tol}, cone);
    expect_cone(cone, c.cone);
  }
}

// The step-14 directions satisfy N^T v = e_c: each moves its own constraint by
// its length and leaves the other nearly active ones where they are.
TEST(Cone, EachConstraintDirectionMovesOnlyItsOwnConstraint) {
  const int n = 3, m = 2;
  const std::vector<double> A = {1, 0, 2, 1, -1, 3};  // rows (1, 2, -1) and (0, 1, 3)
  const std::vector<double> b = {0.001, 0.002}, x = {0, 0, 0};
  const std::vector<double> lb = {-5, -5, -5}, ub = {5, 5, 0.003};
  const Constraints problem{n, lb.data(), ub.data(), m, A.data(), b.data()};
  DirectionList list;
  build_cone_at(problem, x.data(), {0.001, 1.0, kDefaults.active_eps_max, kDefaults.tol}, list);
  // k = n = 3: rows 0 and 1, then the upper bound of x_3; the cone is their
  // three pairs, the last constraint's first.
  const Vectors cone = cone_contents(list);
  ASSERT_EQ(cone.size(), 6u);
  const std::vector<std::vector<double>> normals = {{1, 2, -1}, {0, 1, 3}, {0, 0, 1}};
  // N has |N|_inf = 4 and |N^-1|_inf = 10: each direction holds to 40 times
  // the factorization's 4 n roundings of its largest component, and moves a
  // constraint to that times the normal's |a|_1.
  const double condition = 40.0;
  for (int c = 0; c < 3; ++c) {
    const std::vector<double>& v = cone[2 * (2 - c)];
    double largest = 0.0;
    for (double e : v) largest = std::max(largest, std::fabs(e));
    for (int r = 0; r < 3; ++r) {
      double moved = 0.0, size = 0.0;
      for (int i = 0; i < n; ++i) {
        moved += normals[r][i] * v[i];
        size += std::fabs(normals[r][i]) * largest;
      }
      EXPECT_NEAR(moved, r == c ? 1.0 : 0.0, condition * testing_rounding::roundings(4 * n, size))
          << "direction " << c << ", constraint " << r;
    }
    for (int i = 0; i < n; ++i) EXPECT_EQ(cone[2 * (2 - c) + 1][i], -v[i]);
  }
}

// The kept cone is the one a rebuild would give, bit for bit: it is kept only
// while the same constraints are nearly active, wherever the point moved.
TEST(Cone, IsKeptWhileTheSameConstraintsAreNearlyActive) {
  const int n = 3, m = 2;
  const std::vector<double> A = {1, 0, 2, 1, -1, 3};  // rows (1, 2, -1) and (0, 1, 3)
  const std::vector<double> b = {1, 1}, lb = {-5, -5, -5}, ub = {5, 5, 5};
  const Constraints problem{n, lb.data(), ub.data(), m, A.data(), b.data()};
  const ConeRadius radius{0.001, 1.0, kDefaults.active_eps_max, kDefaults.tol};
  const struct {
    const char* name;
    std::vector<double> x;
    bool rebuilt;
  } walk[] = {
      {"row 0 nearly active", {0.995, 0, 0}, true},
      {"row 0 alone, elsewhere", {0.999, 0.0005, 0.001}, false},
      {"rows 0 and 1", {0.3995, 0.4, 0.1998}, true},
      {"nothing nearly active", {0, 0, 0}, true},
      {"still nothing", {0.1, 0, 0}, false},
      {"row 0 again", {0.995, 0, 0}, true},
  };
  ConeMemo memo;
  DirectionList kept;
  for (const auto& step : walk) {
    SCOPED_TRACE(step.name);
    std::vector<double> slacks(static_cast<std::size_t>(m));
    problem.slacks(step.x.data(), slacks.data());
    EXPECT_EQ(update_cone(problem, step.x.data(), slacks.data(), radius, memo, kept), step.rebuilt);
    DirectionList fresh;
    build_cone(problem, step.x.data(), slacks.data(), radius, fresh);
    EXPECT_EQ(cone_contents(kept), cone_contents(fresh));
  }
  // A cone emptied by its owner is built again.
  kept.clear();
  const std::vector<double> x = {0.995, 0, 0};
  std::vector<double> slacks(static_cast<std::size_t>(m));
  problem.slacks(x.data(), slacks.data());
  EXPECT_TRUE(update_cone(problem, x.data(), slacks.data(), radius, memo, kept));
  EXPECT_FALSE(kept.empty());
}

}  // namespace
}  // namespace ostrel
