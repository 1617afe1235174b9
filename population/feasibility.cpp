#include "population/feasibility.h"

#include "core/lapack.h"
#include "core/memory.h"

namespace ostrel {
namespace {

bool has_rows(int m, const double* A, const double* b) {
  return m != 0 && A != nullptr && b != nullptr;
}

bool within_bounds(int n, const double* x, const double* lb, const double* ub) {
  for (int j = 0; j < n; ++j) {
    if (x[j] > ub[j] || x[j] < lb[j]) return false;
  }
  return true;
}

// neg_ax receives -A x; a slack of exactly 0 passes.
bool within_rows(int n, const double* x, int m, const double* A, const double* b,
                 double* neg_ax) {
  la::gemv('N', m, n, -1.0, A, m, x, 0.0, neg_ax);
  for (int i = 0; i < m; ++i) {
    if (neg_ax[i] + b[i] < 0.0) return false;
  }
  return true;
}

}  // namespace

int is_feasible(int n, const double* x, int m, const double* A, const double* b,
                const double* lb, const double* ub) {
  if (!within_bounds(n, x, lb, ub)) return 0;
  if (!has_rows(m, A, b)) return 1;
  // Called for every particle and every trial point: the slack vector is
  // kept between calls instead of being allocated each time.
  static Buffer<double> neg_ax;
  if (neg_ax.size() < static_cast<std::size_t>(m)) neg_ax.resize(m);
  return within_rows(n, x, m, A, b, neg_ax.data()) ? 1 : 0;
}

int is_feasible_keeping_rows(int n, const double* x, int m, const double* A, const double* b,
                             const double* lb, const double* ub, double* neg_ax) {
  const bool rows = !has_rows(m, A, b) || within_rows(n, x, m, A, b, neg_ax);
  return rows && within_bounds(n, x, lb, ub) ? 1 : 0;
}

}  // namespace ostrel
