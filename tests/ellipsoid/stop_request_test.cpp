// A caller's stop request (a time limit) ends the interior point and the
// ellipsoid iterations at the head of an iteration, and
// the first swarm's set-up passes it on as its own result.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "ellipsoid/inscribed_ellipsoid.h"
#include "ellipsoid/interior_point.h"
#include "population/inscribed_draw.h"
#include "tests/support/counted_stop.h"
#include "tests/support/random_polytope.h"
#include "tests/support/transcript.h"

namespace ostrel {
namespace {

using testing_polytopes::Polytope;
using testing_polytopes::random_polytope;

using testing_stops::CountedStop;

struct System {
  Polytope p;
  std::vector<double> G, h;
};

System random_system(unsigned seed, int n, int cuts) {
  std::mt19937 gen(seed);
  System s{random_polytope(gen, n, cuts), {}, {}};
  s.G = s.p.stacked_matrix();
  s.h = s.p.stacked_rhs();
  return s;
}

int interior_point(const System& s, CountedStop& stop) {
  std::vector<double> x(s.p.n);
  return find_interior_point(s.p.rows(), s.p.n, s.G.data(), s.h.data(), 80, 1e-8, x.data(),
                             stop.request());
}

int ellipsoid(const System& s, CountedStop& stop) {
  std::vector<double> c(s.p.n), E2(static_cast<std::size_t>(s.p.n) * s.p.n);
  Transcript said;
  const int status = max_volume_ellipsoid(s.p.rows(), s.p.n, s.G.data(), s.h.data(),
                                          s.p.inside.data(), 80.0, 1e-6, c.data(), E2.data(),
                                          NewtonForm::by_rows, stop.request(), said.messages());
  EXPECT_EQ(said.text, "");
  return status;
}

// Asked once an iteration: a request that never says stop leaves the solve
// as it ends, one that says stop at its k-th question ends it there.
TEST(StopRequest, EndsEitherSolverAtTheHeadOfTheIterationItNames) {
  const System s = random_system(3, 4, 10);
  struct Solver {
    const char* name;
    int (*solve)(const System&, CountedStop&);
    int stopped;
  };
  for (const Solver& solver : {Solver{"interior point", interior_point, kInteriorInterrupted},
                               Solver{"ellipsoid", ellipsoid, kEllipsoidInterrupted}}) {
    SCOPED_TRACE(solver.name);
    CountedStop never;
    ASSERT_EQ(solver.solve(s, never), 0);
    ASSERT_GE(never.asked, 2);
    for (const int k : {1, never.asked / 2, never.asked}) {
      CountedStop stop{k};
      EXPECT_EQ(solver.solve(s, stop), solver.stopped) << k;
      EXPECT_EQ(stop.asked, k);
    }
  }
}

TEST(StopRequest, SetupPassesItOnWithoutRecovery) {
  const System s = random_system(7, 3, 6);
  const Constraints problem{s.p.n, s.p.lb.data(), s.p.ub.data(), s.p.m, s.p.A.data(), s.p.b.data()};
  CountedStop never;
  InscribedDraw drawn;
  ASSERT_EQ(setup_inscribed_draw(problem, 0, drawn, never.request()), 0);
  // The first question is the interior point's, the last the ellipsoid's.
  for (const int k : {1, never.asked}) {
    CountedStop stop{k};
    InscribedDraw draw;
    Transcript said;
    const int status = setup_inscribed_draw(problem, 0, draw, stop.request(), said.messages());
    EXPECT_EQ(said.text, "Generating ellipsoid\n");
    EXPECT_EQ(status, kSetupInterrupted) << k;
    EXPECT_TRUE(draw.c.empty() && draw.L.empty());
  }
}

}  // namespace
}  // namespace ostrel
