// The reduction on small models whose answers are known by hand: which rows
// are equalities, the rank and the dependent rows, inconsistent data, the
// single point, the reduced rows and box, and the maps between x and z.
#include "reduction/reduction.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/records.h"
#include "reduction/mapping.h"
#include "reduction/report.h"
#include "tests/reduction/model.h"
#include "tests/support/rounding.h"

namespace ostrel {
namespace {

using testing_reduction::factor_rounding;
using testing_reduction::kInf;
using testing_reduction::Model;
using testing_reduction::Vector;
using O = RowRef::Origin;
using S = RowRef::Side;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The orthonormal rule, whose basis the tests below know by hand.
Reduction orthonormal(Model& model) { return reduce(model.view(), {}, ReductionRule::orthonormal); }
const double kRoot2 = std::sqrt(2.0);

bool same(const RowRef& a, const RowRef& b) {
  return a.origin == b.origin && a.index == b.index && a.side == b.side;
}

std::vector<int> as_vector(const Buffer<int>& list) { return {list.begin(), list.end()}; }

// The rank of a set of rows, by Gram-Schmidt with a loose tolerance.
int rank_of(std::vector<Vector> rows) {
  int rank = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t k = 0; k < i; ++k) {
      const double c = testing_reduction::dot(rows[i], rows[k]);
      for (std::size_t j = 0; j < rows[i].size(); ++j) rows[i][j] -= c * rows[k][j];
    }
    const double norm = std::sqrt(testing_reduction::dot(rows[i], rows[i]));
    if (norm < 1e-9) {
      std::fill(rows[i].begin(), rows[i].end(), 0.0);
      continue;
    }
    for (double& v : rows[i]) v /= norm;
    ++rank;
  }
  return rank;
}

TEST(Detection, EqualityRowsAndFixedVariables) {
  struct Case {
    double lo, hi;
    bool equality;
  };
  const double third = 1.0 / 3.0;
  for (const Case& c : std::vector<Case>{{1, 1, true},
                                         {1, 1 + 4e-15, true},     // within 10 eps (|lo|+|hi|)
                                         {1, 1 + 5e-15, false},
                                         {1 + 4e-15, 1, true},     // reversed by rounding
                                         {0, 2e-15, true},         // within 10 eps of 1
                                         {0, 3e-15, false},
                                         {1e6, 1e6 + 4e-9, true},
                                         {1e6, 1e6 + 5e-9, false},
                                         {third, third, true},
                                         {-kInf, 5, false},
                                         {5, kInf, false},
                                         {1e20, 1e20, false},      // a side at 1e20 is absent
                                         {-1e20, -1e20, false}}) {
    EXPECT_EQ(is_equality_row(c.lo, c.hi), c.equality) << c.lo << " " << c.hi;
  }
  EXPECT_TRUE(is_fixed_variable(2, 2));
  EXPECT_FALSE(is_fixed_variable(2, 2 + 1e-15));
  EXPECT_FALSE(is_fixed_variable(-1e20, -1e20));
  EXPECT_FALSE(is_fixed_variable(1e20, 1e20));
}

TEST(Detection, ReductionIsNeededForAnEqualityOrForRowsBesideAFixedVariable) {
  struct Case {
    std::string name;
    Model model;
    bool needed;
  };
  std::vector<Case> cases = {
      {"a fixed variable without rows", Model(2).bound(0, 1, 1), false},
      {"inequalities only", Model(2).row({1, 1}, -kInf, 1).row({1, -1}, 0, 2), false},
      {"an equality", Model(2).row({1, 1}, -kInf, 1).equal({1, -1}, 0), true},
      {"an inequality and a fixed variable", Model(2).row({1, 1}, -kInf, 1).bound(1, 3, 3), true},
      {"a row without sides and a fixed variable", Model(2).row({1, 1}, -kInf, kInf).bound(1, 3, 3),
       false},
      {"an equality without coefficients", Model(2).equal({0, 0}, 0), true},
  };
  for (Case& c : cases) EXPECT_EQ(needs_reduction(c.model.view()), c.needed) << c.name;
}

// Rows 1 and 3 repeat rows 0 and 0 + 2: two of the four go, and the two kept
// still span all four.
TEST(Factor, DropsTheDependentRowsAndKeepsTheLeastNormSolution) {
  Model model(4);
  for (int j = 0; j < 4; ++j) model.bound(j, -10, 10);
  model.equal({1, 1, 0, 0}, 2)
      .equal({2, 2, 0, 0}, 4)
      .equal({0, 0, 1, -1}, 0)
      .equal({1, 1, 1, -1}, 2)
      .row({1, 0, 0, 0}, -kInf, 5);
  const Reduction red = orthonormal(model);

  EXPECT_EQ(red.status, ReductionStatus::reduced);
  EXPECT_EQ(red.equality_rows, 4);
  EXPECT_EQ(red.rank, 2);
  EXPECT_EQ(red.dim(), 2);
  EXPECT_TRUE(red.conflicts.empty());
  ASSERT_EQ(red.dependent.size(), 2u);
  std::vector<bool> dropped(4, false);
  for (const RowRef& r : red.dependent) {
    EXPECT_EQ(r.origin, O::constraint);
    EXPECT_EQ(r.side, S::equal);
    dropped[r.index] = true;
  }
  std::vector<Vector> kept;
  for (int i = 0; i < 4; ++i) {
    if (!dropped[i]) kept.push_back(model.rows[i]);
  }
  EXPECT_EQ(rank_of(kept), 2);

  const Vector least_norm = {1, 1, 0, 0};
  // The kept rows are orthogonal: x_p is as well-conditioned as the factors.
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(red.map.xp[j], least_norm[j], factor_rounding(4, 2)) << j;
  testing_reduction::expect_orthonormal_null_space(red, model);
}

TEST(Factor, NamesTheDependentRowThatContradictsTheOthers) {
  Model model(2);
  model.equal({1, 1}, 2).equal({2, 2}, 5);
  const Reduction red = reduce(model.view());

  EXPECT_EQ(red.status, ReductionStatus::infeasible);
  ASSERT_EQ(red.dependent.size(), 1u);
  ASSERT_EQ(red.conflicts.size(), 1u);
  EXPECT_TRUE(same(red.conflicts[0].row, red.dependent[0]));
  // (x0 + x1) / sqrt 2 is 2 / sqrt 2 by one row and 2.5 / sqrt 2 by the other.
  EXPECT_NEAR(red.conflicts[0].residual, 0.5 / kRoot2, factor_rounding(2, 2.5 / kRoot2));
  EXPECT_EQ(red.problem.m, 0);
}

TEST(Factor, EqualitiesOverFixedVariablesAndRowsWithoutCoefficients) {
  struct Case {
    std::string name;
    Model model;
    int conflict_row;  // -1: none
    double residual;
  };
  std::vector<Case> cases = {
      {"a row on a fixed variable that agrees", Model(2).bound(0, 1, 1).equal({2, 0}, 2), -1, 0},
      {"a row on a fixed variable that disagrees", Model(2).bound(0, 1, 1).equal({2, 0}, 4), 0,
       1.0},
      {"a row without coefficients, 0 = 0", Model(2).equal({0, 0}, 0), -1, 0},
      {"a row without coefficients, 0 = 1", Model(2).equal({0, 0}, 1), 0, 1.0},
  };
  for (Case& c : cases) {
    const Reduction red = reduce(c.model.view());
    ASSERT_EQ(red.dependent.size(), 1u) << c.name;
    if (c.conflict_row < 0) {
      EXPECT_EQ(red.status, ReductionStatus::reduced) << c.name;
      EXPECT_TRUE(red.conflicts.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(red.status, ReductionStatus::infeasible) << c.name;
    ASSERT_EQ(red.conflicts.size(), 1u) << c.name;
    EXPECT_TRUE(same(red.conflicts[0].row, {O::constraint, c.conflict_row, S::equal})) << c.name;
    EXPECT_NEAR(red.conflicts[0].residual, c.residual, factor_rounding(2, 4)) << c.name;
  }
}

TEST(SinglePoint, IsTheAnswerWhenTheEqualitiesLeaveNoFreedom) {
  Model model(2);
  model.bound(0, 0, 5).bound(1, 0, 5).equal({1, 1}, 3).equal({1, -1}, 1).row({1, 0}, -kInf, 4);
  const Reduction red = reduce(model.view());

  EXPECT_EQ(red.status, ReductionStatus::single_point);
  EXPECT_EQ(red.dim(), 0);
  EXPECT_EQ(red.problem.m, 0);
  const Buffer<double> x = map_point(red.map, nullptr);
  // The two rows are orthogonal.
  EXPECT_NEAR(x[0], 2.0, factor_rounding(2, 3));
  EXPECT_NEAR(x[1], 1.0, factor_rounding(2, 3));
}

TEST(SinglePoint, OutsideABoundOrARowIsInfeasible) {
  struct Case {
    std::string name;
    Model model;
    RowRef conflict;
    double residual;
  };
  Model base(2);
  base.bound(0, 0, 5).bound(1, 0, 5).equal({1, 1}, 3).equal({1, -1}, 1);
  std::vector<Case> cases = {
      {"above an upper bound", Model(base).bound(0, 0, 1.5), {O::variable, 0, S::upper}, 0.5},
      {"below a lower bound", Model(base).bound(1, 1.25, 5), {O::variable, 1, S::lower}, 0.25},
      {"below a row's lower side", Model(base).row({0, 2}, 3, kInf), {O::constraint, 2, S::lower},
       0.5},
  };
  for (Case& c : cases) {
    const Reduction red = reduce(c.model.view());
    EXPECT_EQ(red.status, ReductionStatus::infeasible) << c.name;
    ASSERT_EQ(red.conflicts.size(), 1u) << c.name;
    EXPECT_TRUE(same(red.conflicts[0].row, c.conflict)) << c.name;
    EXPECT_NEAR(red.conflicts[0].residual, c.residual, factor_rounding(2, 5)) << c.name;
  }
}

// 3 x = 1 puts x within rounding of 1/3: a bound there, a hair to either
// side, is kept by the point handed back and is no conflict.
TEST(SinglePoint, ABoundAtThePointHoldsExactly) {
  const double third = 1.0 / 3.0;
  for (double bound : {std::nextafter(third, 0.0), third, std::nextafter(third, 1.0)}) {
    for (bool lower : {true, false}) {
      Model model(1);
      model.equal({3}, 1);
      if (lower) {
        model.bound(0, bound, kInf);
      } else {
        model.bound(0, -kInf, bound);
      }
      const Reduction red = reduce(model.view());
      ASSERT_EQ(red.status, ReductionStatus::single_point) << bound << " " << lower;
      const double x = map_point(red.map, nullptr)[0];
      if (lower) {
        EXPECT_GE(x, bound);
      } else {
        EXPECT_LE(x, bound);
      }
    }
  }
}

// x3 is fixed, x0 + x1 + x3 = 4 couples x0 and x1, x2 is carried unchanged.
Model mixed_model() {
  Model model(4);
  model.bound(0, 0, 3).bound(1, -1, kInf).bound(3, 2, 2);
  model.equal({1, 1, 0, 1}, 4).row({1, 0, -1, 0}, -kInf, 1).row({0, 1, 0, 1}, 0, 10);
  return model;
}

TEST(ReducedProblem, EqualitiesInequalitiesAndAFixedVariable) {
  Model model = mixed_model();
  const Reduction red = orthonormal(model);

  EXPECT_EQ(red.status, ReductionStatus::reduced);
  EXPECT_EQ(red.equality_rows, 1);
  EXPECT_EQ(red.fixed, 1);
  EXPECT_EQ(red.rank, 2);
  EXPECT_EQ(red.dim(), 2);
  EXPECT_EQ(as_vector(red.map.coupled), (std::vector<int>{0, 1}));
  EXPECT_EQ(as_vector(red.map.carried), (std::vector<int>{2}));
  EXPECT_EQ(as_vector(red.map.fixed), (std::vector<int>{3}));
  EXPECT_EQ(red.map.xp[3], 2.0);
  EXPECT_NEAR(red.map.xp[0], 1.0, factor_rounding(2, 4));
  EXPECT_NEAR(red.map.xp[1], 1.0, factor_rounding(2, 4));
  testing_reduction::expect_orthonormal_null_space(red, model);

  // The inequality sides in the model's order, the lower side first, then
  // the bounds of the coupled variables; x2 has none and x1 no upper one.
  const std::vector<RowRef> order = {{O::constraint, 1, S::upper}, {O::constraint, 2, S::lower},
                                     {O::constraint, 2, S::upper}, {O::variable, 0, S::lower},
                                     {O::variable, 0, S::upper},   {O::variable, 1, S::lower}};
  ASSERT_EQ(red.problem.m, static_cast<int>(order.size()));
  for (std::size_t r = 0; r < order.size(); ++r) {
    EXPECT_TRUE(same(red.problem.origin[r], order[r])) << "row " << r;
  }
  for (const Vector& z : {Vector{0, 0}, Vector{0.7, -2}, Vector{-3, 5}}) {
    testing_reduction::expect_rows_mean_the_model(red, model, z);
  }
}

// Without equality rows the rows are today's, less the fixed variable's
// share, and the box of z is the box of the free variables.
TEST(ReducedProblem, OnlyFixedVariablesLeaveTheOtherCoordinatesAsTheyAre) {
  Model model(3);
  model.bound(0, -1, 4).bound(1, 0, kInf).bound(2, 1, 1).row({1, 1, 1}, -kInf, 3);
  const Reduction red = reduce(model.view());

  EXPECT_EQ(red.status, ReductionStatus::reduced);
  EXPECT_EQ(red.rank, 1);
  EXPECT_TRUE(red.map.coupled.empty());
  EXPECT_EQ(as_vector(red.map.carried), (std::vector<int>{0, 1}));
  ASSERT_EQ(red.problem.m, 1);
  // The row (1, 1) over x0 and x1, its side 3 - 1 less the fixed share, scaled
  // by its norm: the norm and the division round, 4 roundings in all.
  const double scaling = testing_rounding::roundings(4, 2 / kRoot2);
  EXPECT_NEAR(red.problem.A[0], 1 / kRoot2, scaling);
  EXPECT_NEAR(red.problem.A[1], 1 / kRoot2, scaling);
  EXPECT_NEAR(red.problem.b[0], 2 / kRoot2, scaling);
  EXPECT_EQ(red.problem.zlb[0], -1.0);
  EXPECT_EQ(red.problem.zub[0], 4.0);
  EXPECT_EQ(red.problem.zlb[1], 0.0);
  EXPECT_EQ(red.problem.zub[1], kInf);
}

// An inequality parallel to the equality x0 + x1 = 2 loses its coefficients:
// it goes when the equality keeps it and is a conflict when it cannot hold.
TEST(ReducedProblem, ARowWhoseCoefficientsVanish) {
  struct Case {
    Vector a;
    double lo, hi;
    bool holds;
    S side;
    double residual;
  };
  for (const Case& c : std::vector<Case>{{{1, 1}, -kInf, 3, true, S::upper, 0},
                                         {{1, 1}, 2, kInf, true, S::lower, 0},
                                         {{2, 2}, -kInf, 4, true, S::upper, 0},
                                         {{0, 0}, -kInf, 0, true, S::upper, 0},
                                         {{1, 1}, -kInf, 1, false, S::upper, 1 / kRoot2},
                                         {{1, 1}, 3, kInf, false, S::lower, 1 / kRoot2},
                                         {{2, 2}, 0, 3, false, S::upper, 0.5 / kRoot2},
                                         {{0, 0}, -kInf, -1, false, S::upper, 1}}) {
    Model model(2);
    model.equal({1, 1}, 2).row(c.a, c.lo, c.hi);
    const Reduction red = reduce(model.view());
    const std::string name = std::to_string(c.a[0]) + " " + std::to_string(c.hi);
    EXPECT_EQ(red.problem.m, 0) << name;
    if (c.holds) {
      EXPECT_EQ(red.status, ReductionStatus::reduced) << name;
      EXPECT_TRUE(red.conflicts.empty()) << name;
      continue;
    }
    EXPECT_EQ(red.status, ReductionStatus::infeasible) << name;
    ASSERT_EQ(red.conflicts.size(), 1u) << name;
    EXPECT_TRUE(same(red.conflicts[0].row, {O::constraint, 1, c.side})) << name;
    EXPECT_NEAR(red.conflicts[0].residual, c.residual, factor_rounding(2, 4)) << name;
  }
}

// x0 - x1 = 1 leaves z0 = +-(x0 + x1) / sqrt 2; x2 is carried as z1.
Model sloped_model(double x1_lower) {
  Model model(3);
  model.bound(0, 0, 1).bound(1, x1_lower, 2).bound(2, -3, 4).equal({1, -1, 0}, 1);
  return model;
}

double basis_sign(const Reduction& red) { return red.map.basis[0] > 0 ? 1.0 : -1.0; }

TEST(ReducedProblem, TheBoxOfZIsTheRangeOfZOverTheBoxOfX) {
  Model bounded = sloped_model(-1);
  const Reduction red = orthonormal(bounded);
  ASSERT_EQ(red.dim(), 2);
  const double s = basis_sign(red);
  EXPECT_NEAR(red.map.basis[0], s / kRoot2, factor_rounding(2, 1));
  EXPECT_NEAR(red.map.basis[1], s / kRoot2, factor_rounding(2, 1));
  // z0 = s (x0 + x1) / sqrt 2 with x0 + x1 in [-1, 3], widened by rounding
  // only: the sum of |Z_j0| max(|lb_j - xp_j|, |ub_j - xp_j|) is below 3.
  const double low = s > 0 ? -1 / kRoot2 : -3 / kRoot2, high = s > 0 ? 3 / kRoot2 : 1 / kRoot2;
  const double widening = factor_rounding(2, 3);
  EXPECT_LE(red.problem.zlb[0], low);
  EXPECT_GE(red.problem.zlb[0], low - widening);
  EXPECT_GE(red.problem.zub[0], high);
  EXPECT_LE(red.problem.zub[0], high + widening);
  EXPECT_EQ(red.problem.zlb[1], -3.0);
  EXPECT_EQ(red.problem.zub[1], 4.0);

  // Without a lower bound on x1 the side of z0 that needs it is absent.
  Model open = sloped_model(-kInf);
  const Reduction unbounded = orthonormal(open);
  const double t = basis_sign(unbounded);
  EXPECT_EQ(t > 0 ? unbounded.problem.zlb[0] : unbounded.problem.zub[0], -t * kNone);
  EXPECT_NEAR(t > 0 ? unbounded.problem.zub[0] : unbounded.problem.zlb[0], t * 3 / kRoot2,
              widening);
}

// The two rows fix x0 = 2 and leave 0.3 x1 + 0.7 x2 = 0 free. x0 has no
// bounds: rounding must not let its row of Z open the box of z.
TEST(ReducedProblem, AVariableTheEqualitiesDetermineStaysPut) {
  Model model(3);
  model.bound(1, -1, 1).bound(2, -1, 1).equal({0.1, 0.3, 0.7}, 0.2).equal({0.1, -0.3, -0.7}, 0.2);
  const Reduction red = orthonormal(model);
  ASSERT_EQ(red.status, ReductionStatus::reduced);
  ASSERT_EQ(red.dim(), 1);
  // The two rows meet at an angle whose cosine is -0.966 (a condition number
  // of 7.6): x_p is within that many times the factors' rounding.
  EXPECT_NEAR(red.map.xp[0], 2.0, 8 * factor_rounding(3, 2));
  EXPECT_LT(red.problem.zub[0], 2.0);
  EXPECT_GT(red.problem.zlb[0], -2.0);
  for (double z : {-1.0, 0.3, 5.0}) EXPECT_EQ(map_point(red.map, &z)[0], red.map.xp[0]) << z;
}

TEST(Guess, MapsToZAndBack) {
  Model model = sloped_model(-1);
  const Reduction red = orthonormal(model);
  const double s = basis_sign(red);

  const Vector on_the_equality = {1, 0, 3};
  const Buffer<double> z = map_guess(red.map, on_the_equality.data());
  ASSERT_EQ(z.size(), 2u);
  testing_reduction::expect_round_trip(red, on_the_equality, "on the equality");

  // Off the equality: the component along Z is kept (x_p = (0.5, -0.5, 0)).
  const Vector off = {1, 1, 3};
  EXPECT_NEAR(map_guess(red.map, off.data())[0], s * kRoot2, factor_rounding(2, 1.5));

  // An unknown coupled coordinate stands for x_p's; a carried one is passed on.
  const Vector unknown = {kNaN, 1, kNaN};
  const Buffer<double> zu = map_guess(red.map, unknown.data());
  EXPECT_NEAR(zu[0], s * 1.5 / kRoot2, factor_rounding(2, 1.5));
  EXPECT_TRUE(std::isnan(zu[1]));
  const Vector infinite = {kInf, 1, 2};
  EXPECT_NEAR(map_guess(red.map, infinite.data())[0], s * 1.5 / kRoot2, factor_rounding(2, 1.5));

  EXPECT_TRUE(map_guess(red.map, nullptr).empty());
}

TEST(Mapping, ClampsIntoTheBoundsAndSetsFixedVariablesExactly) {
  Model model = sloped_model(-1);
  const Reduction red = orthonormal(model);
  const double s = basis_sign(red);
  // Far out along z0 both coupled variables pass their upper bounds.
  const Vector z = {s * 10, 100, -s * 10, -100, 0, 0.5};
  Vector x(9, 0.0);
  Buffer<double> scratch;
  map_points(red.map, 3, z.data(), x.data(), scratch);
  EXPECT_EQ(Vector(x.begin(), x.begin() + 3), (Vector{1, 2, 4}));
  EXPECT_EQ(Vector(x.begin() + 3, x.begin() + 6), (Vector{0, -1, -3}));
  // The middle of the box: x_p itself, and the block maps point by point.
  // z = 0 adds nothing to x_p, which solves the equality to its rounding.
  EXPECT_EQ(x[6], red.map.xp[0]);
  EXPECT_EQ(x[7], red.map.xp[1]);
  EXPECT_NEAR(x[6], 0.5, factor_rounding(2, 1));
  EXPECT_NEAR(x[7], -0.5, factor_rounding(2, 1));
  EXPECT_EQ(x[8], 0.5);
  for (int p = 0; p < 3; ++p) {
    const Buffer<double> one = map_point(red.map, z.data() + 2 * p);
    EXPECT_EQ(Vector(one.begin(), one.end()), Vector(x.begin() + 3 * p, x.begin() + 3 * p + 3));
  }

  Model fixed = mixed_model();
  const Reduction with_fixed = orthonormal(fixed);
  const Vector nan_z = {kNaN, kNaN};
  EXPECT_EQ(map_point(with_fixed.map, nan_z.data())[3], 2.0);
}

// Records the calls the adapter makes.
struct Recorder {
  int calls = 0, n = 0, k = 0;
  Vector points;
  static int objective(void* context, int n, int k, const double* points, double* values) {
    auto* self = static_cast<Recorder*>(context);
    ++self->calls;
    self->n = n;
    self->k = k;
    self->points.assign(points, points + static_cast<std::size_t>(n) * k);
    for (int p = 0; p < k; ++p) values[p] = points[static_cast<std::size_t>(p) * n + 2] + p;
    return k;
  }
};

TEST(Objective, MapsTheBlockAndCallsTheModelsObjectiveOnce) {
  Model model = mixed_model();
  const Reduction red = reduce(model.view());
  Recorder recorder;
  ReducedObjective adapter;
  adapter.reduction = &red;
  adapter.inner = {Recorder::objective, &recorder};

  const Vector z = {0.5, 1, -2, 3, 0, 0};
  Vector values(3, 0.0);
  EXPECT_EQ(evaluate_in_z(&adapter, 2, 3, z.data(), values.data()), 3);
  EXPECT_EQ(recorder.calls, 1);
  EXPECT_EQ(recorder.n, 4);
  EXPECT_EQ(recorder.k, 3);
  Vector expected(12, 0.0);
  Buffer<double> scratch;
  map_points(red.map, 3, z.data(), expected.data(), scratch);
  EXPECT_EQ(recorder.points, expected);
  // x2 is carried: the values come back in the order of the points.
  EXPECT_EQ(values, (Vector{1, 3 + 1, 0 + 2}));

  evaluate_in_z(&adapter, 2, 0, nullptr, values.data());
  EXPECT_EQ(recorder.calls, 2);
  EXPECT_EQ(recorder.k, 0);
}

TEST(Residual, IsMeasuredOnTheScaledRowsAndTheFixedVariables) {
  Model model(3);
  model.bound(2, 1, 1).equal({2, 2, 0}, 4);
  const Reduction red = reduce(model.view());
  const Vector on = {1, 1, 1}, along = {1.5, 1, 1}, off_fixed = {1, 1, 1.25}, nan = {kNaN, 1, 1};
  // The row scaled to unit norm and its side 4 / (2 sqrt 2) round, and so
  // do the two products and the difference: 8 roundings of sqrt 2.
  const double scaled = testing_rounding::roundings(8, kRoot2);
  EXPECT_NEAR(equality_residual(red, on.data()), 0.0, scaled);
  EXPECT_NEAR(equality_residual(red, along.data()), 0.5 / kRoot2, scaled);
  EXPECT_EQ(equality_residual(red, off_fixed.data()), 0.25);
  EXPECT_TRUE(std::isnan(equality_residual(red, nan.data())));
}

TEST(Report, StartLineGivesTheCounts) {
  Model redundant(4);
  redundant.equal({1, 1, 0, 0}, 2).equal({2, 2, 0, 0}, 4).equal({0, 0, 1, -1}, 0).equal({1, 1, 1, -1}, 2);
  EXPECT_EQ(start_line(reduce(redundant.view())),
            "Linear equalities: 4 rows and 0 fixed variables of rank 2, 2 dependent rows dropped; "
            "searching 2 of 4 dimensions");
  Model mixed = mixed_model();
  EXPECT_EQ(start_line(reduce(mixed.view())),
            "Linear equalities: 1 row and 1 fixed variable of rank 2, 0 dependent rows dropped; "
            "searching 2 of 4 dimensions");
}

}  // namespace
}  // namespace ostrel
