#pragma once
// The first swarm of a problem with linear rows is drawn inside the largest
// ellipsoid { c + L w : |w| <= 1 } that fits in the polytope formed by the rows
// and the present bounds.
#include "core/constraints.h"
#include "core/interrupt.h"
#include "core/memory.h"
#include "core/messages.h"
#include "core/random.h"

namespace ostrel {

struct InscribedDraw {
  Buffer<double> c;  // centre (n)
  Buffer<double> L;  // lower triangular, L L^T = E2 (n x n, column by column)
  Buffer<double> w;  // direction of the current draw (n)
  Buffer<double> y;  // L w (n)
};

// A system G x <= h of `rows` rows, G column by column with leading dimension rows.
struct StackedRows {
  int rows = 0;
  Buffer<double> G;
  Buffer<double> h;
};

// The rows of A x <= b (m x n, column by column), then for each variable j in
// order a row x_j <= ub_j if ub_j < 1e20 and a row -x_j <= -lb_j if lb_j > -1e20.
StackedRows stack_bounds(const Constraints& c);

// `stacked` (from stack_bounds) followed by an invented row for every absent
// side, variable by variable, the upper side before the lower, so that every
// variable ends up boxed (m + 2n rows). With maxub the largest present upper
// bound (-1e20 when none) and minlb the smallest present lower bound (1e20
// when none), an absent upper side becomes
//   x_j <= max(100, lb_j + 3|lb_j|)  when lb_j is present,
//   x_j <= max(100, 10 maxub)        otherwise,
// and an absent lower side
//   x_j >= min(-100, ub_j - 3|ub_j|) when ub_j is present,
//   x_j >= min(-100, 10 minlb)       otherwise.
// A NaN in these bounds gives 100 (or -100).
StackedRows invent_bounds(const Constraints& c, const StackedRows& stacked);

// L L^T = E2 by Cholesky, L lower triangular with zeros above the diagonal;
// E2 (n x n, symmetric) is overwritten. When E2 is not positive definite a
// partial factor would scatter the draws outside the ellipsoid, so instead L
// stays zero, "Shape matrix of the ellipsoid is not positive definite\n" is
// said and the result is 3, which the setup treats as a failure of the
// ellipsoid. Returns 0 otherwise.
int shape_factor(int n, double* E2, double* L, const Messages& messages);

// Builds `draw` for the polytope of c (c.m >= 1 rows) and its present
// bounds: an interior point, then the ellipsoid, each computation retried once
// on the system with invented bounds when it fails. An ellipsoid iteration
// that ran out of iterations on the true system, and that the invented
// bounds did not mend, is run once more on the true system from its analytic
// centre (saying "Trying again from the analytic centre\n"); likewise an
// interior point search that ended on a long step of the level is followed,
// when the invented bounds did not mend it, by the level program that goes
// on past such steps (saying "Trying again past a long step of the level\n"). Says "Generating
// ellipsoid\n" through `messages` when iprint >= 0, and every failure message
// whatever iprint says. Returns 0 on success, 1 on failure (messages said,
// `draw` left empty), kSetupInterrupted (2) when `stop` stopped the interior
// point or the ellipsoid iteration, recovery included: nothing more is said or
// tried, `draw` is left empty.
constexpr int kSetupInterrupted = 2;
int setup_inscribed_draw(const Constraints& c, int iprint, InscribedDraw& draw,
                         const StopRequest& stop = {}, const Messages& messages = {});

// Writes one point c + t L w into x (n values), taking n + 1 random draws:
// w is a normalised vector of n uniform components on (-1, 1), t = u^(1/n).
void draw_inscribed(InscribedDraw& draw, RandomSource& random, double* x);

}  // namespace ostrel
