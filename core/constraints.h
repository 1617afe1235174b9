#pragma once
// The feasible set of a problem, lb <= x <= ub and A x <= b, as one view that
// every part of the optimizer reads the same way: the main loop, the poll
// step, the tangent cone and the first swarm. It owns no storage.
#include <cstddef>

namespace ostrel {

struct Constraints {
  int n = 0;                   // variables
  const double* lb = nullptr;  // n lower bounds; at or below -1e20: none
  const double* ub = nullptr;  // n upper bounds; at or above 1e20: none
  int m = 0;                   // linear rows
  const double* A = nullptr;   // m x n, column by column (row r, column j at A[j*m + r])
  const double* b = nullptr;   // m right-hand sides
  // n flags, nonzero where the coordinate is kept on the integer grid; null:
  // every coordinate is continuous.
  const char* integer = nullptr;

  bool has_rows() const { return m != 0 && A != nullptr && b != nullptr; }
  bool is_integer(int j) const { return integer != nullptr && integer[j] != 0; }
  // Both bounds of variable j are present.
  bool boxed(int j) const;
  // Column j of A: the coefficients of x_j in every row.
  const double* column(int j) const { return A + static_cast<std::size_t>(j) * static_cast<std::size_t>(m); }
  double coefficient(int row, int j) const { return column(j)[row]; }

  // neg_ax = -A x (m values); the move of a particle reuses it.
  void negated_row_values(const double* x, double* neg_ax) const;
  // s = b - A x, computed as -A x + b: the slack of each row (m values).
  void slacks(const double* x, double* s) const;
  // The smallest slack neg_ax + b from row values at hand, NaN slacks passed
  // over; infinity without rows (or when every slack is NaN).
  double lowest_slack(const double* neg_ax) const;
  // sum_j |a_kj| for each row k (m values): how far a step can move a row.
  void row_sums(double* sums) const;
  // max_j |a_kj| for each row k (m values): the size of the row's normal.
  void row_magnitudes(double* largest) const;

  // lb <= x <= ub exactly; a NaN coordinate passes.
  bool within_bounds(const double* x) const;
  // The same for coordinate j alone, at value v.
  bool within_bound(int j, double v) const { return !(v > ub[j] || v < lb[j]); }
  // True when x satisfies both the bounds and the rows exactly, with no
  // tolerance; a NaN slack or coordinate passes. The bounds are tested first:
  // they cost O(n), the rows O(mn). `scratch` holds m values.
  bool contains(const double* x, double* scratch) const;
  // The same answer, testing the rows in any case and leaving -A x in neg_ax.
  bool contains_keeping_rows(const double* x, double* neg_ax) const;
  // The same answer once more for an x whose -A x is in neg_ax already.
  bool contains_with_rows(const double* x, const double* neg_ax) const;
};

}  // namespace ostrel
