#pragma once
// A strictly interior point of { x : A x <= b } as the solution of
//   maximise t subject to A x + t e <= b,
// by a primal-dual predictor-corrector interior-point method.

namespace ostrel {

// A is m x n column by column (leading dimension m). Writes the last iterate
// into x (n values). Status: 0 converged (or the limit reached with level
// t >= 1e-16), 1 the level grew without bound (points of any depth), 2 the
// limit reached with t < 1e-16. With limit <= 0 no iteration runs.
int find_interior_point(int m, int n, const double* A, const double* b, int limit, double tol,
                        double* x);

// One Newton step of the method above for the right-hand sides (r_p, r_x, r_t,
// r_c), with K = [A e]^T diag(y./s) [A e] + 1e-14 I, (n+1) x (n+1), left as is.
// Returns the LAPACK info of the solve (0 on success).
int interior_newton_step(int m, int n, const double* A, const double* K, const double* s,
                         const double* y, const double* r_p, const double* r_x, double r_t,
                         const double* r_c, double* dx, double* ds, double* dt, double* dy);

}  // namespace ostrel
