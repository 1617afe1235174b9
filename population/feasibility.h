#pragma once

namespace ostrel {

// 1 when x satisfies lb <= x <= ub and A x <= b (when m > 0 and A, b are
// given), exactly, with no tolerance; 0 otherwise. A NaN slack or coordinate
// passes. The bounds are tested first: they cost O(n), the rows O(mn).
int is_feasible(int n, const double* x, int m, const double* A, const double* b,
                const double* lb, const double* ub);

// The same answer, testing the rows in any case and leaving -A x in neg_ax
// (m values, when m > 0 and A, b are given) for a caller that needs it next.
int is_feasible_keeping_rows(int n, const double* x, int m, const double* A, const double* b,
                             const double* lb, const double* ub, double* neg_ax);

}  // namespace ostrel
