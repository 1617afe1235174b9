// The solved rule: which variables it solves for, what it leaves as a box,
// and that it keeps the structure of the equalities: a budget row over many
// variables and blocks of rows over disjoint variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/records.h"
#include "reduction/mapping.h"
#include "reduction/reduction.h"
#include "tests/reduction/model.h"

namespace ostrel {
namespace {

using testing_reduction::as_vector;
using testing_reduction::factor_rounding;
using testing_reduction::kInf;
using testing_reduction::Model;
using testing_reduction::Vector;
using O = RowRef::Origin;
using S = RowRef::Side;

Reduction solved(Model& model) { return reduce(model.view(), {}, ReductionRule::solved); }

TEST(PivotPreference, CountsTheAbsentSides) {
  struct Case {
    double lb, ub, preference;
  };
  for (const Case& c : std::vector<Case>{{0, 1, 1}, {-kInf, 1, 2}, {0, kInf, 2}, {-kInf, kInf, 4},
                                         {-1e20, 1e20, 4}, {3, 3, 1}}) {
    EXPECT_EQ(pivot_preference(c.lb, c.ub), c.preference) << c.lb << " " << c.ub;
  }
}

TEST(AutomaticRule, OrthonormalUpToTheThresholdOfCoupledVariablesSolvedBeyond) {
  struct Case {
    ReductionRule asked;
    int coupled;
    ReductionRule rule;
  };
  const int up_to = kOrthonormalUpTo;
  const std::vector<Case> cases = {
      {ReductionRule::automatic, 0, ReductionRule::orthonormal},
      {ReductionRule::automatic, up_to, ReductionRule::orthonormal},
      {ReductionRule::automatic, up_to + 1, ReductionRule::solved},
      {ReductionRule::orthonormal, up_to + 1, ReductionRule::orthonormal},
      {ReductionRule::solved, 1, ReductionRule::solved},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rule_for(c.asked, c.coupled), c.rule)
        << static_cast<int>(c.asked) << " with " << c.coupled << " coupled";
  }
}

// The count is of the variables the equalities touch: a budget row over the
// threshold's number of them, beside as many variables no row touches, is
// reduced by the orthonormal rule; one variable more on the row, by the
// solved one.
TEST(AutomaticRule, CountsTheVariablesTheEqualitiesTouch) {
  for (const int on_row : {kOrthonormalUpTo, kOrthonormalUpTo + 1}) {
    SCOPED_TRACE(on_row);
    const int n = on_row + kOrthonormalUpTo;
    Model model(n);
    Vector budget(n, 0.0);
    for (int j = 0; j < n; ++j) model.bound(j, 0, 10);
    for (int j = 0; j < on_row; ++j) budget[j] = 1.0;
    model.equal(budget, 100);
    const Reduction red = reduce(model.view(), {}, ReductionRule::automatic);
    ASSERT_EQ(red.status, ReductionStatus::reduced);
    EXPECT_EQ(red.map.solved.empty(), on_row == kOrthonormalUpTo);
    EXPECT_EQ(red.map.coupled.empty(), on_row > kOrthonormalUpTo);
  }
}

// a0 x0 + a1 x1 = 1 with x0 in [0, 1] and x1 bounded as the case says: the
// basic variable is the one of larger |a_j| times its preference, and only its
// bounds become rows.
TEST(SolvedRule, SolvesForTheColumnOfLargestWeightedSize) {
  struct Case {
    std::string name;
    double a0, x1_lower, x1_upper;
    int basic;
  };
  const std::vector<Case> cases = {
      {"free beside bounded, like coefficients", 1.0, -kInf, kInf, 1},
      {"half-bounded beside bounded", 1.0, 0.0, kInf, 1},
      {"half-bounded the other way", 1.0, -kInf, 0.0, 1},
      {"bounded of 1.9 times the coefficient gives way to half-bounded", 1.9, 0.0, kInf, 1},
      {"bounded of 2.1 times the coefficient beats half-bounded", 2.1, 0.0, kInf, 0},
      {"bounded of 3.9 times the coefficient gives way to free", 3.9, -kInf, kInf, 1},
      {"bounded of 4.1 times the coefficient beats free", 4.1, -kInf, kInf, 0},
  };
  for (const Case& c : cases) {
    Model model(2);
    model.bound(0, 0, 1).bound(1, c.x1_lower, c.x1_upper).equal({c.a0, 1}, 1);
    const Reduction red = solved(model);
    ASSERT_EQ(red.status, ReductionStatus::reduced) << c.name;
    EXPECT_EQ(as_vector(red.map.solved), std::vector<int>{c.basic}) << c.name;
    EXPECT_EQ(as_vector(red.map.carried), std::vector<int>{1 - c.basic}) << c.name;
    for (int r = 0; r < red.problem.m; ++r) {
      EXPECT_TRUE(red.problem.origin[r].origin == O::variable &&
                  red.problem.origin[r].index == c.basic)
          << c.name << ", row " << r;
    }
  }
}

// sum x = 100 with 0 <= x <= 10 over 1000 variables: x0 is solved for, the
// other 999 are the box of z as the model bounds them, and the two sides of
// x0 are the only rows.
TEST(SolvedRule, ABudgetRowIsTwoRowsAndABox) {
  const int n = 1000;
  Model model(n);
  for (int j = 0; j < n; ++j) model.bound(j, 0, 10);
  model.equal(Vector(n, 1.0), 100);
  const Reduction red = solved(model);

  ASSERT_EQ(red.status, ReductionStatus::reduced);
  ASSERT_EQ(red.dim(), n - 1);
  EXPECT_EQ(as_vector(red.map.solved), std::vector<int>{0});
  EXPECT_EQ(red.map.solved_rows.rows(), 1);
  EXPECT_EQ(red.map.solved_rows.column.size(), static_cast<std::size_t>(n - 1));
  const ReducedProblem& p = red.problem;
  for (int k = 0; k < p.dim; ++k) {
    EXPECT_EQ(red.map.carried[k], k + 1);
    EXPECT_EQ(p.zlb[k], 0.0);
    EXPECT_EQ(p.zub[k], 10.0);
  }
  ASSERT_EQ(p.m, 2);
  EXPECT_TRUE(p.origin[0].origin == O::variable && p.origin[0].index == 0 &&
              p.origin[0].side == S::lower);
  EXPECT_TRUE(p.origin[1].origin == O::variable && p.origin[1].index == 0 &&
              p.origin[1].side == S::upper);

  // A point of the box: x0 = 100 - the others, the budget kept to rounding
  // of its n terms.
  Vector z(n - 1);
  for (int k = 0; k < n - 1; ++k) z[k] = 0.1 * (k % 3);
  const Buffer<double> x = map_point(red.map, z.data());
  double sum = 0.0, size = 0.0;
  for (int j = 0; j < n; ++j) {
    sum += x[j];
    size += std::fabs(x[j]);
  }
  for (int k = 0; k < n - 1; ++k) EXPECT_EQ(x[k + 1], z[k]);
  EXPECT_NEAR(sum, 100.0, factor_rounding(n, size));
  testing_reduction::expect_rows_mean_the_model(red, model, z);
}

// Three blocks of rows over disjoint variables (4 each, 2 rows each) and an
// inequality over one block: each basic variable's row of Z names only the
// variables of its block, and each reduced row only those its model row
// reaches.
TEST(SolvedRule, RowsOverDisjointVariablesStaySparse) {
  Model model(12);
  for (int j = 0; j < 12; ++j) model.bound(j, -5, 5);
  for (int b = 0; b < 3; ++b) {
    Vector first(12, 0.0), second(12, 0.0);
    for (int t = 0; t < 4; ++t) {
      first[4 * b + t] = 1.0 + t;
      second[4 * b + t] = t % 2 == 0 ? 1.0 : -0.5 * (b + 1);
    }
    model.equal(first, 1.0 + b).equal(second, 0.5);
  }
  Vector inequality(12, 0.0);
  for (int t = 0; t < 4; ++t) inequality[4 + t] = 1.0;
  model.row(inequality, -kInf, 2);
  const Reduction red = solved(model);

  ASSERT_EQ(red.status, ReductionStatus::reduced);
  ASSERT_EQ(red.dim(), 6);
  ASSERT_EQ(red.map.solved.size(), 6u);
  const SparseRows& rows = red.map.solved_rows;
  for (int i = 0; i < rows.rows(); ++i) {
    const int block = red.map.solved[i] / 4;
    EXPECT_LE(rows.start[i + 1] - rows.start[i], 2) << "basic x" << red.map.solved[i];
    for (int e = rows.start[i]; e < rows.start[i + 1]; ++e) {
      EXPECT_EQ(red.map.carried[rows.column[e]] / 4, block) << "basic x" << red.map.solved[i];
    }
  }
  const ReducedProblem& p = red.problem;
  ASSERT_TRUE(p.origin[0].origin == O::constraint && p.origin[0].index == 6);
  for (int k = 0; k < p.dim; ++k) {
    if (red.map.carried[k] / 4 != 1) {
      EXPECT_EQ(p.A[static_cast<std::size_t>(k) * p.m], 0.0) << k;
    }
  }
  for (const Vector& z : {Vector(6, 0.0), Vector{1, -2, 0.5, 3, -1, 2}}) {
    testing_reduction::expect_rows_mean_the_model(red, model, z);
  }
}

// A free variable that an equality holds is solved for and adds no row: a
// slack that carries a sum leaves the summed variables their box.
TEST(SolvedRule, AFreeVariableAddsNoRow) {
  Model model(4);
  model.bound(0, 0, 1).bound(1, 0, 2).bound(2, -1, 1);
  model.equal({1, 1, 1, -1}, 0);
  const Reduction red = solved(model);
  ASSERT_EQ(red.status, ReductionStatus::reduced);
  EXPECT_EQ(as_vector(red.map.solved), std::vector<int>{3});
  EXPECT_EQ(red.problem.m, 0);
  EXPECT_EQ(Vector(red.problem.zlb.begin(), red.problem.zlb.end()), (Vector{0, 0, -1}));
  EXPECT_EQ(Vector(red.problem.zub.begin(), red.problem.zub.end()), (Vector{1, 2, 1}));
}

}  // namespace
}  // namespace ostrel
