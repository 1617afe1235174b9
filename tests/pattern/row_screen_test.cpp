// The row screen of the coordinate poll: it may leave the rows of a trial
// point untested only where the exact test would pass them.
#include "pattern/row_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/lapack.h"
#include "pattern/directions.h"

namespace ostrel {
namespace {

using Vec = std::vector<double>;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A problem with rows and bounds so wide that only the rows decide.
struct Rows {
  int n = 0, m = 0;
  Vec A, b, lb, ub;
  Constraints view() const { return {n, lb.data(), ub.data(), m, A.data(), b.data()}; }
};

Rows with_shape(int n, int m) {
  Rows r;
  r.n = n;
  r.m = m;
  r.A.assign(static_cast<std::size_t>(n) * m, 0.0);
  r.b.assign(static_cast<std::size_t>(m), 0.0);
  r.lb.assign(static_cast<std::size_t>(n), -kInf);
  r.ub.assign(static_cast<std::size_t>(n), kInf);
  return r;
}

double& at(Rows& r, int k, int j) { return r.A[static_cast<std::size_t>(j) * r.m + k]; }

struct Verdicts {
  long vouched = 0;  // trial points whose rows the screen left untested
  long wrong = 0;    // of those, refused by the exact test
};

// Every trial point of the coordinate basis around y: the screen's word
// against the exact test.
void screen_the_basis(const Rows& r, const Vec& y, double delta, Verdicts& v,
                      const std::string& where) {
  const Constraints c = r.view();
  Vec slacks(static_cast<std::size_t>(r.m)), scratch(static_cast<std::size_t>(r.m)), t(y.size());
  c.slacks(y.data(), slacks.data());
  RowScreen screen;
  screen.prepare(c, y.data(), slacks.data());
  for (const PollDirection& d : coordinate_basis(r.n, 0)) {
    trial_point(r.n, y.data(), d, delta, t.data());
    if (!screen.rows_hold(d.axis, delta, t[static_cast<std::size_t>(d.axis)])) continue;
    ++v.vouched;
    if (!c.contains(t.data(), scratch.data()) && ++v.wrong <= 5) {
      ADD_FAILURE() << where << ": vouched for axis " << d.axis << " sign " << d.sign;
    }
  }
}

double log_uniform(std::mt19937& gen, double lo, double hi) {
  return std::pow(10.0, std::uniform_real_distribution<double>(lo, hi)(gen));
}

// Rows put where a trial point lands on them, or a hair inside or outside,
// with sums that cancel: whatever rounding the product makes, the screen
// must stay out of every case it cannot be sure of.
TEST(RowScreen, NeverVouchesForATrialPointTheExactTestWouldRefuse) {
  std::mt19937 gen(4711);
  std::normal_distribution<double> normal;
  const double hairs[] = {0.0, 1e-18, 1e-16, 3e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-10, 1e-6, 1.0};
  Verdicts v;
  for (int trial = 0; trial < 20000; ++trial) {
    const int n = 1 + static_cast<int>(gen() % 12);
    const int m = 1 + static_cast<int>(gen() % 4);
    Rows r = with_shape(n, m);
    Vec y(static_cast<std::size_t>(n));
    const double spread = log_uniform(gen, -3, 7);
    for (double& e : y) e = spread * normal(gen);
    const double delta = log_uniform(gen, -12, 2);
    for (int k = 0; k < m; ++k) {
      const double size = log_uniform(gen, -3, 3);
      for (int j = 0; j < n; ++j) at(r, k, j) = size * normal(gen);
      // The row passes through the trial point along (axis, sign), give or
      // take a hair of the row's magnitude at y.
      const int axis = static_cast<int>(gen() % n);
      const double sign = gen() % 2 ? 1.0 : -1.0;
      double row_at_t = 0.0, magnitude = 0.0;
      for (int j = 0; j < n; ++j) {
        const double tj = j == axis ? sign * delta + y[static_cast<std::size_t>(j)]
                                    : y[static_cast<std::size_t>(j)];
        row_at_t += at(r, k, j) * tj;
        magnitude += std::fabs(at(r, k, j) * tj);
      }
      const double hair = hairs[gen() % std::size(hairs)] * magnitude;
      r.b[static_cast<std::size_t>(k)] = row_at_t + (gen() % 2 ? hair : -hair);
    }
    screen_the_basis(r, y, delta, v, "trial " + std::to_string(trial));
  }
  EXPECT_EQ(v.wrong, 0);
  EXPECT_GT(v.vouched, 10000);  // the screen is not idle: far rows leave it room
}

struct Directed {
  long held = 0, failed = 0;  // verdicts given
  long wrong = 0;             // of those, ones the exact test contradicts
};

// The verdict on the rows of y + step d against the exact test, for a
// coordinate direction (axis >= 0, rates its column) or a dense one (rates
// formed by the BLAS).
void screen_along(const Rows& r, const Vec& y, const PollDirection& d, double delta, Directed& v,
                  const std::string& where) {
  const Constraints c = r.view();
  Vec slacks(static_cast<std::size_t>(r.m)), scratch(static_cast<std::size_t>(r.m)), t(y.size());
  c.slacks(y.data(), slacks.data());
  RowScreen screen;
  screen.prepare(c, y.data(), slacks.data());
  trial_point(r.n, y.data(), d, delta, t.data());
  Vec rates(static_cast<std::size_t>(r.m));
  double step = delta, spread = delta;
  if (d.axis >= 0) {
    rates.assign(c.column(d.axis), c.column(d.axis) + r.m);
    step = d.sign * delta;
  } else {
    la::gemv('N', r.m, r.n, 1.0, r.A.data(), r.m, d.dir.data(), 0.0, rates.data());
    double reach = 0.0;
    for (const double e : d.dir) reach = std::max(reach, std::fabs(e));
    spread = delta * reach;
  }
  const RowVerdict verdict = screen.rows_along(rates.data(), step, spread);
  if (verdict == RowVerdict::unsure) return;
  const bool held = verdict == RowVerdict::hold;
  ++(held ? v.held : v.failed);
  if (c.contains(t.data(), scratch.data()) != held && ++v.wrong <= 5) {
    ADD_FAILURE() << where << ": said " << (held ? "hold" : "fail");
  }
}

// Rows through the trial point along a coordinate or a dense direction, or a
// hair inside or outside it: a row the screen calls held or failed must come
// out that way in the exact test, whatever rounding the products make.
TEST(RowScreen, AVerdictAlongADirectionIsTheExactTestsVerdict) {
  std::mt19937 gen(815);
  std::normal_distribution<double> normal;
  const double hairs[] = {0.0, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-10, 1e-6, 1e-2, 1.0};
  Directed v;
  for (int trial = 0; trial < 20000; ++trial) {
    const int n = 1 + static_cast<int>(gen() % 12);
    const int m = 1 + static_cast<int>(gen() % 4);
    Rows r = with_shape(n, m);
    Vec y(static_cast<std::size_t>(n));
    const double spread = log_uniform(gen, -3, 7);
    for (double& e : y) e = spread * normal(gen);
    const double delta = log_uniform(gen, -12, 2);
    PollDirection d;
    if (gen() % 2) {
      d.axis = static_cast<int>(gen() % n);
      d.sign = gen() % 2 ? 1.0 : -1.0;
    } else {
      const double size = log_uniform(gen, -2, 2);
      d.dir.resize(static_cast<std::size_t>(n));
      for (double& e : d.dir) e = size * normal(gen);
    }
    Vec t(y.size());
    trial_point(n, y.data(), d, delta, t.data());
    for (int k = 0; k < m; ++k) {
      const double size = log_uniform(gen, -3, 3);
      for (int j = 0; j < n; ++j) at(r, k, j) = size * normal(gen);
      double row_at_t = 0.0, magnitude = 0.0;
      for (int j = 0; j < n; ++j) {
        row_at_t += at(r, k, j) * t[static_cast<std::size_t>(j)];
        magnitude += std::fabs(at(r, k, j) * t[static_cast<std::size_t>(j)]);
      }
      const double hair = hairs[gen() % std::size(hairs)] * magnitude;
      r.b[static_cast<std::size_t>(k)] = row_at_t + (gen() % 2 ? hair : -hair);
    }
    screen_along(r, y, d, delta, v, "trial " + std::to_string(trial));
  }
  EXPECT_EQ(v.wrong, 0);
  // The screen is not idle: rows a little way off leave it room either way.
  EXPECT_GT(v.held, 1000);
  EXPECT_GT(v.failed, 5000);
}

// A leader well inside: every trial point's rows are vouched for, and the
// exact test agrees.
TEST(RowScreen, VouchesForTrialPointsFarFromEveryRow) {
  Rows r = with_shape(3, 2);
  at(r, 0, 0) = 1, at(r, 0, 1) = 1, at(r, 0, 2) = 1;  // x0 + x1 + x2 <= 3
  at(r, 1, 0) = -2, at(r, 1, 2) = 0.5;                 // -2 x0 + 0.5 x2 <= 1
  r.b = {3, 1};
  Verdicts v;
  screen_the_basis(r, {0.1, -0.2, 0.3}, 0.25, v, "inside");
  EXPECT_EQ(v.vouched, 6);
  EXPECT_EQ(v.wrong, 0);
}

// Whatever is not finite, or too large to keep clear of overflow, or a step
// too small for its rounding to be relative, leaves the rows to the exact test.
TEST(RowScreen, StaysOutOfWhatItCannotBound) {
  const struct {
    const char* name;
    Vec y;
    double b0;
    double delta;
    double t0;  // the trial point's coordinate 0; NaN: y_0 + delta
  } cases[] = {
      {"a NaN coordinate", {kNaN, 0}, 10, 0.5, 0.5},
      {"an infinite coordinate", {0, kInf}, 10, 0.5, kNaN},
      {"a NaN side", {0, 0}, kNaN, 0.5, kNaN},
      {"an infinite side", {0, 0}, kInf, 0.5, kNaN},
      {"a huge side", {0, 0}, 1e301, 0.5, kNaN},
      {"a NaN step", {0, 0}, 10, kNaN, kNaN},
      {"an infinite step", {0, 0}, 10, kInf, kNaN},
      {"a zero step", {0, 0}, 10, 0.0, kNaN},
      {"a negative step", {0, 0}, 10, -0.5, kNaN},
      {"a step too small", {0, 0}, 10, 1e-250, kNaN},
      {"an infinite trial coordinate", {0, 0}, 10, 0.5, kInf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rows r = with_shape(2, 1);
    at(r, 0, 0) = 1, at(r, 0, 1) = 1;
    r.b = {c.b0};
    Vec slacks(1);
    r.view().slacks(c.y.data(), slacks.data());
    RowScreen screen;
    screen.prepare(r.view(), c.y.data(), slacks.data());
    const double t0 = std::isnan(c.t0) ? c.y[0] + c.delta : c.t0;
    EXPECT_FALSE(screen.rows_hold(0, c.delta, t0));
  }
  // The same row with ordinary numbers is vouched for.
  Rows r = with_shape(2, 1);
  at(r, 0, 0) = 1, at(r, 0, 1) = 1;
  r.b = {10};
  const Vec y = {0, 0};
  Vec slacks(1);
  r.view().slacks(y.data(), slacks.data());
  RowScreen screen;
  screen.prepare(r.view(), y.data(), slacks.data());
  EXPECT_TRUE(screen.rows_hold(0, 0.5, 0.5));
}

// A coefficient that is not finite poisons its column for the run.
TEST(RowScreen, AColumnWithAnInfiniteCoefficientIsNeverVouchedFor) {
  Rows r = with_shape(2, 2);
  at(r, 0, 0) = 1, at(r, 1, 1) = kInf;
  r.b = {10, 10};
  const Vec y = {0, 0};
  Vec slacks(2);
  r.view().slacks(y.data(), slacks.data());
  RowScreen screen;
  screen.prepare(r.view(), y.data(), slacks.data());
  EXPECT_FALSE(screen.rows_hold(0, 0.5, 0.5));
  EXPECT_FALSE(screen.rows_hold(1, 0.5, 0.5));
}

}  // namespace
}  // namespace ostrel
