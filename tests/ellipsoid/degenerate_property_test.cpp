// Seeded random polytopes that are flat, unbounded, empty or ordinary, through
// the interior point finder, the ellipsoid solver and the first-swarm setup:
// every status is a documented one, a success carries finite numbers, and a
// setup that succeeds draws only points that satisfy every row.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/random.h"
#include "core/records.h"
#include "ellipsoid/inscribed_ellipsoid.h"
#include "ellipsoid/interior_point.h"
#include "ellipsoid/many_rows.h"
#include "population/inscribed_draw.h"
#include "tests/support/random_polytope.h"
#include "tests/ellipsoid/draw_rounding.h"

namespace ostrel {
namespace {

using testing_polytopes::Polytope;

enum class Shape { ordinary, flat, unbounded, empty };

// Adds to an ordinary polytope what makes it degenerate: a row and its
// negation (no room between them), no bounds at all, or a row that no point
// of the box satisfies.
Polytope shaped(std::mt19937& gen, int n, int m, Shape shape) {
  Polytope p = testing_polytopes::random_polytope(gen, n, m);
  if (shape == Shape::ordinary) return p;
  if (shape == Shape::unbounded) {
    p.lb.assign(n, -1e20);
    p.ub.assign(n, 1e20);
    return p;
  }
  // One more row pair: a_0 x <= c and, flat, -a_0 x <= -c; empty, -a_0 x <= -c - 1e6.
  const int rows = p.m + 1;
  std::vector<double> A(static_cast<std::size_t>(rows) * n);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < p.m; ++i) A[i + j * rows] = p.A[i + j * p.m];
    A[p.m + j * rows] = -p.A[0 + j * p.m];
  }
  p.b.push_back(shape == Shape::flat ? -p.b[0] : -p.b[0] - 1e6);
  p.A = A;
  p.m = rows;
  return p;
}

bool all_finite(const std::vector<double>& v) {
  for (double e : v) {
    if (!std::isfinite(e)) return false;
  }
  return true;
}

// Runs `trials` polytopes, the shapes in turn, with n = 2 .. 8 and
// cuts(trial) rows before the shape's own.
void expect_documented_outcomes(unsigned seed, int trials, int (*cuts)(int trial)) {
  std::mt19937 gen(seed);
  const int silent = -1;
  RandomSource random;
  random.reseed(5);
  random.uniform();  // the draw the optimizer's seeding takes
  int succeeded[4][2] = {};
  for (int trial = 0; trial < trials; ++trial) {
    const int n = 2 + trial % 7;
    const Shape shape = static_cast<Shape>(trial % 4);
    const Polytope p = shaped(gen, n, cuts(trial), shape);
    SCOPED_TRACE(::testing::Message()
                 << "trial " << trial << " n " << n << " shape " << static_cast<int>(shape));
    const Constraints problem{n, p.lb.data(), p.ub.data(), p.m, p.A.data(), p.b.data()};
    StackedRows stacked = stack_bounds(problem);
    std::vector<double> x0(n);
    const int found = find_interior_point(stacked.rows, n, stacked.G.data(), stacked.h.data(), 80,
                                          1e-8, x0.data());
    EXPECT_TRUE(found >= 0 && found <= 3) << found;
    if (found == 0) {
      EXPECT_TRUE(all_finite(x0));
      std::vector<double> c(n), E2(static_cast<std::size_t>(n) * n);
      const int ellipsoid =
          max_volume_ellipsoid(stacked.rows, n, stacked.G.data(), stacked.h.data(), x0.data(), 80.0,
                               1e-6, c.data(), E2.data());
      EXPECT_TRUE(ellipsoid >= 0 && ellipsoid <= 3) << ellipsoid;
      if (ellipsoid <= 1) {
        EXPECT_TRUE(all_finite(c));
        EXPECT_TRUE(all_finite(E2));
      }
    }

    InscribedDraw draw;
    const int setup = setup_inscribed_draw(problem, silent, draw);
    ASSERT_TRUE(setup == 0 || setup == 1) << setup;
    if (shape == Shape::flat || shape == Shape::empty) {
      EXPECT_EQ(setup, 1);
    }
    ++succeeded[static_cast<int>(shape)][setup];
    if (setup != 0) continue;
    std::vector<double> point(n);
    const std::vector<double> rounding = testing_draws::coordinate_rounding(draw);
    for (int k = 0; k < 20; ++k) {
      draw_inscribed(draw, random, point.data());
      ASSERT_TRUE(all_finite(point));
      const std::vector<double> slack =
          testing_polytopes::slacks(p.m, n, p.A.data(), p.b.data(), point.data());
      for (int i = 0; i < p.m; ++i) {
        std::vector<double> a(n);
        for (int j = 0; j < n; ++j) a[j] = p.A[i + static_cast<std::size_t>(j) * p.m];
        EXPECT_GE(slack[i], -testing_draws::row_rounding(a, point, p.b[i], rounding)) << i;
      }
      for (int j = 0; j < n; ++j) {
        EXPECT_GE(point[j], p.lb[j] - rounding[j]);
        EXPECT_LE(point[j], p.ub[j] + rounding[j]);
      }
    }
  }
  // Every ordinary and every unbounded polytope gets its first swarm, the
  // latter on invented bounds.
  EXPECT_EQ(succeeded[static_cast<int>(Shape::ordinary)][1], 0);
  EXPECT_EQ(succeeded[static_cast<int>(Shape::unbounded)][1], 0);
}

TEST(DegeneratePolytopes, EndInDocumentedStatusesWithFiniteResults) {
  expect_documented_outcomes(777, 80, [](int trial) { return 2 + trial % 5; });
}

// The same beyond kManyRows rows, where both solvers take their scalable forms.
TEST(DegeneratePolytopes, EndInDocumentedStatusesWithManyRows) {
  expect_documented_outcomes(778, 16, [](int trial) { return kManyRows + 100 * (trial % 5); });
}

}  // namespace
}  // namespace ostrel
