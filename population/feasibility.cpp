#include "population/feasibility.h"

#include "core/lapack.h"
#include "core/memory.h"

namespace ostrel {

int is_feasible(int n, const double* x, int m, const double* A, const double* b,
                const double* lb, const double* ub) {
  if (m != 0 && A != nullptr && b != nullptr) {
    // Called for every particle and every trial point: the slack vector is
    // kept between calls instead of being allocated each time.
    static Buffer<double> negated_ax;
    if (negated_ax.size() < static_cast<std::size_t>(m)) negated_ax.resize(m);
    la::gemv('N', m, n, -1.0, A, m, x, 0.0, negated_ax.data());
    for (int i = 0; i < m; ++i) {
      if (negated_ax[i] + b[i] < 0.0) return 0;
    }
  }
  for (int j = 0; j < n; ++j) {
    if (x[j] > ub[j]) return 0;
    if (x[j] < lb[j]) return 0;
  }
  return 1;
}

}  // namespace ostrel
