#include "population/inscribed_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/random.h"
#include "core/records.h"
#include "tests/support/random_polytope.h"
#include "tests/ellipsoid/draw_rounding.h"
#include "tests/support/transcript.h"

namespace ostrel {
namespace {

using testing_polytopes::Polytope;
using testing_polytopes::random_polytope;

constexpr double kFree = 1e20;
const std::string kGenerating = "Generating ellipsoid\n";
const std::string kTrying = "Trying to recover by adding fictitious bounds\n";
const std::string kNotInterior = "x0 is not interior\n\nAborting\n\n";

struct Outcome {
  int status = -1;
  std::string printed;
  InscribedDraw draw;
};

Outcome setup(int n, const std::vector<double>& lb, const std::vector<double>& ub,
              const std::vector<double>& A, const std::vector<double>& b,
              int iprint = SolverOptions{}.iprint) {
  Outcome s;
  s.draw.c.assign(3, 1.0);  // left over from an earlier use
  const Constraints problem{n, lb.data(), ub.data(), static_cast<int>(b.size()), A.data(),
                            b.data()};
  Transcript said;
  s.status = setup_inscribed_draw(problem, iprint, s.draw, {}, said.messages());
  s.printed = said.text;
  return s;
}

// Reseeds the source and takes the draw the optimizer's seeding takes.
void seed(RandomSource& random, int value) {
  random.reseed(value);
  random.uniform();
}

class InscribedDrawTest : public ::testing::Test {
 protected:
  void SetUp() override { seed(random, 12345); }
  RandomSource random;
};

TEST_F(InscribedDrawTest, StacksRowsThenPresentSidesUpperFirst) {
  const std::vector<double> A = {1, 2, 3}, b = {4};
  const std::vector<double> lb = {0, -kFree, -2}, ub = {kFree, 5, 3};
  const StackedRows sys = stack_bounds({3, lb.data(), ub.data(), 1, A.data(), b.data()});
  ASSERT_EQ(sys.rows, 5);
  const std::vector<double> G = {1, -1, 0, 0, 0, 2, 0, 1, 0, 0, 3, 0, 0, 1, -1};
  EXPECT_EQ(std::vector<double>(sys.G.begin(), sys.G.end()), G);
  EXPECT_EQ(std::vector<double>(sys.h.begin(), sys.h.end()), (std::vector<double>{4, 0, 5, 3, 2}));
}

struct InventedCase {
  const char* name;
  std::vector<double> lb, ub;
  // the invented rows in order: column, sign, right-hand side
  std::vector<std::vector<double>> rows;
};

TEST_F(InscribedDrawTest, InventsEveryAbsentSideInOrder) {
  const std::vector<InventedCase> cases = {
      {"from the variable's own bound",
       {5, 50, -50, -kFree, -kFree, -kFree},
       {kFree, kFree, kFree, -5, -50, 50},
       {{0, 1, 100}, {1, 1, 200}, {2, 1, 100}, {3, -1, 100}, {4, -1, 200}, {5, -1, 100}}},
      {"from the other variables' bounds", {-30, -kFree}, {50, kFree}, {{1, 1, 500}, {1, -1, 300}}},
      {"nothing bounded",
       {-kFree, -kFree},
       {kFree, kFree},
       {{0, 1, 100}, {0, -1, 100}, {1, 1, 100}, {1, -1, 100}}},
  };
  for (const InventedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.lb.size());
    const std::vector<double> A(n, 1.0), b = {1.0};
    const Constraints problem{n, c.lb.data(), c.ub.data(), 1, A.data(), b.data()};
    const StackedRows stacked = stack_bounds(problem);
    const StackedRows ext = invent_bounds(problem, stacked);
    ASSERT_EQ(ext.rows, 1 + 2 * n);
    const int first = ext.rows - static_cast<int>(c.rows.size());
    ASSERT_EQ(first, stacked.rows);
    for (int i = 0; i < stacked.rows; ++i) {
      EXPECT_EQ(ext.h[i], stacked.h[i]);
      for (int j = 0; j < n; ++j)
        EXPECT_EQ(ext.G[i + j * ext.rows], stacked.G[i + j * stacked.rows]);
    }
    for (std::size_t k = 0; k < c.rows.size(); ++k) {
      const int row = first + static_cast<int>(k);
      for (int j = 0; j < n; ++j)
        EXPECT_EQ(ext.G[row + j * ext.rows], j == c.rows[k][0] ? c.rows[k][1] : 0.0) << row;
      EXPECT_EQ(ext.h[row], c.rows[k][2]) << row;
    }
  }
}

TEST_F(InscribedDrawTest, ShapeFactorIsLowerCholeskyOrAFailure) {
  std::vector<double> E2 = {4, 2, 2, 5}, L(4, 9.0);
  Transcript said;
  EXPECT_EQ(shape_factor(2, E2.data(), L.data(), said.messages()), 0);
  EXPECT_EQ(said.text, "");
  EXPECT_EQ(L, (std::vector<double>{2, 1, 0, 2}));

  std::vector<double> indefinite = {1, 2, 2, 1};
  EXPECT_EQ(shape_factor(2, indefinite.data(), L.data(), said.messages()), 3);
  EXPECT_EQ(said.text, "Shape matrix of the ellipsoid is not positive definite\n");
  EXPECT_EQ(L, std::vector<double>(4, 0.0));
}

// Points drawn inside the ellipsoid lie inside every row and every bound.
TEST_F(InscribedDrawTest, RandomPolytopesGetFeasibleDraws) {
  std::mt19937 gen(99);
  for (int trial = 0; trial < 24; ++trial) {
    const int n = 2 + trial % 19;
    const Polytope p = random_polytope(gen, n, 1 + static_cast<int>(gen() % (3 * n)));
    SCOPED_TRACE(trial);
    Outcome s = setup(n, p.lb, p.ub, p.A, p.b);
    ASSERT_EQ(s.status, 0);
    EXPECT_EQ(s.printed, kGenerating);
    std::vector<double> x(n);
    const std::vector<double> rounding = testing_draws::coordinate_rounding(s.draw);
    for (int k = 0; k < 200; ++k) {
      draw_inscribed(s.draw, random, x.data());
      for (int i = 0; i < p.m; ++i) {
        std::vector<double> a(n);
        double ax = 0.0;
        for (int j = 0; j < n; ++j) {
          a[j] = p.A[i + j * p.m];
          ax += a[j] * x[j];
        }
        EXPECT_LE(ax, p.b[i] + testing_draws::row_rounding(a, x, p.b[i], rounding));
      }
      for (int j = 0; j < n; ++j) {
        EXPECT_GE(x[j], p.lb[j] - rounding[j]);
        EXPECT_LE(x[j], p.ub[j] + rounding[j]);
      }
    }
  }
}

// A draw is c + t L w from n direction numbers then one radius number.
TEST_F(InscribedDrawTest, DrawTakesDirectionThenRadius) {
  const int n = 3;
  const std::vector<double> lb = {0, 0, 0}, ub = {1, 2, 4}, A = {1, 1, 1}, b = {5};
  Outcome s = setup(n, lb, ub, A, b);
  ASSERT_EQ(s.status, 0);

  seed(random, 777);
  std::vector<double> w(n);
  double norm = 0.0;
  for (double& wj : w) {
    const double u = random.uniform();
    wj = 2.0 * u - 1.0;
    norm += wj * wj;
  }
  const double t = std::pow(random.uniform(), 1.0 / n);
  const std::vector<double> rounding = testing_draws::coordinate_rounding(s.draw);
  const double next = random.uniform();

  seed(random, 777);
  std::vector<double> x(n);
  draw_inscribed(s.draw, random, x.data());
  for (int i = 0; i < n; ++i) {
    double lw = 0.0;
    for (int j = 0; j <= i; ++j) lw += s.draw.L[i + j * n] * w[j] / std::sqrt(norm);
    // The draw and this sum round alike, in their own orders.
    EXPECT_NEAR(x[i], s.draw.c[i] + t * lw, 2 * rounding[i]);
  }
  EXPECT_EQ(random.uniform(), next);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) EXPECT_EQ(s.draw.L[i + j * n], 0.0);
}

TEST_F(InscribedDrawTest, SilentSettingKeepsOnlyFailureMessages) {
  const int silent = -1;
  const std::vector<double> lb = {0, 0}, ub = {1, 1}, A = {1, 1}, b = {1};
  EXPECT_EQ(setup(2, lb, ub, A, b, silent).printed, "");
  const std::vector<double> empty_b = {-1};
  EXPECT_EQ(setup(2, lb, ub, A, empty_b, silent).printed,
            "x0 is not interior\n\nAborting\n\nMVEsolver error 2\n" + kTrying +
                "MVE cannot recover. All bounds already considered!\nAborting\n");
}

// A half-plane alone has points of any depth and holds no largest ellipsoid;
// both computations succeed on the invented box around it.
TEST_F(InscribedDrawTest, UnboundedRegionRecoversOnInventedBounds) {
  const std::vector<double> free_lb = {-kFree, -kFree}, free_ub = {kFree, kFree};
  Outcome s = setup(2, free_lb, free_ub, {1, 1}, {1});
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.printed, kGenerating + "MVE error 1\n" + kTrying +
                           "Singular or non-finite system in MVE\nMVEsolver error 3\n" + kTrying);
  std::vector<double> x(2);
  const std::vector<double> rounding = testing_draws::coordinate_rounding(s.draw);
  for (int k = 0; k < 100; ++k) {
    draw_inscribed(s.draw, random, x.data());
    EXPECT_LE(x[0] + x[1], 1.0 + testing_draws::row_rounding({1, 1}, x, 1.0, rounding));
  }
}

// A box cut near its corner by a budget row of unit norm: the deepest point
// lies in the middle of the row's slab, far from the corner's simplex where
// the ellipsoid lies, and the ellipsoid's iteration from it runs the centre
// into the row's face and stalls there. From the analytic centre it
// converges to the simplex's own ellipsoid, centred at 100 / (n + 1).
TEST_F(InscribedDrawTest, BudgetNearTheBoxCornerRecoversFromTheAnalyticCentre) {
  const int n = 150;
  const double root = std::sqrt(static_cast<double>(n));
  const std::vector<double> lb(n, 0.0), ub(n, 1000.0), A(n, 1.0 / root), b = {100.0 / root};
  Outcome s = setup(n, lb, ub, A, b);
  ASSERT_EQ(s.status, 0);
  EXPECT_EQ(s.printed, kGenerating + "Step length in MVE vanished\n"
                           "MVEsolver error 1\n" + kTrying +
                           "MVE cannot recover. All bounds already considered!\n"
                           "Trying again from the analytic centre\n");
  // The iteration stops at residuals of (1 + |b|) 1e-6, about 1e-4 here.
  for (int j = 0; j < n; ++j) EXPECT_NEAR(s.draw.c[j], 100.0 / (n + 1), 1e-3);
  std::vector<double> x(n);
  const std::vector<double> rounding = testing_draws::coordinate_rounding(s.draw);
  for (int k = 0; k < 20; ++k) {
    draw_inscribed(s.draw, random, x.data());
    for (int j = 0; j < n; ++j) EXPECT_GE(x[j], -rounding[j]);
    EXPECT_LE(std::inner_product(A.begin(), A.end(), x.begin(), 0.0),
              b[0] + testing_draws::row_rounding(A, x, b[0], rounding));
  }
}

// 25 blocks of 20 variables in [0, 10], each summing to 100, with one
// variable of each block solved for, as the solved reduction writes them
// (its roundings of 1/sqrt(19) and of the sides included): 475 coordinates in
// their box and the two rows sum <= 100 and sum >= 90 of unit norm per block.
// Many rows are tied at the deepest level, and with Haswell's kernels the
// interior point search ends there on a long step of the level; the set-up
// then goes on past it. Whichever way, the first swarm is drawn inside.
TEST_F(InscribedDrawTest, BlocksOfBudgetRowsGetTheirFirstSwarmOnEveryKernel) {
  const int blocks = 25, free_per_block = 19, n = blocks * free_per_block, m = 2 * blocks;
  const double coefficient = 0.22941573387056174, upper = 22.94157338705617,
               lower = -20.647416048350554;
  const std::vector<double> lb(n, 0.0), ub(n, 10.0);
  std::vector<double> A(static_cast<std::size_t>(m) * n, 0.0), b(m);
  for (int k = 0; k < blocks; ++k) {
    b[2 * k] = upper;
    b[2 * k + 1] = lower;
    for (int j = k * free_per_block; j < (k + 1) * free_per_block; ++j) {
      A[2 * k + static_cast<std::size_t>(j) * m] = coefficient;
      A[2 * k + 1 + static_cast<std::size_t>(j) * m] = -coefficient;
    }
  }
  Outcome s = setup(n, lb, ub, A, b);
  ASSERT_EQ(s.status, 0) << s.printed;
  std::vector<double> x(n);
  const std::vector<double> rounding = testing_draws::coordinate_rounding(s.draw);
  for (int draw = 0; draw < 5; ++draw) {
    draw_inscribed(s.draw, random, x.data());
    for (int j = 0; j < n; ++j) EXPECT_GE(x[j], -rounding[j]);
    for (int k = 0; k < blocks; ++k) {
      std::vector<double> row(n, 0.0);
      for (int j = k * free_per_block; j < (k + 1) * free_per_block; ++j) row[j] = coefficient;
      const double sum = std::inner_product(row.begin(), row.end(), x.begin(), 0.0);
      EXPECT_LE(sum, upper + testing_draws::row_rounding(row, x, upper, rounding));
      EXPECT_GE(sum, -lower - testing_draws::row_rounding(row, x, lower, rounding));
    }
  }
}

struct FailureCase {
  const char* name;
  int n;
  std::vector<double> lb, ub, A, b;
  std::string printed;  // after "Generating ellipsoid\n"
  // Where rounding decides between two ends, the other transcript; empty
  // where there is one.
  std::string or_printed = {};
};

TEST_F(InscribedDrawTest, FailuresEndWithTheirMessagesAndNoStorage) {
  const std::vector<double> box_lb = {0, 0}, box_ub = {1, 1};
  const std::vector<double> free_lb = {-kFree, -kFree}, free_ub = {kFree, kFree};
  const std::string all_rows = "MVE cannot recover. All bounds already considered!\nAborting\n";
  const std::string no_recovery = "MVE cannot recover.\nAborting\n";
  const std::vector<FailureCase> cases = {
      {"empty box",
       2,
       box_lb,
       box_ub,
       {1, 1},
       {-1},
       kNotInterior + "MVEsolver error 2\n" + kTrying + all_rows},
      {"equality in a box",
       2,
       box_lb,
       box_ub,
       {1, -1, 1, -1},
       {1, -1},
       kNotInterior + "MVEsolver error 2\n" + kTrying + all_rows},
      // Along the line the reduced Newton matrix loses its 1e-14 to rounding,
      // which ends the interior point search with no depth.
      {"equality without bounds",
       2,
       free_lb,
       free_ub,
       {1, -1, 1, -1},
       {1, -1},
       "MVE error 2\n" + kTrying + kNotInterior + "MVEsolver error 2\n" + kTrying + kNotInterior +
           no_recovery},
      // In a wide box the bound rows' weights are lost to rounding across the
      // line: the interior point search ends on a singular reduced Newton
      // matrix, or passes its residual test first at a level of no depth,
      // which the start point check rejects. The kernels' summation order
      // decides; both end in the same failure.
      {"equality in a wide box",
       2,
       {-1000, -1000},
       {1000, 1000},
       {1, -1, 1, -1},
       {1, -1},
       "MVE error 2\n" + kTrying + all_rows,
       kNotInterior + "MVEsolver error 2\n" + kTrying + all_rows},
      {"equality in a wide strip",
       2,
       {-1e6, -kFree},
       {1e6, kFree},
       {1, -1, 1, -1},
       {1, -1},
       "MVE error 2\n" + kTrying + "MVE error 2\nCannot recover!\nAborting\n"},
      // The interior point of the invented box misses the true half-plane,
      // and the invented box cannot hold it either.
      {"half-plane beyond the invented box",
       2,
       free_lb,
       free_ub,
       {1, 1},
       {-1000},
       "MVE error 1\n" + kTrying + kNotInterior + "MVEsolver error 2\n" + kTrying + kNotInterior +
           no_recovery},
      // The rows leave x_1 free, and the invented side x_0 <= 100 cuts off x0.
      {"strip beyond the invented box",
       2,
       free_lb,
       free_ub,
       {-1, 1, 0, 0},
       {-200, 300},
       "Singular or non-finite system in MVE\nMVEsolver error 3\n" + kTrying + kNotInterior +
           no_recovery},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome s = setup(c.n, c.lb, c.ub, c.A, c.b);
    EXPECT_EQ(s.status, 1);
    if (c.or_printed.empty() || s.printed != kGenerating + c.or_printed) {
      EXPECT_EQ(s.printed, kGenerating + c.printed);
    }
    EXPECT_TRUE(s.draw.c.empty() && s.draw.L.empty() && s.draw.w.empty() && s.draw.y.empty());
  }
}

}  // namespace
}  // namespace ostrel
