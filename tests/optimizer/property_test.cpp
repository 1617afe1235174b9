// Seeded random problems and settings through the main iteration (movement
// and poll step together) and random leaders through the poll step alone.
// Whatever the draw: no evaluated point leaves the bounds or A x <= b, the
// leader's best value never rises, `evals` counts exactly the points the
// objective received, and the best point handed back is one of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/constraints.h"
#include "optimizer/optimize.h"
#include "pattern/directions.h"
#include "pattern/poll.h"
#include "tests/support/random_polytope.h"
#include "tests/support/transcript.h"
#include "tests/support/rounding.h"

namespace ostrel {
namespace {

using testing_polytopes::Polytope;
using Point = std::vector<double>;

// A problem of the draw: bounds (some absent, some equal) and maybe rows.
struct Problem {
  int n = 0;
  int m = 0;
  Point lb, ub, A, b;
  Point guess;  // empty: none
};

// Rounding in A x may put a point a hair across a row that the optimizer's
// own exact test, with its own summation order, let through.
bool inside(const Problem& p, const double* x) {
  for (int j = 0; j < p.n; ++j) {
    if (!(x[j] >= p.lb[j] && x[j] <= p.ub[j])) return false;
  }
  const Point slack = testing_polytopes::slacks(p.m, p.n, p.A.data(), p.b.data(), x);
  for (int i = 0; i < p.m; ++i) {
    double size = std::fabs(p.b[i]);
    for (int j = 0; j < p.n; ++j) size += std::fabs(p.A[i + j * p.m] * x[j]);
    // The n products, the n sums and the difference: 2 n + 1 roundings.
    if (slack[i] < -testing_rounding::roundings(2 * p.n + 1, size)) return false;
  }
  return true;
}

// The objectives of the draw: a bowl centred anywhere (often outside the
// region), a rippled bowl, a slope that pushes into a vertex, and a staircase
// whose flat steps make many equal values.
enum class Shape { bowl, ripple, slope, stairs };

struct Landscape {
  Shape shape = Shape::bowl;
  Point centre;
  double value(const double* x, int n) const {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
      const double d = x[j] - centre[j];
      switch (shape) {
        case Shape::bowl: sum += d * d; break;
        case Shape::ripple: sum += d * d - 3.0 * std::cos(3.0 * d); break;
        case Shape::slope: sum += centre[j] * x[j]; break;
        case Shape::stairs: sum += std::floor(std::fabs(d)); break;
      }
    }
    return sum;
  }
};

// What the objective saw; the objective's context.
struct Watch {
  const Problem* problem = nullptr;
  Landscape f;
  long points = 0;
  long outside = 0;
  double lowest = 1e300;
  std::vector<Point> received;  // kept only when `keep_points`
  Point values;
  bool keep_points = false;
};

int watched_objective(void* context, int n, int k, const double* x, double* f) {
  Watch& watch = *static_cast<Watch*>(context);
  for (int q = 0; q < k; ++q) {
    const double* point = x + static_cast<std::size_t>(q) * n;
    ++watch.points;
    if (!inside(*watch.problem, point)) ++watch.outside;
    f[q] = watch.f.value(point, n);
    watch.lowest = std::min(watch.lowest, f[q]);
    if (watch.keep_points) {
      watch.received.emplace_back(point, point + n);
      watch.values.push_back(f[q]);
    }
  }
  return k;
}

// What the output callback saw, every iteration. An output callback has no
// context of its own, so this one lives at file scope.
struct Trace {
  const Problem* problem = nullptr;
  double last_best = 1e300;
  int rises = 0;             // the leader's best value went up
  int leader_not_lowest = 0; // a particle's best value below the leader's
  int particles_outside = 0; // an active particle's position outside the region
  int list_astray = 0;       // the active list not the flagged particles in order
  int calls = 0;
} trace;

// Positions are checked once the particles have moved: a first draw of a
// half-bounded coordinate may lie beyond its bound.
double watching_output(void*, const ProgressReport& at) {
  const int n = at.n, s = at.s, iter = at.iteration, leader = at.leader;
  const Swarm* sw = at.swarm;
  ++trace.calls;
  const double best = sw->fy[leader];
  if (best > trace.last_best) ++trace.rises;
  trace.last_best = best;
  Buffer<int> flagged;
  for (int i = 0; i < s; ++i) {
    if (sw->fy[i] < best) ++trace.leader_not_lowest;
    if (iter > 0 && sw->active[i] && !inside(*trace.problem, sw->position(i, n))) ++trace.particles_outside;
    if (sw->active[i]) flagged.push_back(i);
  }
  if (sw->active_list != flagged) ++trace.list_astray;
  return 1.0;
}

std::time_t drawn_time = 0;
std::time_t drawn_clock() { return drawn_time; }

double uniform(std::mt19937& gen, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(gen);
}

// Bounds only: each coordinate boxed, fixed, half-bounded or free; a guess
// (possibly outside its bounds) whenever some coordinate needs one.
Problem draw_bounded(std::mt19937& gen) {
  Problem p;
  p.n = 1 + static_cast<int>(gen() % 8);
  bool needs_guess = false;
  for (int j = 0; j < p.n; ++j) {
    const double lo = uniform(gen, -5, 5);
    const unsigned kind = gen() % 8;
    const double width = kind == 0 ? 0.0 : uniform(gen, 0.01, 10);
    p.lb.push_back(kind == 6 || kind == 7 ? -1e20 : lo);
    p.ub.push_back(kind == 5 || kind == 7 ? 1e20 : lo + width);
    needs_guess = needs_guess || kind >= 5;
  }
  if (needs_guess || gen() % 2 == 0) {
    for (int j = 0; j < p.n; ++j) p.guess.push_back(uniform(gen, -8, 8));
  }
  return p;
}

Problem draw_polytope(std::mt19937& gen) {
  const int n = 2 + static_cast<int>(gen() % 5);
  const Polytope poly = testing_polytopes::random_polytope(gen, n, 1 + static_cast<int>(gen() % 8));
  Problem p{poly.n, poly.m, poly.lb, poly.ub, poly.A, poly.b, {}};
  if (gen() % 3 == 0) p.guess = poly.inside;
  return p;
}

Landscape draw_objective(std::mt19937& gen, int n) {
  Landscape f;
  f.shape = static_cast<Shape>(gen() % 4);
  for (int j = 0; j < n; ++j) f.centre.push_back(uniform(gen, -12, 12));
  return f;
}

// Settings anywhere in their sensible ranges, the limits kept small.
SolverOptions draw_settings(std::mt19937& gen) {
  SolverOptions o;
  o.calendar = drawn_clock;
  o.iprint = 1;
  o.size = 1 + static_cast<int>(gen() % 30);
  o.maxit = 1 + static_cast<int>(gen() % 80);
  o.maxf = 50 + static_cast<int>(gen() % 3000);
  o.vectorized = static_cast<int>(gen() % 2);
  o.cognitial = uniform(gen, 0, 1.5);
  o.social = uniform(gen, 0, 1.5);
  o.iweight = uniform(gen, 0.2, 1.0);
  o.fweight = uniform(gen, 0.0, o.iweight);
  o.tol = std::pow(10.0, uniform(gen, -9, -2));
  o.idelta = uniform(gen, 1.0, 3.0);
  o.ddelta = uniform(gen, 0.1, 0.9);
  if (gen() % 3 == 0) o.delta = uniform(gen, 1e-4, 3.0);
  return o;
}

Constraints view_of(const Problem& p) {
  return Constraints{p.n,
                     p.lb.data(),
                     p.ub.data(),
                     p.m,
                     p.m ? p.A.data() : nullptr,
                     p.m ? p.b.data() : nullptr};
}

void check_run(const Problem& p, Watch& watch, const SolverOptions& settings, int trial) {
  watch.problem = &p;
  trace = Trace{};
  trace.problem = &p;
  drawn_time = 1000 + trial;
  Transcript said;
  RunHooks hooks = said.hooks();
  hooks.progress = watching_output;
  const Summary run = optimize(settings, view_of(p), Objective{watched_objective, &watch},
                               p.guess.empty() ? nullptr : p.guess.data(), hooks);
  const std::string& out = said.text;
  ASSERT_EQ(run.exit_code, ExitCode::normal) << out;
  EXPECT_EQ(watch.outside, 0) << "points outside the region reached the objective";
  EXPECT_EQ(run.stats.evals, watch.points);
  EXPECT_GT(trace.calls, 0);
  // A new swarm's leader starts afresh; the best of all swarms is checked below.
  if (settings.restarts == 0) {
    EXPECT_EQ(trace.rises, 0) << "the leader's best value rose";
  }
  EXPECT_EQ(trace.leader_not_lowest, 0) << "a particle's best value lay below the leader's";
  EXPECT_EQ(trace.particles_outside, 0) << "a particle moved out of the region";
  EXPECT_EQ(trace.list_astray, 0) << "the active list strayed from the flags";
  if (watch.points == 0) return;
  // The leader's value is the lowest the objective returned, and it belongs
  // to the point handed back.
  const std::vector<double>& best = run.best_point;
  EXPECT_EQ(run.best_value, watch.lowest);
  ASSERT_EQ(best.size(), static_cast<std::size_t>(p.n));
  EXPECT_TRUE(inside(p, best.data()));
  EXPECT_EQ(watch.f.value(best.data(), p.n), run.best_value);
}

// `trials` seeded runs on problems that `draw` makes, each with a drawn
// objective and drawn settings.
void check_random_runs(unsigned seed, int trials, Problem (*draw)(std::mt19937&)) {
  std::mt19937 gen(seed);
  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const Problem p = draw(gen);
    Watch watch;
    watch.f = draw_objective(gen, p.n);
    const SolverOptions settings = draw_settings(gen);
    check_run(p, watch, settings, trial);
  }
}

TEST(Properties, RandomBoundedRunsKeepTheInvariants) { check_random_runs(7001, 400, draw_bounded); }

TEST(Properties, RandomRunsInsideLinearRowsKeepTheInvariants) {
  check_random_runs(7002, 120, draw_polytope);
}

// With restarts the pattern moves and the new swarms evaluate points too, and
// the point handed back is the best of all swarms.
SolverOptions draw_restarting_settings(std::mt19937& gen) {
  SolverOptions o = draw_settings(gen);
  o.restarts = 1 + static_cast<int>(gen() % 20);
  o.maxit = 1 + static_cast<int>(gen() % 2000);
  return o;
}

TEST(Properties, RandomRunsWithRestartsKeepTheInvariants) {
  std::mt19937 gen(7003);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const Problem p = trial % 2 == 0 ? draw_bounded(gen) : draw_polytope(gen);
    Watch watch;
    watch.f = draw_objective(gen, p.n);
    const SolverOptions settings = draw_restarting_settings(gen);
    check_run(p, watch, settings, trial);
  }
}

// ---------------------------------------------------------------------------
// The poll step alone, on leaders drawn on the faces, edges and vertices of
// random polytopes, where the tangent cone has most to do.

// A point of the polytope pushed from its inner point along a random
// direction as far as the rows and bounds allow, then pulled back into the
// region by the optimizer's exact test.
Point boundary_point(std::mt19937& gen, const Polytope& poly) {
  const int n = poly.n;
  Point dir(static_cast<std::size_t>(n));
  for (double& d : dir) d = uniform(gen, -1, 1);
  double t = 1e300;
  for (int i = 0; i < poly.m; ++i) {
    double ad = 0.0, ax = 0.0;
    for (int j = 0; j < n; ++j) {
      ad += poly.A[i + j * poly.m] * dir[j];
      ax += poly.A[i + j * poly.m] * poly.inside[j];
    }
    if (ad > 0) t = std::min(t, (poly.b[i] - ax) / ad);
  }
  for (int j = 0; j < n; ++j) {
    if (dir[j] > 0) t = std::min(t, (poly.ub[j] - poly.inside[j]) / dir[j]);
    if (dir[j] < 0) t = std::min(t, (poly.lb[j] - poly.inside[j]) / dir[j]);
  }
  const Constraints region{n, poly.lb.data(), poly.ub.data(), poly.m, poly.A.data(), poly.b.data()};
  Point scratch(static_cast<std::size_t>(poly.m));
  Point y(static_cast<std::size_t>(n));
  for (double shrink = 1.0;; shrink *= 0.999) {
    for (int j = 0; j < n; ++j) y[j] = poly.inside[j] + shrink * t * dir[j];
    if (region.contains(y.data(), scratch.data())) return y;
  }
}

TEST(PollProperties, RandomLeadersOnTheBoundary) {
  std::mt19937 gen(7003);
  constexpr int kParticles = 4;
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const int n = 2 + static_cast<int>(gen() % 5);
    const Polytope poly = testing_polytopes::random_polytope(gen, n, 1 + static_cast<int>(gen() % 10));
    const Problem p{poly.n, poly.m, poly.lb, poly.ub, poly.A, poly.b, {}};
    Watch watch;
    watch.problem = &p;
    watch.keep_points = true;
    watch.f = draw_objective(gen, n);
    SolverOptions settings;
    settings.vectorized = static_cast<int>(gen() % 2);
    settings.idelta = uniform(gen, 1.0, 3.0);
    settings.ddelta = uniform(gen, 0.1, 0.9);
    RunStats stats;

    const int leader = static_cast<int>(gen() % kParticles);
    Swarm swarm;
    swarm.allocate(n, kParticles);
    swarm.active.assign(kParticles, 1);
    const Point y0 = boundary_point(gen, poly);
    std::copy(y0.begin(), y0.end(), swarm.y.begin() + static_cast<std::ptrdiff_t>(leader) * n);
    swarm.fy[leader] = watch.f.value(y0.data(), n);
    swarm.delta = uniform(gen, 0.01, 2.0);
    swarm.scale = 10.0;
    PollState state;
    state.basis = coordinate_basis(n, settings.pollbasis);

    const Constraints region = view_of(p);
    Transcript said;
    const RunHooks hooks = said.hooks();
    Evaluator evaluator({watched_objective, &watch}, settings, stats, &hooks);
    for (int step = 0; step < 25 && swarm.delta >= settings.tol; ++step) {
      const double before = swarm.fy[leader];
      poll_leader(region, evaluator, settings, leader, swarm, state, stats);
      const double after = swarm.fy[leader];
      const double* y = swarm.best(leader, n);
      EXPECT_LE(after, before) << "step " << step;
      if (after < before) {
        // The new best is a point the objective received, with its value.
        bool found = false;
        for (std::size_t q = 0; q < watch.received.size() && !found; ++q) {
          found = watch.values[q] == after && std::equal(y, y + n, watch.received[q].begin());
        }
        EXPECT_TRUE(found) << "step " << step << ": the leader's best was never evaluated";
      }
    }
    const std::string& out = said.text;
    EXPECT_EQ(out.find("This should not happen"), std::string::npos) << out;
    EXPECT_EQ(watch.outside, 0) << "trial points outside the region reached the objective";
    EXPECT_EQ(stats.evals, watch.points);
  }
}

}  // namespace
}  // namespace ostrel
