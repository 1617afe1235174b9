// Beyond kManyRows rows (ellipsoid/many_rows.h) the first swarm's set-up
// takes its scalable forms: the same ellipsoid as the dense solver, a centre
// and an ellipsoid inside every row and bound, and draws that never leave the
// polytope.
#include "ellipsoid/many_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/lapack.h"
#include "core/random.h"
#include "core/records.h"
#include "ellipsoid/inscribed_ellipsoid.h"
#include "ellipsoid/interior_point.h"
#include "population/inscribed_draw.h"
#include "tests/support/random_polytope.h"
#include "tests/support/transcript.h"

namespace ostrel {
namespace {

using testing_polytopes::Polytope;
using testing_polytopes::random_polytope;
using testing_polytopes::slacks;

// The system G x <= h with its rows as columns of a matrix, G m x n.
struct Rows {
  int m = 0, n = 0;
  std::vector<double> G, h;
};

Rows stacked(const Polytope& p) { return {p.rows(), p.n, p.stacked_matrix(), p.stacked_rhs()}; }

// sqrt(g_i^T E2 g_i) for every row.
std::vector<double> reaches(const Rows& r, const std::vector<double>& E2) {
  std::vector<double> reach(r.m);
  for (int i = 0; i < r.m; ++i) {
    double q = 0.0;
    for (int j = 0; j < r.n; ++j)
      for (int k = 0; k < r.n; ++k)
        q += r.G[i + static_cast<std::size_t>(j) * r.m] * E2[j + k * r.n] *
             r.G[i + static_cast<std::size_t>(k) * r.m];
    reach[i] = std::sqrt(q);
  }
  return reach;
}

struct Ellipsoid {
  int status = -1;
  std::string printed;
  std::vector<double> c, E2;
};

Ellipsoid solve(const Rows& r, NewtonForm form = NewtonForm::by_rows) {
  std::vector<double> x0(r.n);
  Ellipsoid e;
  e.c.assign(r.n, 0.0);
  e.E2.assign(static_cast<std::size_t>(r.n) * r.n, 0.0);
  if (find_interior_point(r.m, r.n, r.G.data(), r.h.data(), 80, 1e-8, x0.data()) != 0) return e;
  Transcript said;
  e.status = max_volume_ellipsoid(r.m, r.n, r.G.data(), r.h.data(), x0.data(), 80.0, 1e-6,
                                  e.c.data(), e.E2.data(), form, {}, said.messages());
  e.printed = said.text;
  return e;
}

double log_det(int n, std::vector<double> E2) {
  if (la::potrf('U', n, E2.data(), n) != 0) return NAN;
  double sum = 0.0;
  for (int j = 0; j < n; ++j) sum += 2.0 * std::log(E2[j + j * n]);
  return sum;
}

// Whether the Newton system is solved dense or through its structure, the
// iterates are the same up to rounding, also where the thin box drives rows to
// the floor of M's diagonal (both then stop at the iteration limit).
TEST(ManyRows, StructuredFormFollowsTheDenseOne) {
  struct Case {
    const char* name;
    int n, cuts;
    double thinnest;  // width of the box's narrowest side, the cuts scaled alike
    int status;
  };
  const std::vector<Case> cases = {{"n = 3", 3, 600, 1.0, 0},
                                   {"n = 10", 10, 600, 1.0, 0},
                                   {"n = 20", 20, 400, 1.0, 0},
                                   {"thin box", 5, 600, 1e-5, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 gen(41 + c.n);
    Polytope p = random_polytope(gen, c.n, c.cuts);
    for (int j = 0; j < c.n; ++j) {
      const double width = std::pow(c.thinnest, j / std::max(1.0, c.n - 1.0));
      p.lb[j] = -width;
      p.ub[j] = width;
    }
    for (double& b : p.b) b = c.thinnest * (0.1 + std::fabs(b) / 20.0);
    const Rows r = stacked(p);
    const Ellipsoid dense = solve(r, NewtonForm::dense);
    const Ellipsoid structured = solve(r, NewtonForm::structured);
    ASSERT_EQ(dense.status, c.status);
    ASSERT_EQ(structured.status, c.status);
    // Not rounding: both forms take the same Newton steps to the solver's
    // tolerance 1e-6 and stop on the same iteration, so their iterates agree
    // to well within it (log det to 1e-6, the centre, at most 1 in size
    // here, to a tenth of that).
    EXPECT_NEAR(log_det(c.n, structured.E2), log_det(c.n, dense.E2), 1e-6);
    for (int j = 0; j < c.n; ++j) EXPECT_NEAR(structured.c[j], dense.c[j], 1e-7);
  }
}

// The ellipsoid of a polytope does not change when rows are added that it
// already satisfies; the added rows take the row count past kManyRows.
TEST(ManyRows, EllipsoidIsTheDenseSolversOne) {
  for (const int n : {3, 10}) {
    SCOPED_TRACE(n);
    std::mt19937 gen(21 + n);
    const Polytope p = random_polytope(gen, n, kManyRows - 2 * n - 20);
    const Rows dense = stacked(p);
    ASSERT_FALSE(many_rows(dense.m));
    const Ellipsoid want = solve(dense);
    ASSERT_EQ(want.status, 0);

    Rows more = dense;
    const int added = 200;
    more.m = dense.m + added;
    more.G.assign(static_cast<std::size_t>(more.m) * n, 0.0);
    std::normal_distribution<double> normal;
    std::vector<double> a(n);
    for (int i = 0; i < more.m; ++i) {
      if (i >= dense.m) {
        for (double& e : a) e = normal(gen);
        double centre = 0.0;
        for (int j = 0; j < n; ++j) centre += a[j] * want.c[j];
        const Rows one{1, n, a, {0.0}};
        more.h.push_back(centre + 1.5 * reaches(one, want.E2)[0]);
      }
      for (int j = 0; j < n; ++j)
        more.G[i + static_cast<std::size_t>(j) * more.m] =
            i < dense.m ? dense.G[i + static_cast<std::size_t>(j) * dense.m] : a[j];
    }
    ASSERT_TRUE(many_rows(more.m));
    const Ellipsoid got = solve(more);
    ASSERT_EQ(got.status, 0);
    // Not rounding: the two runs stop at the solver's tolerance 1e-6 on
    // different paths, and the added rows, each 1.5 reaches out, still weigh
    // in the iterates' barrier until the end: 1e-3 leaves room for both.
    EXPECT_NEAR(log_det(n, got.E2), log_det(n, want.E2), 1e-3);
    for (int j = 0; j < n; ++j)
      EXPECT_NEAR(got.c[j], want.c[j], 1e-3 * (1.0 + std::fabs(want.c[j])));
  }
}

// Far rows make the stop test (1 + |h|) tol loose; the ellipsoid must still
// keep out of the near rows.
TEST(ManyRows, EllipsoidStaysInsideEveryRow) {
  std::mt19937 gen(31);
  const int n = 5;
  Polytope p = random_polytope(gen, n, 1200);
  std::uniform_real_distribution<double> far(1e6, 2e6);
  for (int i = 0; i < p.m; i += 2) p.b[i] = far(gen);
  const Rows r = stacked(p);
  const Ellipsoid e = solve(r);
  ASSERT_EQ(e.status, 0);
  const std::vector<double> reach = reaches(r, e.E2);
  const std::vector<double> slack = slacks(r.m, n, r.G.data(), r.h.data(), e.c.data());
  for (int i = 0; i < r.m; ++i) EXPECT_LT(reach[i], slack[i]) << "row " << i;
}

// With a limit of 80 the dual residual of this one stalls above 1e-8 after
// the gap has vanished, and the steps after that break down.
TEST(ManyRows, InteriorPointEndsOnAVanishedGap) {
  std::mt19937 gen(1);
  const Rows r = stacked(random_polytope(gen, 10, 50000));
  std::vector<double> x(r.n);
  ASSERT_EQ(find_interior_point(r.m, r.n, r.G.data(), r.h.data(), 80, 1e-8, x.data()), 0);
  const std::vector<double> slack = slacks(r.m, r.n, r.G.data(), r.h.data(), x.data());
  for (double s : slack) ASSERT_GT(s, 0.0);
}

class ManyRowsSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    random.reseed(4321);
    random.uniform();  // the draw the optimizer's seeding takes
  }
  RandomSource random;
};

// The centre satisfies every row, the ellipsoid keeps inside every row and
// bound, and no draw leaves the polytope, at 5000, 20,000 and 50,000 rows.
TEST_F(ManyRowsSetup, DrawsStayInsideThePolytope) {
  const int n = 10;
  for (const int cuts : {5000, 20000, 50000}) {
    SCOPED_TRACE(cuts);
    std::mt19937 gen(cuts);
    const Polytope p = random_polytope(gen, n, cuts);
    InscribedDraw draw;
    const Constraints problem{n, p.lb.data(), p.ub.data(), p.m, p.A.data(), p.b.data()};
    ASSERT_EQ(setup_inscribed_draw(problem, -1, draw), 0);
    const Rows r = stacked(p);
    std::vector<double> E2(static_cast<std::size_t>(n) * n);
    la::gemm('N', 'T', n, n, n, 1.0, draw.L.data(), n, draw.L.data(), n, 0.0, E2.data(), n);
    const std::vector<double> reach = reaches(r, E2);
    const std::vector<double> slack = slacks(r.m, n, r.G.data(), r.h.data(), draw.c.data());
    for (int i = 0; i < r.m; ++i) ASSERT_LT(reach[i], slack[i]) << "row " << i;

    std::vector<double> x(n);
    for (int k = 0; k < 100; ++k) {
      draw_inscribed(draw, random, x.data());
      const std::vector<double> s = slacks(r.m, n, r.G.data(), r.h.data(), x.data());
      for (int i = 0; i < r.m; ++i) ASSERT_GT(s[i], 0.0) << "draw " << k << " row " << i;
    }
  }
}

}  // namespace
}  // namespace ostrel
