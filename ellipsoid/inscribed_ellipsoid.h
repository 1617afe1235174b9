#pragma once
// The largest-volume ellipsoid { v : (v-c)^T E2^-1 (v-c) <= 1 } inside the
// polytope { v : A v <= b }, by a primal-dual interior-point method started
// from a strictly interior point x0. Each iteration solves a Newton system of
// one unknown per row: up to kManyRows rows (ellipsoid/many_rows.h) as a dense
// m x m matrix, as it always was; beyond, through its structure (a diagonal
// plus the Hadamard square of a rank-n matrix, ellipsoid/low_rank_newton.h)
// in O(m n^4) time and O(m n^2) memory, unless m <= n(n+1), where the dense
// matrix is the smaller.

#include "core/interrupt.h"
#include "core/messages.h"

namespace ostrel {

// A is m x n column by column (leading dimension m); E2 is n x n, column by
// column. limit <= 0 means 50 iterations (a fractional limit such as 2.5
// allows three), tol <= 0 means 1e-4. Status:
//   0 converged: c and E2 hold the result, all finite;
//   1 iteration limit reached, says "Maximum number of iterations in MVE
//     reached\n", or the step length fell below 1e-8, or its collapse at a
//     row's face showed that it would before the limit
//     (ellipsoid/step_collapse.h), says "Step length in MVE vanished\n": c
//     and E2 hold the last iterate (finite, usable, not converged);
//     beyond kManyRows rows, in both cases the ellipsoid is then shrunk, where
//     the stop test let it reach past a row, until it keeps 1e-9 of every
//     row's slack: it lies strictly inside every row;
//   2 x0 is not strictly interior (some b_i - a_i x0 is not > 0, a NaN
//     included), says "x0 is not interior\n\nAborting\n\n": c and E2 untouched;
//   3 numerical breakdown, says "Singular or non-finite system in MVE\n": a
//     factorisation met a singular matrix, or the iterate stopped being finite
//     (the rows do not bound the polytope in some direction, say), or beyond
//     kManyRows rows the centre is not strictly inside every row. c and E2
//     are not a result;
//   4 interrupted: `stop` held at the head of an iteration, the first one
//     included. Nothing is said; c and E2 are not a result.
constexpr int kEllipsoidInterrupted = 4;

// The form of the Newton system: by the row count as said above, or one of
// the two whatever the count, to compare them.
enum class NewtonForm { by_rows, dense, structured };

int max_volume_ellipsoid(int m, int n, const double* A, const double* b, const double* x0,
                         double limit, double tol, double* c, double* E2,
                         NewtonForm form = NewtonForm::by_rows, const StopRequest& stop = {},
                         const Messages& messages = {});

}  // namespace ostrel
