#pragma once
// The analytic centre of { x : A x <= b }, the minimiser of the barrier
//   phi(x) = -sum_i log(b_i - a_i x),
// by damped Newton steps from a strictly interior point. Unlike the deepest
// point (ellipsoid/interior_point.h), which a thin slab of rows of unit norm
// pulls to its middle whatever the rest of the polytope looks like, the
// analytic centre does not change under an affine map of the polytope, as
// the largest inscribed ellipsoid does not: in a box cut by a slab near a
// corner both lie in the corner's simplex, where the deepest point does not,
// and the ellipsoid's iteration started from the deepest point runs its
// centre into the slab's face and stalls there.
#include "core/interrupt.h"

namespace ostrel {

// A is m x n column by column (leading dimension m); x holds the strictly
// interior start on entry (b - A x > 0 in every row) and the centre on a
// return of 0. Status:
//   0 converged: the Newton decrement fell below tol (<= 0 means 1e-8), or
//     the step stopped lowering phi with x strictly interior;
//   1 the start is not strictly interior (x is as given), or the Hessian
//     A^T S^-2 A is not positive definite (the rows leave a direction
//     unbounded; x holds the last iterate, strictly interior): no centre;
//   2 `limit` iterations (<= 0 means 100) ran without convergence: x holds
//     the last iterate, strictly interior;
//   3 interrupted: `stop` held at the head of an iteration; x is strictly
//     interior.
constexpr int kCentreUnusable = 1;
constexpr int kCentreInterrupted = 3;
int analytic_centre(int m, int n, const double* A, const double* b, int limit, double tol,
                    double* x, const StopRequest& stop = {});

}  // namespace ostrel
