// The presolve on models whose outcome is known by hand: crossed bounds,
// bounds and rows that admit no point, flat polytopes whose implicit
// equalities the phase one finds, and problems it must leave as they are.
#include "presolve/presolve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/reduction/model.h"

namespace ostrel {
namespace {

using testing_reduction::kInf;
using testing_reduction::Model;
using O = RowRef::Origin;
using S = RowRef::Side;

bool has(const Buffer<RowRef>& list, O origin, int index, S side) {
  for (const RowRef& r : list) {
    if (r.origin == origin && r.index == index && r.side == side) return true;
  }
  return false;
}

Model unit_square() { return Model(2).bound(0, 0, 1).bound(1, 0, 1); }

TEST(Verdict, TheExcessAgainstItsTolerance) {
  struct Row {
    double excess;
    Verdict verdict;
  };
  const double tol = 1e-9;
  for (const Row& r : {Row{-2e-9, Verdict::infeasible}, Row{-1e-9, Verdict::flat}, Row{0.0, Verdict::flat},
                       Row{1e-9, Verdict::flat}, Row{2e-9, Verdict::interior},
                       Row{std::nan(""), Verdict::interior}}) {
    EXPECT_EQ(verdict_of(r.excess, tol), r.verdict) << r.excess;
  }
}

TEST(Infeasible, CrossedBoundsNameTheVariable) {
  Model m = Model(2).bound(0, 0, 1).bound(1, 2, 1).row({1, 1}, -kInf, 5);
  const Presolve p = presolve(m.view());
  EXPECT_EQ(p.status, PresolveStatus::infeasible);
  EXPECT_EQ(p.crossed, 1);
  Model fixed = Model(2).bound(0, 3, 3).bound(1, 0, 1).row({0, 1}, -kInf, 0.5);
  EXPECT_NE(presolve(fixed.view()).status, PresolveStatus::infeasible);
}

struct NoPoint {
  std::string name;
  Model model;
  std::vector<RowRef> named;  // each must take part
};

class NoPointCase : public ::testing::TestWithParam<NoPoint> {};

TEST_P(NoPointCase, IsProvedWithTheSidesThatTakePart) {
  NoPoint c = GetParam();
  const Presolve p = presolve(c.model.view());
  ASSERT_EQ(p.status, PresolveStatus::infeasible) << c.name;
  EXPECT_GT(p.miss, 0.0);
  for (const RowRef& r : c.named) EXPECT_TRUE(has(p.taking_part, r.origin, r.index, r.side)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoPointCase,
    ::testing::Values(
        // x + y == 3 misses the unit square: the equality leaves a line whose
        // points all leave the box (the proof is in the line's direction).
        NoPoint{"equality_beside_the_box", unit_square().equal({1, 1}, 3),
                {{O::variable, 0, S::upper}, {O::variable, 1, S::upper}}},
        NoPoint{"opposite_rows_in_the_box", unit_square().row({1, 1}, 3, kInf).row({1, 1}, -kInf, 1),
                {{O::constraint, 0, S::lower}, {O::constraint, 1, S::upper}}},
        NoPoint{"opposite_rows_free", Model(2).row({1, 1}, 3, kInf).row({1, 1}, -kInf, 1),
                {{O::constraint, 0, S::lower}, {O::constraint, 1, S::upper}}},
        NoPoint{"a_row_beyond_the_box", unit_square().row({1, 1}, -kInf, -1),
                {{O::constraint, 0, S::upper}, {O::variable, 0, S::lower}, {O::variable, 1, S::lower}}},
        NoPoint{"three_rows_around_an_empty_triangle",
                Model(2).row({1, 0}, 1, kInf).row({0, 1}, 1, kInf).row({1, 1}, -kInf, 1.5),
                {{O::constraint, 0, S::lower}, {O::constraint, 1, S::lower}, {O::constraint, 2, S::upper}}}),
    [](const ::testing::TestParamInfo<NoPoint>& info) { return info.param.name; });

struct Flat {
  std::string name;
  Model model;
  PresolveStatus status;
  int dim;                       // of z, when reduced
  std::vector<RowRef> implicit;  // each must be found
};

class FlatCase : public ::testing::TestWithParam<Flat> {};

TEST_P(FlatCase, HandsItsImplicitEqualitiesToTheReduction) {
  Flat c = GetParam();
  const Presolve p = presolve(c.model.view());
  ASSERT_EQ(p.status, c.status) << c.name;
  if (c.status == PresolveStatus::reduced) {
    EXPECT_EQ(p.reduction.dim(), c.dim) << c.name;
  }
  for (const RowRef& r : c.implicit) EXPECT_TRUE(has(p.implicit, r.origin, r.index, r.side)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlatCase,
    ::testing::Values(
        Flat{"opposite_rows_free", Model(2).row({1, 1}, 1, kInf).row({1, 1}, -kInf, 1),
             PresolveStatus::reduced, 1, {{O::constraint, 0, S::lower}}},
        Flat{"opposite_multiples_in_a_box",
             unit_square().row({1, 1}, -kInf, 1).row({-2, -2}, -kInf, -2), PresolveStatus::reduced, 1, {}},
        // x + z <= 1, y <= x, y + z >= 1: all three hold as equalities, on a line.
        Flat{"three_rows_pin_a_line_in_3d",
             Model(3).row({1, 0, 1}, -kInf, 1).row({-1, 1, 0}, -kInf, 0).row({0, 1, 1}, 1, kInf),
             PresolveStatus::reduced, 1,
             {{O::constraint, 0, S::upper}, {O::constraint, 1, S::upper}, {O::constraint, 2, S::lower}}},
        Flat{"three_rows_pin_a_plane_in_3d",
             Model(3).row({1, 1, 1}, -kInf, 1).row({2, 2, 2}, 2, kInf).row({-1, -1, -1}, -kInf, -1)
                 .bound(0, 0, 1).bound(1, 0, 1).bound(2, 0, 1),
             PresolveStatus::reduced, 2, {}},
        // The plane touches the box in one corner: that corner is the answer.
        Flat{"equality_touching_a_corner", unit_square().equal({1, 1}, 2), PresolveStatus::single_point, 0,
             {{O::variable, 0, S::upper}, {O::variable, 1, S::upper}}},
        Flat{"row_touching_a_corner", unit_square().row({1, 1}, 2, kInf), PresolveStatus::single_point, 0,
             {{O::variable, 0, S::upper}, {O::variable, 1, S::upper}}}),
    [](const ::testing::TestParamInfo<Flat>& info) { return info.param.name; });

// What has room for a swarm is left as it was read, equalities reduced as before.
TEST(Unchanged, ProblemsWithAnInteriorKeepTheirForm) {
  Model rows = unit_square().row({1, 1}, -kInf, 1.5);
  EXPECT_EQ(presolve(rows.view()).status, PresolveStatus::unchanged);
  Model box = unit_square();
  EXPECT_EQ(presolve(box.view()).status, PresolveStatus::unchanged);
  Model thin = Model(2).bound(0, 0, 1e-10).bound(1, 0, 1).row({1, 1}, -kInf, 1);
  const Presolve p = presolve(thin.view());
  EXPECT_EQ(p.status, PresolveStatus::unchanged);
  EXPECT_TRUE(p.implicit.empty());
  // Feasible only far out: x + z >= 1 and x + (1 - 1e-10) z <= 0 hold for
  // z >= 1e10. Rows that nearly agree are not multiples of one another, and
  // their sides prove nothing.
  Model far = Model(2).row({1, 1}, 1, kInf).row({1, 1 - 1e-10}, -kInf, 0);
  EXPECT_NE(presolve(far.view()).status, PresolveStatus::infeasible);
  Model equality = unit_square().equal({1, 1}, 1);
  const Presolve q = presolve(equality.view());
  EXPECT_EQ(q.status, PresolveStatus::reduced);
  EXPECT_TRUE(q.implicit.empty());
  EXPECT_EQ(q.reduction.dim(), 1);
}

// The reduction's rule reaches both of the presolve's reductions: a budget
// row with the flat corner x0 + x1 <= 0 over x0, x1 >= 0 (which the phase one
// makes equalities) is solved for basic variables, not rotated.
TEST(Rule, ReachesTheReduction) {
  Model m(4);
  for (int j = 0; j < 4; ++j) m.bound(j, 0, 10);
  m.equal({1, 1, 1, 1}, 5);
  Model flat = m;
  flat.row({1, 1, 0, 0}, -kInf, 0);
  for (Model* model : {&m, &flat}) {
    const Presolve solved = presolve(model->view(), {}, ReductionRule::solved);
    ASSERT_TRUE(solved.has_reduction);
    EXPECT_FALSE(solved.reduction.map.solved.empty());
    EXPECT_TRUE(solved.reduction.map.coupled.empty());
    const Presolve rotated = presolve(model->view());
    EXPECT_TRUE(rotated.reduction.map.solved.empty());
  }
}

}  // namespace
}  // namespace ostrel
