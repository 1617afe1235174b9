#pragma once
// A strictly interior point of { x : A x <= b } as the solution of
//   maximise t subject to A x + t e <= b,
// by a primal-dual predictor-corrector interior-point method. The level t is
// the smallest slack min_i (b_i - a_i x) at the solution.
#include "core/memory.h"

#include "core/interrupt.h"

namespace ostrel {

// A is m x n column by column (leading dimension m), m >= 1. Writes the last
// iterate into x (n values). Nothing is printed. Status:
//   0 the residual test passed, or the limit was reached (or the reduced
//     Newton matrix turned singular, which ends the search the same way) with
//     level t >= 1e-16.
//     Beyond kManyRows rows (ellipsoid/many_rows.h) the test also passes
//     when the primal residual is below tol and the gap s^T y below
//     tol (1 + |t|), the dual residual aside.
//     After the residual test the level's sign is not examined: a polytope
//     without interior also ends here, and the caller's start-point check
//     rejects its x;
//   1 the level or its step grew without bound (points of any depth);
//   2 the limit was reached (or the matrix turned singular) with t < 1e-16:
//     no strictly interior point found;
//   3 numerical breakdown: an iterate stopped being finite. x holds the last
//     iterate, which is not a result;
//   4 interrupted: `stop` held at the head of an iteration, the first one
//     included. x holds the last
//     iterate, which is not a result.
// With limit <= 0 no iteration runs (x = 0, status 0 or 2 by the start level).
constexpr int kInteriorInterrupted = 4;
int find_interior_point(int m, int n, const double* A, const double* b, int limit, double tol,
                        double* x, const StopRequest& stop = {});

// The same search, handing back what a caller needs to judge the program
// itself rather than only its point: the last iterate's level t and its dual
// weights y (y >= 0, summing to 1 at the optimum, A^T y = 0), by which a
// negative optimum is shown to be one and the rows without slack anywhere
// are told from the others. One difference: status 1 means the level itself
// grew without bound. Near the optimum of a polytope without interior the
// reduced matrix is nearly singular and a single step of the level can be
// huge while the level stays bounded; find_interior_point stops there, this
// search goes on to the optimum and its weights.
struct LevelProgram {
  int status = 0;          // as find_interior_point's
  double level = 0.0;      // t
  Buffer<double> x;        // n
  Buffer<double> weights;  // y, m
};
LevelProgram solve_level_program(int m, int n, const double* A, const double* b, int limit,
                                 double tol, const StopRequest& stop = {});

// One Newton step of the method above for the right-hand sides (r_p, r_x, r_t,
// r_c). `lu` and `pivots` are getrf's factors of the (n+1) x (n+1) matrix
// K = [A e]^T diag(y./s) [A e] + 1e-14 I (leading dimension n + 1), so that
// one factorisation serves both the predictor and the corrector. Solves
//   A dx + dt e + ds = r_p,  A^T dy = r_x,  e^T dy = r_t,  y.*ds + s.*dy = r_c
// with ds and dy eliminated (up to the 1e-14 on K's diagonal).
void interior_newton_step(int m, int n, const double* A, const double* lu, const int* pivots,
                          const double* s, const double* y, const double* r_p, const double* r_x,
                          double r_t, const double* r_c, double* dx, double* ds, double* dt,
                          double* dy);

}  // namespace ostrel
