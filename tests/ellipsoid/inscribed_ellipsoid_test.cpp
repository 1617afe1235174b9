#include "ellipsoid/inscribed_ellipsoid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/lapack.h"
#include "ellipsoid/interior_point.h"
#include "tests/support/counted_stop.h"
#include "tests/support/random_polytope.h"
#include "tests/support/rounding.h"
#include "tests/support/transcript.h"

namespace ostrel {
namespace {

using testing_polytopes::Polytope;
using testing_polytopes::random_polytope;
using testing_polytopes::slacks;

struct Ellipsoid {
  int status = -1;
  std::string printed;
  std::vector<double> c, E2;
};

// The solver's stop tolerance in these tests. Its results are not rounded
// values but iterates that stopped within tol of the optimality conditions:
// the known answers here (of size 1 to 4) are met to 10 tol, and two runs
// from different starts, each with its own path, agree to 100 tol.
constexpr double kTol = 1e-6;

Ellipsoid solve(int m, int n, const std::vector<double>& A, const std::vector<double>& b,
                const std::vector<double>& x0, double limit = 80.0, double tol = kTol) {
  Ellipsoid e;
  e.c.assign(n, -9.0);
  e.E2.assign(n * n, -9.0);
  Transcript said;
  e.status = max_volume_ellipsoid(m, n, A.data(), b.data(), x0.data(), limit, tol, e.c.data(),
                                  e.E2.data(), NewtonForm::by_rows, {}, said.messages());
  e.printed = said.text;
  return e;
}

Polytope box(const std::vector<double>& lo, const std::vector<double>& hi) {
  Polytope p;
  p.n = static_cast<int>(lo.size());
  p.lb = lo;
  p.ub = hi;
  return p;
}

// max over the ellipsoid of a_i v is a_i c + sqrt(a_i^T E2 a_i).
double reach(int m, int n, const double* A, int i, const Ellipsoid& e) {
  double centre = 0.0, spread = 0.0;
  for (int j = 0; j < n; ++j) {
    centre += A[i + j * m] * e.c[j];
    for (int k = 0; k < n; ++k) spread += A[i + j * m] * e.E2[j + k * n] * A[i + k * m];
  }
  return centre + std::sqrt(spread);
}

void expect_same(const std::vector<double>& got, const std::vector<double>& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "entry " << i;
}

TEST(MaxVolumeEllipsoid, BoxGivesItsCentreAndHalfWidths) {
  const Polytope p = box({-1, 0, 2}, {1, 4, 3});
  const Ellipsoid e = solve(p.rows(), p.n, p.stacked_matrix(), p.stacked_rhs(), {0.7, 0.3, 2.9});
  ASSERT_EQ(e.status, 0);
  EXPECT_EQ(e.printed, "");
  expect_same(e.c, {0.0, 2.0, 2.5}, 10 * kTol);
  expect_same(e.E2, {1, 0, 0, 0, 4, 0, 0, 0, 0.25}, 10 * kTol);
}

// The largest ellipse in a triangle is its Steiner inellipse: centred at the
// centroid, with E2 = sum_k (v_k - g)(v_k - g)^T / 6 over the vertices v_k.
TEST(MaxVolumeEllipsoid, TriangleGivesItsSteinerInellipse) {
  const std::vector<double> A = {-1, 0, 1, 0, -1, 1}, b = {0, 0, 1};
  const Ellipsoid e = solve(3, 2, A, b, {0.1, 0.2});
  ASSERT_EQ(e.status, 0);
  expect_same(e.c, {1.0 / 3, 1.0 / 3}, 10 * kTol);
  expect_same(e.E2, {1.0 / 9, -1.0 / 18, -1.0 / 18, 1.0 / 9}, 10 * kTol);
}

TEST(MaxVolumeEllipsoid, IsTheSameFromEveryStartPoint) {
  std::mt19937 gen(5);
  const Polytope p = random_polytope(gen, 4, 7);
  const std::vector<double> G = p.stacked_matrix(), h = p.stacked_rhs();
  std::vector<double> centre(p.n);
  ASSERT_EQ(find_interior_point(p.rows(), p.n, G.data(), h.data(), 80, 1e-8, centre.data()), 0);
  const Ellipsoid from_centre = solve(p.rows(), p.n, G, h, centre);
  const Ellipsoid from_inside = solve(p.rows(), p.n, G, h, p.inside);
  ASSERT_EQ(from_centre.status, 0);
  ASSERT_EQ(from_inside.status, 0);
  expect_same(from_centre.c, from_inside.c, 100 * kTol);
  expect_same(from_centre.E2, from_inside.E2, 100 * kTol);
}

TEST(MaxVolumeEllipsoid, RejectsAStartPointThatIsNotStrictlyInside) {
  const Polytope p = box({0, 0}, {1, 1});
  for (const std::vector<double>& x0 :
       {std::vector<double>{1.0, 0.5}, std::vector<double>{0.5, 0.0}, std::vector<double>{2.0, 0.5},
        std::vector<double>{NAN, 0.5}}) {
    const Ellipsoid e = solve(p.rows(), p.n, p.stacked_matrix(), p.stacked_rhs(), x0);
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.printed, "x0 is not interior\n\nAborting\n\n");
    EXPECT_EQ(e.c, std::vector<double>(2, -9.0));
    EXPECT_EQ(e.E2, std::vector<double>(4, -9.0));
  }
}

// The smallest limit that converges tells how many iterations a run takes.
TEST(MaxVolumeEllipsoid, LimitCountsIterationsAndTolDefaultsTo1e4) {
  std::mt19937 gen(8);
  const Polytope p = random_polytope(gen, 3, 5);
  const std::vector<double> G = p.stacked_matrix(), h = p.stacked_rhs();
  auto run = [&](double limit, double tol) {
    return solve(p.rows(), p.n, G, h, p.inside, limit, tol);
  };

  int needed = 1;
  while (run(needed, 1e-4).status != 0) ++needed;
  ASSERT_GT(needed, 2);
  EXPECT_EQ(run(needed - 0.5, 1e-4).status, 0);
  const Ellipsoid short_run = run(needed - 1, 1e-4);
  EXPECT_EQ(short_run.status, 1);
  EXPECT_EQ(short_run.printed, "Maximum number of iterations in MVE reached\n");

  const Ellipsoid default_tol = run(needed, 0.0), explicit_tol = run(needed, 1e-4);
  EXPECT_EQ(default_tol.status, 0);
  EXPECT_EQ(default_tol.c, explicit_tol.c);
  EXPECT_EQ(default_tol.E2, explicit_tol.E2);
  EXPECT_EQ(run(needed, -1.0).c, explicit_tol.c);
  EXPECT_EQ(run(needed, 1e-9).status, 1);  // a finer tolerance needs more iterations
}

// From near a corner the iterates still move at iteration 50, so a run with
// an unattainable tolerance shows where the default limit stops it.
TEST(MaxVolumeEllipsoid, LimitDefaultsTo50) {
  const Polytope p = box({0, 0}, {1, 1});
  const std::vector<double> G = p.stacked_matrix(), h = p.stacked_rhs(), x0 = {1e-9, 1 - 1e-9};
  auto run = [&](double limit) { return solve(p.rows(), p.n, G, h, x0, limit, 1e-300); };
  const Ellipsoid default_limit = run(0.0), fifty = run(50.0);
  EXPECT_EQ(default_limit.status, 1);
  EXPECT_EQ(default_limit.c, fifty.c);
  EXPECT_EQ(default_limit.E2, fifty.E2);
  EXPECT_NE(run(49.0).c, fifty.c);
  EXPECT_NE(run(51.0).c, fifty.c);
  EXPECT_EQ(run(-3.0).c, fifty.c);
}

// Stopped by the limit, the centre is still reported in the caller's coordinates.
TEST(MaxVolumeEllipsoid, LimitLeavesAShiftedBackUsableIterate) {
  const Polytope p = box({10, 20}, {12, 24});
  const Ellipsoid e = solve(p.rows(), p.n, p.stacked_matrix(), p.stacked_rhs(), {10.5, 21}, 1.0);
  ASSERT_EQ(e.status, 1);
  for (int j = 0; j < p.n; ++j) {
    EXPECT_GT(e.c[j], p.lb[j]);
    EXPECT_LT(e.c[j], p.ub[j]);
  }
  EXPECT_TRUE(std::isfinite(e.E2[0]) && e.E2[0] > 0.0 && e.E2[3] > 0.0);
}

// A box cut near its corner by a budget row of unit norm, from the deepest
// point: the centre runs into the row's face and the steps collapse there,
// a quarter of the one before from the fifth iteration on. The run fails
// once three of them show it, not a dozen iterations later when the step
// has vanished.
TEST(MaxVolumeEllipsoid, StepsCollapsingAtARowsFaceEndTheRunAtOnce) {
  const int n = 150;
  const double root = std::sqrt(static_cast<double>(n));
  Polytope p = box(std::vector<double>(n, 0.0), std::vector<double>(n, 1000.0));
  p.m = 1;
  p.A.assign(n, 1.0 / root);
  p.b = {100.0 / root};
  const std::vector<double> G = p.stacked_matrix(), h = p.stacked_rhs();
  std::vector<double> x0(n), c(n), E2(static_cast<std::size_t>(n) * n);
  ASSERT_EQ(find_interior_point(p.rows(), n, G.data(), h.data(), 80, 1e-8, x0.data()), 0);
  testing_stops::CountedStop iterations;  // counts the iterations, never stops
  Transcript said;
  const int status = max_volume_ellipsoid(p.rows(), n, G.data(), h.data(), x0.data(), 80.0, 1e-6,
                                          c.data(), E2.data(), NewtonForm::by_rows,
                                          iterations.request(), said.messages());
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said.text, "Step length in MVE vanished\n");
  EXPECT_LE(iterations.asked, 12);
}

// Rows that leave a direction free make Ahat^T diag(u) Ahat singular.
TEST(MaxVolumeEllipsoid, SingularSystemIsABreakdownNotAResult) {
  const std::vector<double> A = {-1, 1, 0, 0}, b = {-200, 300};
  const Ellipsoid e = solve(2, 2, A, b, {250, 0});
  EXPECT_EQ(e.status, 3);
  EXPECT_EQ(e.printed, "Singular or non-finite system in MVE\n");
}

TEST(MaxVolumeEllipsoid, RandomPolytopesHoldTheirEllipsoid) {
  std::mt19937 gen(77);
  for (int trial = 0; trial < 30; ++trial) {
    const int n = 2 + trial % 19;
    const Polytope p = random_polytope(gen, n, 1 + static_cast<int>(gen() % (3 * n)));
    const std::vector<double> G = p.stacked_matrix(), h = p.stacked_rhs();
    SCOPED_TRACE(trial);
    const Ellipsoid e = solve(p.rows(), n, G, h, p.inside);
    ASSERT_EQ(e.status, 0);
    // The stop test bounds the overshoot past row i by the start slack times
    // (1 + |h|) * tol.
    const std::vector<double> start_slack =
        slacks(p.rows(), n, G.data(), h.data(), p.inside.data());
    double norm_h = 0.0;
    for (double e : h) norm_h += e * e;
    const double tol2 = (1.0 + std::sqrt(norm_h)) * kTol;
    // Beyond that, the reach g c + sqrt(g E2 g) sums n products, then n^2
    // under a square root: 2 n + 4 roundings of its size and h_i's.
    for (int i = 0; i < p.rows(); ++i) {
      const double r = reach(p.rows(), n, G.data(), i, e);
      EXPECT_LE(r, h[i] + start_slack[i] * tol2 +
                       testing_rounding::roundings(2 * n + 4, std::fabs(r) + std::fabs(h[i])));
    }
    std::vector<double> factor = e.E2;
    EXPECT_EQ(la::potrf('U', n, factor.data(), n), 0);
    const std::vector<double> s = slacks(p.rows(), n, G.data(), h.data(), e.c.data());
    for (double slack : s) EXPECT_GT(slack, 0.0);
  }
}

}  // namespace
}  // namespace ostrel
