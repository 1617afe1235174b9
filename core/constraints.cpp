#include "core/constraints.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/lapack.h"
#include "core/records.h"

namespace ostrel {
namespace {

// The running minimum of the slacks seen so far; a NaN slack never replaces it.
double lower(double slack, double lowest) { return slack < lowest ? slack : lowest; }

// Each slack is formed as row by row, but the rows go into four running
// minima without a branch, so that the compiler takes several at once; the
// smallest does not depend on the order they are met in.
double lowest_of_slacks(int m, const double* neg_ax, const double* b) {
  constexpr int kLanes = 4;
  const double none = std::numeric_limits<double>::infinity();
  double lowest[kLanes] = {none, none, none, none};
  int i = 0;
  for (; i + kLanes <= m; i += kLanes) {
    for (int l = 0; l < kLanes; ++l) lowest[l] = lower(neg_ax[i + l] + b[i + l], lowest[l]);
  }
  for (; i < m; ++i) lowest[0] = lower(neg_ax[i] + b[i], lowest[0]);
  return lower(lower(lowest[1], lowest[0]), lower(lowest[3], lowest[2]));
}

// A slack of exactly 0 passes, and so does a NaN one.
bool slacks_nonnegative(int m, const double* neg_ax, const double* b) {
  return !(lowest_of_slacks(m, neg_ax, b) < 0.0);
}

}  // namespace

bool Constraints::boxed(int j) const { return has_lower(lb[j]) && has_upper(ub[j]); }

void Constraints::negated_row_values(const double* x, double* neg_ax) const {
  la::gemv('N', m, n, -1.0, A, m, x, 0.0, neg_ax);
}

void Constraints::slacks(const double* x, double* s) const {
  negated_row_values(x, s);
  for (int i = 0; i < m; ++i) s[i] += b[i];
}

bool Constraints::within_bounds(const double* x) const {
  for (int j = 0; j < n; ++j) {
    if (!within_bound(j, x[j])) return false;
  }
  return true;
}

bool Constraints::contains(const double* x, double* scratch) const {
  if (!within_bounds(x)) return false;
  if (!has_rows()) return true;
  negated_row_values(x, scratch);
  return slacks_nonnegative(m, scratch, b);
}

void Constraints::row_sums(double* sums) const {
  const std::size_t rows = static_cast<std::size_t>(m);
  std::fill(sums, sums + rows, 0.0);
  for (int j = 0; j < n; ++j) {
    const double* a = column(j);
    for (std::size_t k = 0; k < rows; ++k) sums[k] += std::fabs(a[k]);
  }
}

void Constraints::row_magnitudes(double* largest) const {
  const std::size_t rows = static_cast<std::size_t>(m);
  std::fill(largest, largest + rows, 0.0);
  for (int j = 0; j < n; ++j) {
    const double* a = column(j);
    for (std::size_t k = 0; k < rows; ++k) largest[k] = std::max(largest[k], std::fabs(a[k]));
  }
}

double Constraints::lowest_slack(const double* neg_ax) const {
  return has_rows() ? lowest_of_slacks(m, neg_ax, b) : std::numeric_limits<double>::infinity();
}

bool Constraints::contains_keeping_rows(const double* x, double* neg_ax) const {
  if (has_rows()) negated_row_values(x, neg_ax);
  return contains_with_rows(x, neg_ax);
}

bool Constraints::contains_with_rows(const double* x, const double* neg_ax) const {
  return (!has_rows() || slacks_nonnegative(m, neg_ax, b)) && within_bounds(x);
}

}  // namespace ostrel
