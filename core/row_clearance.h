#pragma once
// How far a point stands from every linear row, as a bound that follows the
// point through a move without forming A x again. The feasibility test forms
// each slack fl(b_k + fl(-A x)_k); a clearance is a number no such slack at
// the point falls below, so that while it is positive the rows pass the test
// without being formed, and a step that cannot reach a row needs none of them.
#include "core/constraints.h"

namespace ostrel {

// How far a move can take the rows of c: no move s changes row k by more than
// `sum` times max_j |s_j| (the largest row sum of |a_kj|), nor by more than
// `length` times |s|_2 (the largest Euclidean length of a row, as formed).
// Either is infinite when it is not finite or nears overflow; 0 without rows.
struct RowExtent {
  double sum = 0.0;
  double length = 0.0;
};
RowExtent row_extent(const Constraints& c);

// How far a move went: the Euclidean length of x' - x as formed, and the
// largest |x_j| before or after it.
struct MoveExtent {
  double distance = 0.0;
  double largest = 0.0;
};

// The move from x to x' (n coordinates each), measured.
MoveExtent move_between(int n, const double* x, const double* x_after);

// A clearance after a move, from one before it: -infinity when none can be
// given (a clearance that is not positive, or numbers too large to bound).
double clearance_after_move(const Constraints& c, const RowExtent& extent, double clearance,
                            const MoveExtent& moved);

// Row by row, a point's floors: lower bounds on its exact slacks b_k - a_k x,
// kept through its moves, from which a clearance follows. A move along d
// whose rates fl(A d) are at hand lowers each floor by its own rate; any
// other move by its length.

// The floors at x from the slacks formed there (neg_ax, as the feasibility
// test forms -A x); `largest` is the largest |x_j|.
void floors_from_formed(const Constraints& c, const RowExtent& extent, const double* neg_ax,
                        double largest, double* floors);

// The floors after the move to x' = x + alpha d, each coordinate formed as
// x_j + alpha d_j with no bound clamping it, from `rates`, fl(A d) as
// core/lapack.h's gemv forms it; `largest` bounds |x'_j|.
void floors_after_step(const Constraints& c, const RowExtent& extent, const double* rates,
                       double alpha, const double* d, double largest, double* floors);

// The floors after any move, from its length alone.
void floors_after_move(const Constraints& c, const RowExtent& extent, const MoveExtent& moved,
                       double* floors);

// The clearance of a point with these floors whose coordinates are at most
// `largest` in magnitude; -infinity when none can be given.
double clearance_of_floors(const Constraints& c, const RowExtent& extent, const double* floors,
                           double largest);

// True when every row the step d moves towards (rates_k = fl(a_k d) > 0)
// keeps a formed slack of at least its rate at a point with these floors:
// then no ratio of row_step_length falls below 1.
bool floors_above_rates(const Constraints& c, const RowExtent& extent, const double* floors,
                        double largest, const double* rates);

// The lowest of m slacks, a NaN one passed over (the feasibility test passes
// it); infinity for none.
double lowest_of(int m, const double* slacks);

// The exact feasibility test of x_after (Constraints::contains), whose rows
// are left unformed when the lowest slack formed at x, moved to x_after,
// keeps them clear. `scratch` holds m values.
bool contains_after_move(const Constraints& c, const RowExtent& extent, double lowest_at_x,
                         const double* x, const double* x_after, double* scratch);

}  // namespace ostrel
