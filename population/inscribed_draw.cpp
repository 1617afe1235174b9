#include "population/inscribed_draw.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/lapack.h"
#include "core/records.h"
#include "ellipsoid/analytic_centre.h"
#include "ellipsoid/inscribed_ellipsoid.h"
#include "ellipsoid/interior_point.h"

namespace ostrel {

namespace {

constexpr int kInteriorLimit = 80;
constexpr double kInteriorTol = 1e-8;
constexpr double kEllipsoidLimit = 80.0;
constexpr double kEllipsoidTol = 1e-6;
// The ellipsoid's status when it did not converge (out of iterations, or
// its step vanished).
constexpr int kEllipsoidStalled = 1;
// The interior point search's status when the level or one step of it grew
// without bound.
constexpr int kLongLevelStep = 1;
constexpr int kCentreLimit = 50;
constexpr double kCentreTol = 1e-8;
// Reach of an invented side: at least 100 from the origin, further out when
// the variable's own bound or the other variables' bounds are large.
constexpr double kInventedReach = 100.0;
constexpr double kOwnBoundFactor = 3.0;
constexpr double kOtherBoundsFactor = 10.0;
// The ellipsoid's failure code for a shape matrix without a Cholesky factor.
constexpr int kNotPositiveDefinite = 3;

// v when it exceeds floor, else floor (so a NaN gives floor).
double at_least(double v, double floor) { return v > floor ? v : floor; }
double at_most(double v, double cap) { return v < cap ? v : cap; }

int present_sides(const Constraints& c) {
  int count = 0;
  for (int j = 0; j < c.n; ++j) count += has_upper(c.ub[j]) + has_lower(c.lb[j]);
  return count;
}

StackedRows empty_rows(int rows, int n) {
  StackedRows sys;
  sys.rows = rows;
  sys.G.assign(static_cast<std::size_t>(rows) * n, 0.0);
  sys.h.assign(rows, 0.0);
  return sys;
}

// Copies the from_rows rows of (G, h) into the first rows of `to`.
void copy_rows(int n, const double* G, const double* h, int from_rows, StackedRows& to) {
  for (int j = 0; j < n; ++j)
    std::copy(G + static_cast<std::size_t>(j) * from_rows,
              G + static_cast<std::size_t>(j + 1) * from_rows,
              to.G.begin() + static_cast<std::size_t>(j) * to.rows);
  std::copy(h, h + from_rows, to.h.begin());
}

// Row `row` becomes sign * x_j <= rhs.
void set_bound_row(StackedRows& sys, int row, int j, double sign, double rhs) {
  sys.G[row + static_cast<std::size_t>(j) * sys.rows] = sign;
  sys.h[row] = rhs;
}

int interior_point(const StackedRows& sys, int n, double* x0, const StopRequest& stop) {
  return find_interior_point(sys.rows, n, sys.G.data(), sys.h.data(), kInteriorLimit, kInteriorTol,
                             x0, stop);
}

// The ellipsoid of `sys` from x0 as its centre c and the lower triangular L
// with L L^T = E2. Returns the solver's status, or shape_factor's.
int ellipsoid(const StackedRows& sys, int n, const double* x0, double* c, double* L,
              const StopRequest& stop, const Messages& messages) {
  Buffer<double> E2(static_cast<std::size_t>(n) * n);
  const int code = max_volume_ellipsoid(sys.rows, n, sys.G.data(), sys.h.data(), x0,
                                        kEllipsoidLimit, kEllipsoidTol, c, E2.data(),
                                        NewtonForm::by_rows, stop, messages);
  return code != 0 ? code : shape_factor(n, E2.data(), L, messages);
}

// Reports the failure of `solver` and builds the system with invented bounds
// in `extended`; false (after saying so, but not yet "Aborting") when every
// side already is a row.
bool begin_recovery(const Messages& messages, const char* solver, int code, const Constraints& c,
                    const StackedRows& stacked, StackedRows& extended) {
  messages.say("%s error %d\n", solver, code);
  messages.say("Trying to recover by adding fictitious bounds\n");
  if (stacked.rows >= c.m + 2 * c.n) {
    messages.say("MVE cannot recover. All bounds already considered!\n");
    return false;
  }
  extended = invent_bounds(c, stacked);
  return true;
}

// find_interior_point ends on one long step of the level as a sign that the
// polytope has points of any depth; near the deepest point of a polytope with
// many rows tied at that depth a long step can instead come of rounding,
// while the level stays put, and which kernels round so depends on the
// machine. The level program goes on past such a step to the optimum.
int interior_point_past_long_steps(const StackedRows& sys, int n, double* x0,
                                   const StopRequest& stop, const Messages& messages) {
  messages.say("Trying again past a long step of the level\n");
  const LevelProgram level = solve_level_program(sys.rows, n, sys.G.data(), sys.h.data(),
                                                 kInteriorLimit, kInteriorTol, stop);
  if (level.status == 0) std::copy(level.x.begin(), level.x.end(), x0);
  return level.status;
}

// After the interior point search of the true system failed with `code`: the
// system with invented bounds, then, when the search ended on a long step of
// the level and those bounds did not mend it, the level program of the true
// system. Returns 0, kInteriorInterrupted, or another code once it said why
// it gives up.
int recover_interior_point(const Constraints& constraints, const StackedRows& stacked, int code,
                           double* x0, const StopRequest& stop, const Messages& messages) {
  const int n = constraints.n;
  StackedRows extended;
  if (begin_recovery(messages, "MVE", code, constraints, stacked, extended)) {
    const int retry = interior_point(extended, n, x0, stop);
    if (retry == 0 || retry == kInteriorInterrupted) return retry;
    messages.say("MVE error %d\n", retry);
    messages.say("Cannot recover!\n");
  }
  if (code == kLongLevelStep) {
    const int past = interior_point_past_long_steps(stacked, n, x0, stop, messages);
    if (past == 0 || past == kInteriorInterrupted) return past;
  }
  messages.say("Aborting\n");
  return code;
}

// A stalled ellipsoid iteration has run its centre into a face far from x0,
// the deepest point, which a thin slab of rows pulls to its own middle: in a
// box cut by a slab near a corner the ellipsoid lies in the corner's simplex,
// and so does the analytic centre, from which the iteration starts again.
int ellipsoid_from_centre(const StackedRows& sys, int n, const double* x0, double* c, double* L,
                          const StopRequest& stop, const Messages& messages) {
  messages.say("Trying again from the analytic centre\n");
  Buffer<double> centre(x0, x0 + n);
  const int found = analytic_centre(sys.rows, n, sys.G.data(), sys.h.data(), kCentreLimit,
                                    kCentreTol, centre.data(), stop);
  if (found == kCentreInterrupted) return kEllipsoidInterrupted;
  if (found == kCentreUnusable) return 1;
  return ellipsoid(sys, n, centre.data(), c, L, stop, messages);
}

// After the first ellipsoid of the true system failed with `code`: the
// system with invented bounds, then, when the iteration stalled and those
// bounds did not mend it, the true system from its analytic centre. Returns
// 0, kEllipsoidInterrupted, or 1 once it said why it gives up.
int recover_ellipsoid(const Constraints& constraints, const StackedRows& stacked, int code,
                      const double* x0, double* c, double* L, const StopRequest& stop,
                      const Messages& messages) {
  const int n = constraints.n;
  StackedRows extended;
  if (begin_recovery(messages, "MVEsolver", code, constraints, stacked, extended)) {
    const int retry = ellipsoid(extended, n, x0, c, L, stop, messages);
    if (retry == 0 || retry == kEllipsoidInterrupted) return retry;
    messages.say("MVE cannot recover.\n");
  }
  if (code == kEllipsoidStalled) {
    const int centred = ellipsoid_from_centre(stacked, n, x0, c, L, stop, messages);
    if (centred == 0 || centred == kEllipsoidInterrupted) return centred;
  }
  messages.say("Aborting\n");
  return 1;
}

}  // namespace

StackedRows stack_bounds(const Constraints& c) {
  const int n = c.n;
  StackedRows sys = empty_rows(c.m + present_sides(c), n);
  copy_rows(n, c.A, c.b, c.m, sys);
  int row = c.m;
  for (int j = 0; j < n; ++j) {
    if (has_upper(c.ub[j])) set_bound_row(sys, row++, j, 1.0, c.ub[j]);
    if (has_lower(c.lb[j])) set_bound_row(sys, row++, j, -1.0, -c.lb[j]);
  }
  return sys;
}

StackedRows invent_bounds(const Constraints& c, const StackedRows& stacked) {
  const int n = c.n;
  const double* lb = c.lb;
  const double* ub = c.ub;
  double maxub = -kNone, minlb = kNone;
  for (int j = 0; j < n; ++j) {
    if (has_upper(ub[j])) maxub = std::max(maxub, ub[j]);
    if (has_lower(lb[j])) minlb = std::min(minlb, lb[j]);
  }
  StackedRows sys = empty_rows(stacked.rows + 2 * n - present_sides(c), n);
  copy_rows(n, stacked.G.data(), stacked.h.data(), stacked.rows, sys);
  int row = stacked.rows;
  for (int j = 0; j < n; ++j) {
    if (!has_upper(ub[j])) {
      const double up = has_lower(lb[j]) ? lb[j] + kOwnBoundFactor * std::fabs(lb[j])
                                         : kOtherBoundsFactor * maxub;
      set_bound_row(sys, row++, j, 1.0, at_least(up, kInventedReach));
    }
    if (!has_lower(lb[j])) {
      const double lo = has_upper(ub[j]) ? ub[j] - kOwnBoundFactor * std::fabs(ub[j])
                                         : kOtherBoundsFactor * minlb;
      set_bound_row(sys, row++, j, -1.0, -at_most(lo, -kInventedReach));
    }
  }
  return sys;
}

int shape_factor(int n, double* E2, double* L, const Messages& messages) {
  std::fill(L, L + static_cast<std::size_t>(n) * n, 0.0);
  if (la::potrf('U', n, E2, n) != 0) {
    messages.say("Shape matrix of the ellipsoid is not positive definite\n");
    return kNotPositiveDefinite;
  }
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i)
      L[i + static_cast<std::size_t>(j) * n] = E2[j + static_cast<std::size_t>(i) * n];
  return 0;
}

int setup_inscribed_draw(const Constraints& constraints, int iprint, InscribedDraw& draw,
                         const StopRequest& stop, const Messages& messages) {
  const int n = constraints.n;
  draw = InscribedDraw{};
  if (iprint >= 0) messages.say("Generating ellipsoid\n");
  const StackedRows stacked = stack_bounds(constraints);
  Buffer<double> x0(n), c(n), L(static_cast<std::size_t>(n) * n);

  int code = interior_point(stacked, n, x0.data(), stop);
  if (code != 0 && code != kInteriorInterrupted) {
    code = recover_interior_point(constraints, stacked, code, x0.data(), stop, messages);
    if (code != 0 && code != kInteriorInterrupted) return 1;
  }
  if (code == kInteriorInterrupted) return kSetupInterrupted;
  // The ellipsoid is sought in the true system even when x0 came from the extended one.
  code = ellipsoid(stacked, n, x0.data(), c.data(), L.data(), stop, messages);
  if (code != 0 && code != kEllipsoidInterrupted) {
    code = recover_ellipsoid(constraints, stacked, code, x0.data(), c.data(), L.data(), stop,
                             messages);
    if (code == 1) return 1;
  }
  if (code == kEllipsoidInterrupted) return kSetupInterrupted;
  draw.c = std::move(c);
  draw.L = std::move(L);
  draw.w.assign(n, 0.0);
  draw.y.assign(n, 0.0);
  return 0;
}

void draw_inscribed(InscribedDraw& draw, RandomSource& random, double* x) {
  const int n = static_cast<int>(draw.c.size());
  for (double& wj : draw.w) {
    const double u = random.uniform();
    wj = (u - 0.5) + (u - 0.5);
  }
  const double norm = la::nrm2(n, draw.w.data());
  for (double& wj : draw.w) wj /= norm;
  la::gemv('N', n, n, 1.0, draw.L.data(), n, draw.w.data(), 0.0, draw.y.data());
  const double t = std::pow(random.uniform(), 1.0 / n);
  for (int j = 0; j < n; ++j) x[j] = draw.y[j] * t + draw.c[j];
}

}  // namespace ostrel
