#include "optimizer/movement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/random.h"
#include "core/records.h"
#include "tests/support/rounding.h"

namespace ostrel {
namespace {

TEST(Velocity, IsClampedToItsBoundPerCoordinate) {
  RandomSource random;
  random.reseed(7);
  random.uniform();
  const std::vector<double> x = {0, 0, 0}, y = {10, -10, 0}, leader = {10, -10, 0};
  const std::vector<double> vbound = {0.5, 0.25, 1e20};
  std::vector<double> v = {0, 0, 3};
  update_velocity(3, {0.5, 100.0, 100.0}, x.data(), y.data(), leader.data(), vbound.data(), random,
                  v.data());
  // Clamped to the bound itself; 0.5 times 3 is exact.
  EXPECT_EQ(v[0], 0.5);
  EXPECT_EQ(v[1], -0.25);
  EXPECT_EQ(v[2], 1.5);  // only inertia: no pull in that coordinate
}

TEST(Velocity, TakesTwoDrawsPerCoordinateInOrder) {
  RandomSource random;
  random.reseed(99);
  random.uniform();
  RandomSource copy = random;
  std::vector<double> expected(2);
  for (double& e : expected) {
    e = copy.uniform();  // r1 scales the own-best pull of 1
    copy.uniform();
  }
  const std::vector<double> x = {0, 0}, y = {1, 1}, vbound = {1e20, 1e20};
  std::vector<double> v = {0, 0};
  update_velocity(2, {0.9, 1.0, 0.0}, x.data(), y.data(), x.data(), vbound.data(), random,
                  v.data());
  EXPECT_EQ(v, expected);
  EXPECT_EQ(random.state(), copy.state());
}

TEST(StepFractions, StopEachCoordinateAtItsBound) {
  struct Case {
    double x, v, lb, ub, d;
  };
  const Case cases[] = {
      {0.5, 0.2, 0, 1, 0.2},     // inside: the whole step
      {0.9, 0.4, 0, 1, 0.1},     // overshoot upward: stops at ub
      {0.1, -0.4, 0, 1, -0.1},   // overshoot downward: stops at lb
      {1.0, 0.3, 0, 1, 0.0},     // at a bound moving outward: stays put
      {0.0, -0.3, 0, 1, 0.0},
      {1.5, 0.3, 0, 1, 0.0},     // already beyond: a negative fraction becomes 0
      {5.0, -7.0, -1e20, 1e20, -7.0},  // absent bounds never stop it
      // A still particle stays still, beyond a bound or not, its zero's sign
      // kept; a NaN velocity goes on as it is.
      {1.5, 0.0, 0, 1, 0.0},
      {-0.5, -0.0, 0, 1, -0.0},
      {0.5, -0.0, 0, 1, -0.0},
      {0.5, std::nan(""), 0, 1, std::nan("")},
  };
  for (const Case& c : cases) {
    double d = 99;
    bounded_displacement(Constraints{1, &c.lb, &c.ub}, &c.x, &c.v, &d);
    if (std::isnan(c.d) || c.d == 0.0) {
      EXPECT_EQ(std::isnan(d), std::isnan(c.d)) << "x=" << c.x << " v=" << c.v;
      EXPECT_EQ(std::signbit(d), std::signbit(c.d)) << "x=" << c.x << " v=" << c.v;
      if (std::isnan(c.d)) continue;
    }
    // The share of the step to the bound and its product round, as does
    // the distance: 4 roundings of |x| + |v|.
    EXPECT_NEAR(d, c.d, testing_rounding::roundings(4, std::fabs(c.x) + std::fabs(c.v)))
        << "x=" << c.x << " v=" << c.v;
  }
}

TEST(RowStep, StopsAtTheFirstRowTheStepWouldCross) {
  // Rows x0 + x1 <= 1 and -x0 <= 0, column by column.
  const std::vector<double> A = {1, -1, 1, 0};
  const std::vector<double> b = {1, 0};
  std::vector<double> ad(2);
  const Constraints rows{2, nullptr, nullptr, 2, A.data(), b.data()};
  EXPECT_EQ(row_reach(rows), 2.0);
  const auto alpha = [&](std::vector<double> x, std::vector<double> d) {
    const std::vector<double> neg_ax = {-(x[0] + x[1]), x[0]};
    return row_step_length(rows, row_reach(rows), neg_ax.data(), d.data(), ad.data());
  };
  // Slack 0.5 over A d = 2 involves no rounding; the other ends are the
  // whole step or none.
  EXPECT_EQ(alpha({0.25, 0.25}, {1, 1}), 0.25);
  EXPECT_EQ(alpha({0.25, 0.25}, {-0.1, -0.1}), 1.0);
  // At the vertex (0, 1) with zero slack on row 0, an outward step is blocked.
  EXPECT_EQ(alpha({0, 1}, {1, 1}), 0.0);
  const std::vector<double> d = {1, 1};
  EXPECT_EQ(row_step_length(Constraints{2}, 0.0, nullptr, d.data(), nullptr), 1.0);
}

// Slacks beyond what the step could move any row by leave the step whole
// without forming A d; a step that could reach a row forms it.
TEST(RowStep, AStepFarFromEveryRowIsWholeWithoutTheProduct) {
  // Rows x0 + x1 <= 10 and -x0 <= 10: slacks 10 and 10 at the origin, reach 2.
  const std::vector<double> A = {1, -1, 1, 0}, b = {10, 10}, neg_ax = {0, 0};
  const Constraints rows{2, nullptr, nullptr, 2, A.data(), b.data()};
  const struct {
    std::vector<double> d;
    bool formed;  // A d was formed
    double alpha;
  } cases[] = {
      {{1, 1}, false, 1.0},      // moves row 0 by 2 at most
      {{4.9, -4.9}, false, 1.0}, // by 9.8 at most
      {{5, 5}, true, 1.0},       // could move a row by 10: the product decides
      {{8, 8}, true, 10.0 / 16.0},
      {{std::nan(""), 0}, true, 1.0},  // nothing to bound: the product decides
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d[0]);
    std::vector<double> ad = {-7, -7};
    EXPECT_EQ(row_step_length(rows, row_reach(rows), neg_ax.data(), c.d.data(), ad.data()), c.alpha);
    EXPECT_EQ(ad[0] != -7, c.formed);
  }
}

// Near the rows, or far from them, at any scale: the step length is the one
// the product gives, bit for bit.
TEST(RowStep, TheStepWithoutTheProductIsTheStepWithIt) {
  std::mt19937 gen(99);
  std::normal_distribution<double> normal;
  const double inf = std::numeric_limits<double>::infinity();
  long whole_without_product = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int n = 1 + static_cast<int>(gen() % 40), m = 1 + static_cast<int>(gen() % 6);
    const double scale = std::pow(10.0, std::uniform_real_distribution<double>(-4, 4)(gen));
    std::vector<double> A(static_cast<std::size_t>(n) * m), b(m), x(n), d(n), neg_ax(m);
    for (double& a : A) a = normal(gen);
    // At the origin the slacks are the sides exactly, so that a tie with
    // the step's reach is a tie.
    const bool origin = gen() % 3 == 0;
    for (double& v : x) v = origin ? 0.0 : scale * normal(gen);
    const double size = scale * std::pow(10.0, std::uniform_real_distribution<double>(-6, 1)(gen));
    for (double& v : d) v = size * normal(gen);
    const Constraints rows{n, nullptr, nullptr, m, A.data(), b.data()};
    const double reach = row_reach(rows);
    // Half the steps move the row of the largest sum by as much as any step
    // of their size can.
    if (gen() % 2 == 0) {
      std::vector<double> sums(static_cast<std::size_t>(m));
      rows.row_sums(sums.data());
      const int widest = static_cast<int>(std::max_element(sums.begin(), sums.end()) - sums.begin());
      for (int j = 0; j < n; ++j) {
        d[j] = std::copysign(size, A[static_cast<std::size_t>(j) * m + widest]);
      }
    }
    // Each row's slack at x within a hair of what d could move it by.
    double largest = 0.0;
    for (double v : d) largest = std::max(largest, std::fabs(v));
    for (int k = 0; k < m; ++k) {
      double row = 0.0;
      for (int j = 0; j < n; ++j) row += A[static_cast<std::size_t>(j) * m + k] * x[j];
      const double hair = std::pow(10.0, -static_cast<double>(gen() % 17));
      b[k] = row + reach * largest * (1.0 + (gen() % 2 ? hair : -hair));
    }
    rows.negated_row_values(x.data(), neg_ax.data());
    std::vector<double> ad(static_cast<std::size_t>(m), -7.0);
    const double shortened = row_step_length(rows, reach, neg_ax.data(), d.data(), ad.data());
    if (ad[0] == -7.0) ++whole_without_product;
    std::vector<double> exact_ad(static_cast<std::size_t>(m));
    const double exact = row_step_length(rows, inf, neg_ax.data(), d.data(), exact_ad.data());
    ASSERT_EQ(std::memcmp(&shortened, &exact, sizeof exact), 0)
        << "trial " << trial << ": " << shortened << " against " << exact;
  }
  EXPECT_GT(whole_without_product, 1000);
}

// A step along a row's normal moves it by |a|_2 |d|_2, the length bound's
// tight case: where the step is called whole, the product would leave it
// whole too, with slacks a hair from the move on either side.
TEST(RowStep, AWholeStepByTheRowsLengthsIsWholeWithTheProduct) {
  std::mt19937 gen(7);
  std::normal_distribution<double> normal;
  const double inf = std::numeric_limits<double>::infinity();
  long whole = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int n = 1 + static_cast<int>(gen() % 40), m = 1 + static_cast<int>(gen() % 6);
    const double scale = std::pow(10.0, std::uniform_real_distribution<double>(-4, 4)(gen));
    std::vector<double> A(static_cast<std::size_t>(n) * m), b(m), x(n), d(n), neg_ax(m);
    for (double& a : A) a = normal(gen);
    for (double& v : x) v = scale * normal(gen);
    const double size = scale * std::pow(10.0, std::uniform_real_distribution<double>(-6, 1)(gen));
    const int row = static_cast<int>(gen() % m);
    double norm = 0.0;
    for (int j = 0; j < n; ++j) {
      const double a = A[static_cast<std::size_t>(j) * m + row];
      norm += a * a;
    }
    norm = std::sqrt(norm);
    for (int j = 0; j < n; ++j) d[j] = size * A[static_cast<std::size_t>(j) * m + row] / norm;
    const Constraints rows{n, nullptr, nullptr, m, A.data(), b.data()};
    const RowExtent extent = row_extent(rows);
    for (int k = 0; k < m; ++k) {
      double at_x = 0.0;
      for (int j = 0; j < n; ++j) at_x += A[static_cast<std::size_t>(j) * m + k] * x[j];
      const double hair = std::pow(10.0, -static_cast<double>(gen() % 17));
      b[k] = at_x + extent.length * size * (1.0 + (gen() % 2 ? hair : -hair));
    }
    rows.negated_row_values(x.data(), neg_ax.data());
    if (!step_is_whole(rows, extent, rows.lowest_slack(neg_ax.data()), d.data())) continue;
    ++whole;
    std::vector<double> ad(static_cast<std::size_t>(m));
    ASSERT_EQ(row_step_length(rows, inf, neg_ax.data(), d.data(), ad.data()), 1.0)
        << "trial " << trial;
  }
  EXPECT_GT(whole, 1000);
}

// A blocked particle keeps its place to the bit, so that the row values of
// its last feasibility test still hold for it; the move says which it was.
TEST(Advance, ABlockedParticleKeepsItsPlaceAndSaysSo) {
  const double lb[] = {-1, -1}, ub[] = {1, 1}, d[] = {0.5, -4};
  const Constraints box{2, lb, ub};
  const struct {
    double alpha;
    bool moved;
    std::vector<double> x_after;
  } cases[] = {
      {0.5, true, {0.25 + 0.25, -1}},  // the second coordinate stops at its bound
      {1e-300, true, {0.25, -4e-300}},  // too small to shift x_0, still a move
      {0.0, false, {0.25, -0.0}},
      {-0.0, false, {0.25, -0.0}},
      {-1.0, false, {0.25, -0.0}},
      {std::nan(""), false, {0.25, -0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.alpha);
    std::vector<double> x = {0.25, -0.0};
    EXPECT_EQ(advance_within_bounds(box, c.alpha, d, x.data()), c.moved);
    EXPECT_EQ(x, c.x_after);
    EXPECT_EQ(std::signbit(x[1]), std::signbit(c.x_after[1]));
  }
}

TEST(Retirement, RetiresSlowParticlesNearTheLeaderOnly) {
  Swarm s;
  // Particle 0 leads at the origin; 1 is near and slow, 2 near but fast, 3 far
  // and slow, 4 already retired.
  s.y = {0, 0, 0.1, 0, 0.1, 0, 5, 0, 0, 0};
  s.v = {0.01, 0, 0.05, 0, 2, 0, 0.01, 0, 0, 0};
  s.active = {1, 1, 1, 1, 0};
  s.active_list = {0, 1, 2, 3};
  const RetirementResult r = retire_particles(2, 0, 0.5, s);
  EXPECT_EQ(s.active, (Buffer<int>{1, 0, 1, 1, 0}));
  EXPECT_EQ(s.active_list, (Buffer<int>{0, 2, 3}));  // in order, the retired one left out
  EXPECT_EQ(r.active_count, 3);
  // The retired particle's speed does not count; |(2, 0)| = 2 is exact.
  EXPECT_EQ(r.maxnormv, 2.0);
}

TEST(Retirement, TheLeaderIsNeverRetired) {
  Swarm s;
  s.y = {0, 0};
  s.v = {0, 0};
  s.active = {1, 1};
  s.active_list = {0, 1};
  const RetirementResult r = retire_particles(1, 1, 1.0, s);
  EXPECT_EQ(s.active, (Buffer<int>{0, 1}));
  EXPECT_EQ(s.active_list, (Buffer<int>{1}));
  EXPECT_EQ(r.active_count, 1);
  EXPECT_EQ(r.maxnormv, 0.0);  // the norm of zero velocities
}

}  // namespace
}  // namespace ostrel
