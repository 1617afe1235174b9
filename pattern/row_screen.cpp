#include "pattern/row_screen.h"

#include <algorithm>
#include <cmath>

#include "core/row_rounding.h"

namespace ostrel {
namespace {

// Below this a step's own rounding is no longer relative to it.
constexpr double kSmallStep = 1e-200;

}  // namespace

// Why a passing screen means a passing row test. Let g_k be -(A t)_k as the
// product forms it and s = t_axis - y_axis. By core/row_rounding.h,
// |g_k + (A t)_k| <= G sum_j |a_kj t_j| + N 2^-1074, and likewise at y, where
// the given slack is fl(g_k(y) + b_k).
// As sum_j |a_kj t_j| <= R_k + |a_ki| |s|, with R_k = sum_j |a_kj y_j| at most
// the row's sum of |a_kj| times the largest |y_j|,
//
//   g_k + b_k >= slack_k - 2u |slack_k| - 2G R_k - (1 + G) |a_ki| |s| - 2N 2^-1074,
//
// and |s| <= delta + u |t_axis|. The headroom bounds the first three terms
// from below, computed with twice the margins (the row sums are themselves
// rounded, and so is the headroom), the right-hand side of rows_hold the rest
// from above. When the headroom wins, g_k + b_k > 0 for every row, and the
// rounded slack fl(g_k + b_k) cannot fall below 0.
void RowScreen::prepare(const Constraints& c, const double* y, const double* slacks) {
  if (column_bound_.size() != static_cast<std::size_t>(c.n)) measure_rows(c);
  double largest = 0.0;  // of the |y_j|
  bool finite = rows_moderate_;
  for (int j = 0; j < c.n; ++j) {
    const double size = std::fabs(y[j]);
    finite = finite && far_from_overflow(size);
    largest = std::max(largest, size);
  }
  rounding_ = product_rounding(c.n);
  measure_margins(slacks, largest);
  headroom_ = kFarFromOverflow;
  for (int k = 0; k < c.m; ++k) {
    const double magnitude = row_sum_[k] * largest;
    const double margin = 8.0 * kUnitRoundoff * std::fabs(slacks[k]) + 8.0 * rounding_ * magnitude;
    const double room = slacks[k] - margin;
    finite = finite && far_from_overflow(slacks[k]) && far_from_overflow(room);
    headroom_ = std::min(headroom_, room);
  }
  usable_ = finite;
}

void RowScreen::measure_rows(const Constraints& c) {
  const std::size_t m = static_cast<std::size_t>(c.m);
  column_bound_.assign(static_cast<std::size_t>(c.n), 0.0);
  for (int j = 0; j < c.n; ++j) {
    const double* column = c.column(j);
    for (std::size_t k = 0; k < m; ++k) {
      column_bound_[j] = std::max(column_bound_[j], std::fabs(column[k]));
    }
  }
  row_sum_.resize(m);
  c.row_sums(row_sum_.data());
  rows_moderate_ = true;
  for (const double bound : column_bound_) rows_moderate_ = rows_moderate_ && far_from_overflow(bound);
  for (const double sum : row_sum_) rows_moderate_ = rows_moderate_ && far_from_overflow(sum);
}

// Why rows_along's verdicts hold. With rho_k the row's sum of |a_kj|, Y the
// largest |y_j| and S the spread, t_j = y_j + step d_j + e_j with
// |e_j| <= u (Y + 2.01 S) whether trial_point's sum is fused or not, so
// sum_j |a_kj t_j| <= rho_k (Y + 1.01 S). Forming -A t, -A y and A d each
// errs by at most G times the row's sum of |terms| (core/row_rounding.h),
// and fl(g_k + b_k) by 2u |slack_k|; so the slack the exact test forms at t
// lies within
//
//   2u |slack_k| + rho_k ((2G + u) Y + 2.01 (G + u) S) + underflow
//
// of slack_k - step (A d)_k. The margins double that (the row sums and the
// margins are rounded too) and add 4u of both terms for the rounding of
// slack_k - step (A d)_k itself. A coordinate direction's rates are exact.
void RowScreen::measure_margins(const double* slacks, double largest) {
  const std::size_t m = row_sum_.size();
  slack_.assign(slacks, slacks + m);
  fixed_margin_.resize(m);
  spread_margin_.resize(m);
  for (std::size_t k = 0; k < m; ++k) {
    const double rho = row_sum_[k];
    fixed_margin_[k] = 4.0 * kUnitRoundoff * std::fabs(slacks[k]) +
                       2.0 * rho * (2.0 * rounding_ + kUnitRoundoff) * largest +
                       kUnderflowCover * (1.0 + rho);
    spread_margin_[k] = 6.0 * rho * (rounding_ + kUnitRoundoff);
  }
}

RowVerdict RowScreen::rows_along(const double* rates, double step, double spread) const {
  const double size = std::fabs(step);
  if (!usable_ || !(size >= kSmallStep) || !(size < kFarFromOverflow) ||
      !(spread < kFarFromOverflow)) {
    return RowVerdict::unsure;
  }
  RowVerdict verdict = RowVerdict::hold;
  const std::size_t m = slack_.size();
  for (std::size_t k = 0; k < m; ++k) {
    const double moved = step * rates[k];
    const double at_t = slack_[k] - moved;
    const double margin = fixed_margin_[k] + spread_margin_[k] * spread +
                          4.0 * kUnitRoundoff * std::fabs(moved) + kUnderflowCover * size;
    if (!far_from_overflow(at_t) || !far_from_overflow(margin)) return RowVerdict::unsure;
    if (at_t < -margin) return RowVerdict::fail;
    if (!(at_t > margin)) verdict = RowVerdict::unsure;
  }
  return verdict;
}

bool RowScreen::rows_hold(int axis, double delta, double t_axis) const {
  if (!usable_ || !(delta >= kSmallStep) || !far_from_overflow(delta) || !far_from_overflow(t_axis)) return false;
  const double step = delta + 2.0 * kUnitRoundoff * std::fabs(t_axis);
  const double reach = column_bound_[axis] * step * (1.0 + 8.0 * rounding_) + kUnderflowCover;
  return headroom_ > reach;
}

}  // namespace ostrel
