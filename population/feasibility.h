#pragma once

namespace ostrel {

// 1 when x satisfies A x <= b (when m > 0 and A, b are given) and
// lb <= x <= ub, exactly, with no tolerance; 0 otherwise. The linear rows are
// tested first. A NaN slack or coordinate passes.
int is_feasible(int n, const double* x, int m, const double* A, const double* b,
                const double* lb, const double* ub);

}  // namespace ostrel
