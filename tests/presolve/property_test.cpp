// Seeded random polytopes: one with a point strictly inside (boxed, or with
// some bounds taken away) is never called infeasible and keeps its form; one
// made flat by rows that meet only on a face through that point is solved in
// the directions left free, with every point the objective sees inside the
// polytope.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "optimizer/optimize.h"
#include "presolve/presolve.h"
#include "reduction/mapping.h"
#include "tests/reduction/model.h"
#include "tests/support/random_polytope.h"

namespace ostrel {
namespace {

using testing_polytopes::Polytope;
using testing_polytopes::random_polytope;
using testing_reduction::kInf;
using testing_reduction::Model;
using testing_reduction::Vector;

constexpr int kDraws = 60;

Model model_of(const Polytope& p) {
  Model m(p.n);
  for (int j = 0; j < p.n; ++j) m.bound(j, p.lb[j], p.ub[j]);
  for (int i = 0; i < p.m; ++i) {
    Vector a(static_cast<std::size_t>(p.n));
    for (int j = 0; j < p.n; ++j) a[j] = p.A[i + j * p.m];
    m.row(a, -kInf, p.b[i]);
  }
  return m;
}

Vector random_row(std::mt19937& gen, int n) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  Vector a(static_cast<std::size_t>(n));
  for (double& v : a) v = unit(gen);
  return a;
}

// Every model point the objective sees, checked against the bounds exactly
// and the rows up to the rounding of their sums.
struct Watch {
  const Model* model;
  int seen = 0, outside = 0;
};

bool inside(const Model& m, const double* x) {
  for (int j = 0; j < m.n; ++j) {
    if (x[j] < m.lb[j] || x[j] > m.ub[j]) return false;
  }
  for (int i = 0; i < m.m(); ++i) {
    double ax = 0.0, size = std::fabs(m.lo[i]) < kInf ? std::fabs(m.lo[i]) : 0.0;
    for (int j = 0; j < m.n; ++j) {
      ax += m.rows[i][j] * x[j];
      size += std::fabs(m.rows[i][j] * x[j]);
    }
    const double slack = 64.0 * m.n * 2.2e-16 * std::max(size, 1.0);
    if (ax < m.lo[i] - slack || ax > m.hi[i] + slack) return false;
  }
  return true;
}

int watched_bowl(void* context, int n, int k, const double* points, double* values) {
  auto* watch = static_cast<Watch*>(context);
  for (int p = 0; p < k; ++p) {
    const double* x = points + static_cast<std::size_t>(p) * n;
    ++watch->seen;
    if (!inside(*watch->model, x)) ++watch->outside;
    double f = 0.0;
    for (int j = 0; j < n; ++j) f += (x[j] - 0.1 * j) * (x[j] - 0.1 * j);
    values[p] = f;
  }
  return k;
}

Summary run_reduced(const Presolve& pre, Watch& watch) {
  const ReducedProblem& q = pre.reduction.problem;
  const Constraints reduced{q.dim, q.zlb.data(), q.zub.data(), q.m, q.A.data(), q.b.data()};
  ReducedObjective in_z{&pre.reduction, {watched_bowl, &watch}, {}, {}};
  SolverOptions settings;
  settings.iprint = -1;
  settings.seed = 11;
  settings.maxf = 400;
  return optimize(settings, reduced, {evaluate_in_z, &in_z}, nullptr);
}

TEST(RandomPolytopes, WithAPointInsideAreNeverInfeasibleAndKeepTheirForm) {
  std::mt19937 gen(20261221u);
  for (int draw = 0; draw < kDraws; ++draw) {
    const int n = 2 + draw % 7, m = 1 + (draw * 7) % 30;
    const Polytope p = random_polytope(gen, n, m);
    Model plain = model_of(p);
    EXPECT_EQ(presolve(plain.view()).status, PresolveStatus::unchanged) << "draw " << draw;
    // Without some of the bounds, the rows may leave the polytope open.
    Model open = model_of(p);
    for (int j = draw % 2; j < n; j += 2) open.bound(j, -kInf, kInf);
    EXPECT_EQ(presolve(open.view()).status, PresolveStatus::unchanged) << "draw " << draw;
    // An equality through the point inside: reduced, never infeasible.
    Model with_equality = model_of(p);
    const Vector a = random_row(gen, n);
    with_equality.equal(a, testing_reduction::dot(a, p.inside));
    const Presolve q = presolve(with_equality.view());
    EXPECT_EQ(q.status, PresolveStatus::reduced) << "draw " << draw;
    EXPECT_TRUE(q.implicit.empty()) << "draw " << draw;
  }
}

// Rows that meet only on a face through the point inside: a pair of opposite
// rows, or three whose normals cancel (a1 + a2 + a3 = 0, each side through
// the point), which pin two directions.
void expect_flat_solved_inside(std::mt19937& gen, int draw, int n, int m) {
  const Polytope p = random_polytope(gen, n, m);
  Model flat = model_of(p);
  const bool three = draw % 2 == 1;
  const Vector a1 = random_row(gen, n), a2 = random_row(gen, n);
  if (three) {
    Vector a3(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) a3[j] = -(a1[j] + a2[j]);
    for (const Vector& a : {a1, a2, a3}) flat.row(a, -kInf, testing_reduction::dot(a, p.inside));
  } else {
    const double c = testing_reduction::dot(a1, p.inside);
    flat.row(a1, -kInf, c).row(a1, c, kInf);
  }
  const Presolve pre = presolve(flat.view());
  ASSERT_EQ(pre.status, PresolveStatus::reduced) << "draw " << draw;
  EXPECT_EQ(pre.reduction.dim(), n - (three ? 2 : 1)) << "draw " << draw;
  Watch watch{&flat};
  const Summary summary = run_reduced(pre, watch);
  EXPECT_EQ(summary.exit_code, ExitCode::normal) << "draw " << draw;
  EXPECT_GT(watch.seen, 0) << "draw " << draw;
  EXPECT_EQ(watch.outside, 0) << "draw " << draw << ": of " << watch.seen;
}

TEST(RandomPolytopes, MadeFlatAreSolvedWithEveryPointInside) {
  std::mt19937 gen(7u);
  for (int draw = 0; draw < kDraws / 2; ++draw) expect_flat_solved_inside(gen, draw, 3 + draw % 5, (draw * 5) % 20);
}

TEST(RandomPolytopes, AThousandRowsMadeFlatAreSolvedWithEveryPointInside) {
  std::mt19937 gen(1000u);
  for (int draw = 0; draw < 2; ++draw) expect_flat_solved_inside(gen, draw, 3, 997);
}

}  // namespace
}  // namespace ostrel
