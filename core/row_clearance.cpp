#include "core/row_clearance.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/memory.h"
#include "core/row_rounding.h"

namespace ostrel {

RowExtent row_extent(const Constraints& c) {
  RowExtent e;
  if (!c.has_rows()) return e;
  const double inf = std::numeric_limits<double>::infinity();
  const std::size_t m = static_cast<std::size_t>(c.m);
  Buffer<double> sums(m), squares(m, 0.0);
  c.row_sums(sums.data());
  for (int j = 0; j < c.n; ++j) {
    const double* a = c.column(j);
    for (std::size_t k = 0; k < m; ++k) squares[k] += a[k] * a[k];
  }
  for (std::size_t k = 0; k < m; ++k) {
    const double length = std::sqrt(squares[k]);
    e.sum = far_from_overflow(sums[k]) && e.sum < inf ? std::max(e.sum, sums[k]) : inf;
    e.length = far_from_overflow(length) && e.length < inf ? std::max(e.length, length) : inf;
  }
  return e;
}

MoveExtent move_between(int n, const double* x, const double* x_after) {
  double squares = 0.0, largest = 0.0;
  for (int j = 0; j < n; ++j) {
    const double s = x_after[j] - x[j];
    squares += s * s;
    largest = std::max({largest, std::fabs(x[j]), std::fabs(x_after[j])});
  }
  return {std::sqrt(squares), largest};
}

// Why the clearance holds. With sigma_k >= clearance > 0 the slack formed at
// x, E_k the exact one and g_k the formed -(A x)_k, |g_k + a_k x| <= G sum_j
// |a_kj x_j| + N 2^-1074 (core/row_rounding.h), so E_k >= sigma_k (1 - 2u) -
// G sum X - N 2^-1074 with X the largest |x_j|. At x' = x + s the exact slack
// is E_k - a_k s >= E_k - |a_k|_2 |s|_2, and the slack formed there is at least
// that less the same rounding, times 1 - u. The loss doubles G for the
// rounding of the row sums; the formed lengths of a_k and s each fall short by
// at most (n + 2) u of theirs, or by what underflow took (kLengthCover).
double clearance_after_move(const Constraints& c, const RowExtent& extent, double clearance,
                            const MoveExtent& moved) {
  const double none = -std::numeric_limits<double>::infinity();
  if (!(clearance > 0.0) || !far_from_overflow(clearance) || !far_from_overflow(moved.distance) ||
      !far_from_overflow(moved.largest) || !(extent.length < kFarFromOverflow) ||
      !(extent.sum < kFarFromOverflow)) {
    return none;
  }
  const double shrink = 1.0 - 4.0 * kUnitRoundoff;
  const double loss = (extent.length + kLengthCover) * (moved.distance + kLengthCover) *
                          (1.0 + 4.0 * (c.n + 4) * kUnitRoundoff) +
                      4.0 * product_rounding(c.n) * extent.sum * moved.largest +
                      2.0 * kUnderflowCover;
  const double left = (clearance * shrink - loss) * shrink;
  return left > 0.0 && far_from_overflow(loss) ? left : none;
}

bool contains_after_move(const Constraints& c, const RowExtent& extent, double lowest_at_x,
                         const double* x, const double* x_after, double* scratch) {
  if (c.has_rows() &&
      clearance_after_move(c, extent, lowest_at_x, move_between(c.n, x, x_after)) > 0.0) {
    return c.within_bounds(x_after);
  }
  return c.contains(x_after, scratch);
}

}  // namespace ostrel
