#pragma once
// The steps that move and retire particles in one iteration, as free
// functions over arrays so that each can be checked on its own.
#include "core/constraints.h"
#include "core/random.h"
#include "core/row_clearance.h"

namespace ostrel {

struct Swarm;

// How strongly a particle keeps its velocity and is pulled towards the two bests.
struct Pulls {
  double inertia;
  double cognitial;
  double social;
};

// v = w v + r1 cognitial (y - x) + r2 social (y_leader - x), two draws per
// coordinate (r1 then r2), each component clamped to [-vbound, vbound].
void update_velocity(int n, const Pulls& pulls, const double* x, const double* y,
                     const double* y_leader, const double* vbound, RandomSource& random,
                     double* v);

// d_j = t_j v_j with the largest t_j in [0, 1] that keeps x_j + d_j within its
// bounds: each coordinate goes as far along its velocity as its bounds allow.
void bounded_displacement(const Constraints& c, const double* x, const double* v, double* d);

// The largest row sum of |a_kj| of c, found once per run: no step d moves a
// row by more than it times max_j |d_j|. Infinite when a sum is not finite or
// nears overflow; 0 without rows.
double row_reach(const Constraints& c);

// The largest alpha <= 1 with A (x + alpha d) <= b on every row that d moves
// towards; 1 without rows. neg_ax holds -A x (m values, as the feasibility
// test of x left it); ad is scratch for A d (m values). `reach` is
// row_reach(c): when every slack exceeds what d could move a row by, however
// A d is rounded, the answer is 1 without forming A d.
double row_step_length(const Constraints& c, double reach, const double* neg_ax, const double* d,
                       double* ad);

// True when a step d from a point whose slacks, as the feasibility test
// forms them, are all at least `lowest` (a clearance, core/row_clearance.h)
// leaves row_step_length at 1 however A d is rounded, so that A d need not be
// formed.
bool step_is_whole(const Constraints& c, const RowExtent& extent, double lowest, const double* d);

// row_step_length's answer from the rates ad = A d formed already, as it
// forms them: the same whether or not its screen would have spared them.
double shortest_row_ratio(const Constraints& c, const double* neg_ax, const double* ad);

// x = x + alpha d, clamped to the bounds. With alpha <= 0 (or NaN) the
// particle is blocked and keeps its place, x untouched: then it returns false.
bool advance_within_bounds(const Constraints& c, double alpha, const double* d, double* x);

struct RetirementResult {
  int active_count;  // active particles after retirement, the leader included
  double maxnormv;   // the largest velocity norm among the leader and the rest
};

// Retires every active particle other than the leader whose best position
// lies within delta0 of the leader's and whose speed is below delta0: its
// flag drops to 0 and it leaves the active list, which keeps its order.
RetirementResult retire_particles(int n, int leader, double delta0, Swarm& swarm);

}  // namespace ostrel
