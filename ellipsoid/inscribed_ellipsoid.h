#pragma once
// The largest-volume ellipsoid { v : (v-c)^T E2^-1 (v-c) <= 1 } inside the
// polytope { v : A v <= b }, by a primal-dual interior-point method started
// from a strictly interior point x0.

namespace ostrel {

// A is m x n column by column (leading dimension m); E2 is n x n, column by
// column. limit <= 0 means 50 iterations, tol <= 0 means 1e-4.
// Status: 0 converged (c, E2 hold the result); 1 iteration limit reached (the
// last iterate, usable, not converged); 2 x0 is not strictly interior (c and
// E2 untouched).
int max_volume_ellipsoid(int m, int n, const double* A, const double* b, const double* x0,
                         double limit, double tol, double* c, double* E2);

}  // namespace ostrel
