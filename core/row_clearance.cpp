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

namespace {

// A share of a move's coordinates: their squared steps and the largest
// magnitudes before and after.
struct MoveShare {
  double squares = 0.0, before = 0.0, after = 0.0;
};

void add_coordinate(MoveShare& share, double x, double x_after) {
  const double s = x_after - x;
  share.squares += s * s;
  share.before = std::max(share.before, std::fabs(x));
  share.after = std::max(share.after, std::fabs(x_after));
}

}  // namespace

// The coordinates go round four shares, so that four sums and maxima advance
// side by side. The largest magnitude is the same in any order (a NaN
// coordinate passed over); the length's rounding, which the bounds below
// allow for, stays within (n + 2) u of it in any order of the sum too.
MoveExtent move_between(int n, const double* x, const double* x_after) {
  MoveShare s0, s1, s2, s3;
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    add_coordinate(s0, x[j], x_after[j]);
    add_coordinate(s1, x[j + 1], x_after[j + 1]);
    add_coordinate(s2, x[j + 2], x_after[j + 2]);
    add_coordinate(s3, x[j + 3], x_after[j + 3]);
  }
  for (; j < n; ++j) add_coordinate(s0, x[j], x_after[j]);
  const double squares = (s0.squares + s1.squares) + (s2.squares + s3.squares);
  const double largest = std::max({s0.before, s1.before, s2.before, s3.before, s0.after,
                                   s1.after, s2.after, s3.after});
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
namespace {

// |a_k s| <= |a_k|_2 |s|_2 for a move s, with both lengths as formed.
double length_loss(int n, const RowExtent& extent, double distance) {
  return (extent.length + kLengthCover) * (distance + kLengthCover) *
         (1.0 + 4.0 * (n + 4) * kUnitRoundoff);
}

// What the rounding of a product -A x can take from a slack: G sum_j |a_kj x_j|
// + N 2^-1074, doubled for the rounding of the row sums.
double product_loss(int n, const RowExtent& extent, double largest) {
  return 2.0 * product_rounding(n) * extent.sum * largest + 2.0 * kUnderflowCover;
}

bool bounded(const Constraints& c, const RowExtent& extent) {
  return c.has_rows() && extent.length < kFarFromOverflow && extent.sum < kFarFromOverflow;
}

}  // namespace

double clearance_after_move(const Constraints& c, const RowExtent& extent, double clearance,
                            const MoveExtent& moved) {
  const double none = -std::numeric_limits<double>::infinity();
  if (!(clearance > 0.0) || !far_from_overflow(clearance) || !far_from_overflow(moved.distance) ||
      !far_from_overflow(moved.largest) || !bounded(c, extent)) {
    return none;
  }
  const double shrink = 1.0 - 4.0 * kUnitRoundoff;
  const double loss = length_loss(c.n, extent, moved.distance) +
                      2.0 * product_loss(c.n, extent, moved.largest);
  const double left = (clearance * shrink - loss) * shrink;
  return left > 0.0 && far_from_overflow(loss) ? left : none;
}

// Why the floors hold. The slack formed at x is sigma_k = fl(b_k + g_k), g_k
// within G sum_j |a_kj x_j| + N 2^-1074 of -a_k x, so the exact slack is at
// least sigma_k (1 - 2u) less that; a floor counts both twice, for the
// rounding of the row sums and of the floor itself. After x'_j = x_j + alpha
// d_j, formed with an error of at most u (|alpha d_j| + |x'_j|), the exact
// slack falls by alpha a_k d plus at most sum_j |a_kj| times that error, and
// a_k d is within G sum_j |a_kj d_j| + N 2^-1074 of the rate. Back from a
// floor f_k to a formed slack, the product's rounding is taken once more:
// sigma_k >= (f_k - G sum_j |a_kj x_j| - N 2^-1074)(1 - u).
void floors_from_formed(const Constraints& c, const RowExtent& extent, const double* neg_ax,
                        double largest, double* floors) {
  const double loss = product_loss(c.n, extent, largest);
  for (int k = 0; k < c.m; ++k) {
    const double slack = neg_ax[k] + c.b[k];
    floors[k] = slack - 4.0 * kUnitRoundoff * std::fabs(slack) - loss;
  }
}

void floors_after_step(const Constraints& c, const RowExtent& extent, const double* rates,
                       double alpha, const double* d, double largest, double* floors) {
  double reach = 0.0;
  for (int j = 0; j < c.n; ++j) reach = std::max(reach, std::fabs(d[j]));
  const double moved = alpha * reach;
  const double loss = alpha * product_loss(c.n, extent, reach) +
                      2.0 * kUnitRoundoff * extent.sum * (moved + largest) +
                      kUnderflowCover * (1.0 + extent.sum);
  for (int k = 0; k < c.m; ++k) {
    const double along = alpha * rates[k];
    floors[k] = floors[k] - along - loss -
                4.0 * kUnitRoundoff * (std::fabs(floors[k]) + std::fabs(along));
  }
}

void floors_after_move(const Constraints& c, const RowExtent& extent, const MoveExtent& moved,
                       double* floors) {
  const double loss = length_loss(c.n, extent, moved.distance) + kUnderflowCover;
  for (int k = 0; k < c.m; ++k) {
    floors[k] = floors[k] - loss - 4.0 * kUnitRoundoff * std::fabs(floors[k]);
  }
}

namespace {

// The lowest slack the feasibility test can form in row k, from its floor.
double formed_floor(double floor, double loss) {
  return floor - loss - 4.0 * kUnitRoundoff * std::fabs(floor);
}

}  // namespace

double clearance_of_floors(const Constraints& c, const RowExtent& extent, const double* floors,
                           double largest) {
  const double none = -std::numeric_limits<double>::infinity();
  if (!bounded(c, extent) || !far_from_overflow(largest)) return none;
  const double loss = product_loss(c.n, extent, largest);
  double lowest = std::numeric_limits<double>::infinity();
  for (int k = 0; k < c.m; ++k) {
    const double formed = formed_floor(floors[k], loss);
    if (!far_from_overflow(formed)) return none;
    lowest = std::min(lowest, formed);
  }
  return lowest > 0.0 ? lowest : none;
}

bool floors_above_rates(const Constraints& c, const RowExtent& extent, const double* floors,
                        double largest, const double* rates) {
  if (!bounded(c, extent) || !far_from_overflow(largest)) return false;
  const double loss = product_loss(c.n, extent, largest);
  for (int k = 0; k < c.m; ++k) {
    if (!(rates[k] > 0.0)) continue;
    const double formed = formed_floor(floors[k], loss);
    if (!far_from_overflow(formed) || !far_from_overflow(rates[k]) ||
        !(formed * (1.0 - 4.0 * kUnitRoundoff) > rates[k])) {
      return false;
    }
  }
  return true;
}

double lowest_of(int m, const double* slacks) {
  double lowest = std::numeric_limits<double>::infinity();
  for (int k = 0; k < m; ++k) lowest = std::min(lowest, slacks[k]);
  return lowest;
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
