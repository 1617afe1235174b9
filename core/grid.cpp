/*
 * Moves a point onto the integer grid while keeping it within bounds and linear rows. place rounds
 * the integer coordinates, then repeats repair_once, which applies the best single-coordinate
 * move, until no row is violated or the tries run out. The slacks and row scales are members
 * shared by these steps, so place must fill them before the violation is measured.
 */
#include "core/grid.h"

#include <algorithm>

namespace ostrel {
namespace {

double excess(double slack, double scale) { return slack < 0.0 ? -slack / scale : 0.0; }

// A candidate unit move and how it ranks: a move back towards the base
// ranks after every other, then the lower violation wins.
struct Move {
  int j = -1;
  double unit = 0.0;
  bool backwards = false;
  double violation = 0.0;
  bool beats(const Move& other) const {
    if (other.j < 0) return true;
    if (backwards != other.backwards) return !backwards;
    return violation < other.violation;
  }
};

}  // namespace

bool on_grid(const Constraints& c, const double* x) {
  for (int j = 0; j < c.n; ++j) {
    // NaN equals nothing, so a NaN integer coordinate is off the grid.
    if (c.is_integer(j) && !(std::round(x[j]) == x[j])) return false;
  }
  return true;
}

int integer_count(const Constraints& c) {
  int count = 0;
  for (int j = 0; j < c.n; ++j) count += c.is_integer(j) ? 1 : 0;
  return count;
}

bool GridPlacement::round_into_bounds(const Constraints& c, double* x) const {
  for (int j = 0; j < c.n; ++j) {
    if (!c.is_integer(j)) continue;
    // Bounds 0.2 and 2.7 become 1 and 2, so 2.9 rounds to 3 and is pulled back to 2. Bounds 0.2
    // and 0.8 become 1 and 0: no integer fits and the placement fails.
    const double lo = std::ceil(c.lb[j]), hi = std::floor(c.ub[j]);
    if (!(lo <= hi) || std::isnan(x[j])) return false;
    x[j] = std::min(std::max(std::round(x[j]), lo), hi);
  }
  return true;
}

double GridPlacement::violation(const Constraints& c) const {
  double total = 0.0;
  for (int k = 0; k < c.m; ++k) total += excess(slack_[k], row_scale_[k]);
  return total;
}

// The violation once x_j moves by `unit`: only the rows of column j change.
double GridPlacement::violation_after(const Constraints& c, int j, double unit) const {
  double total = 0.0;
  for (int k = 0; k < c.m; ++k) {
    // The slack is b - A x, so raising x_j by unit lowers it by unit times the coefficient.
    total += excess(slack_[k] - unit * c.coefficient(k, j), row_scale_[k]);
  }
  return total;
}

int GridPlacement::most_violated_row(const Constraints& c) const {
  int worst = -1;
  double most = 0.0;
  for (int k = 0; k < c.m; ++k) {
    const double e = excess(slack_[k], row_scale_[k]);
    if (e > most) {
      most = e;
      worst = k;
    }
  }
  return worst;
}

// Continuous moves come first, so that they win ties: a continuous
// coordinate adjusts by what the row needs, an integer one by a whole unit.
bool GridPlacement::repair_once(const Constraints& c, const double* base, double* x) {
  const double now = violation(c);
  Move best;
  const auto offer = [&](int j, double shift) {
    // With x_j = 3 and a base of 2, a shift of -1 gives a negative product and counts as
    // backwards.
    const Move move{j, shift, base != nullptr && (x[j] - base[j]) * shift < 0.0,
                    violation_after(c, j, shift)};
    // Only a strict fall in the total violation is accepted, so repairs cannot cycle between the
    // same points.
    if (move.violation < now && move.beats(best)) best = move;
  };
  const int k = most_violated_row(c);
  for (int j = 0; j < c.n && k >= 0; ++j) {
    const double a = c.coefficient(k, j);
    if (c.is_integer(j) || a == 0.0) continue;
    // This shift brings the row's slack to 0 unless a bound stops it: slack -2 with coefficient 4
    // moves x_j by -0.5.
    const double to = std::min(std::max(x[j] + slack_[k] / a, c.lb[j]), c.ub[j]);
    if (to != x[j]) offer(j, to - x[j]);
  }
  for (int j = 0; j < c.n; ++j) {
    if (!c.is_integer(j)) continue;
    for (const double unit : {1.0, -1.0}) {
      if (x[j] + unit >= c.lb[j] && x[j] + unit <= c.ub[j]) offer(j, unit);
    }
  }
  if (best.j < 0) return false;
  x[best.j] += best.unit;
  // Slacks are computed afresh from x, so rounding errors do not build up over the repairs.
  c.slacks(x, slack_.data());
  return true;
}

// Works on x in place, so x may be changed even when the result is false.
bool GridPlacement::place(const Constraints& c, const double* base, double* x) {
  if (!round_into_bounds(c, x)) return false;
  if (!c.has_rows()) return c.within_bounds(x);
  slack_.resize(static_cast<std::size_t>(c.m));
  if (scaled_for_ != c.A) {
    row_scale_.assign(static_cast<std::size_t>(c.m), 0.0);
    for (int j = 0; j < c.n; ++j) {
      for (int k = 0; k < c.m; ++k) {
        row_scale_[k] = std::max(row_scale_[k], std::fabs(c.coefficient(k, j)));
      }
    }
    // A row of zeros gets scale 1, which keeps excess from dividing by zero.
    for (double& scale : row_scale_) scale = scale > 0.0 ? scale : 1.0;
    scaled_for_ = c.A;
  }
  c.slacks(x, slack_.data());
  const int tries = repair_tries(integer_count(c));
  for (int t = 0; t < tries && violation(c) > 0.0; ++t) {
    if (!repair_once(c, base, x)) return false;
  }
  // The exact test has the last word, also when the tries ran out; it overwrites slack_ with -A x.
  return c.contains(x, slack_.data());
}

// The result points into lb and ub and shares the rows of c, so all of these must outlive it
// unchanged.
Constraints with_integers_held(const Constraints& c, const double* x, Buffer<double>& lb,
                               Buffer<double>& ub) {
  lb.assign(c.lb, c.lb + c.n);
  ub.assign(c.ub, c.ub + c.n);
  for (int j = 0; j < c.n; ++j) {
    if (c.is_integer(j)) lb[j] = ub[j] = x[j];
  }
  Constraints held = c;
  held.lb = lb.data();
  held.ub = ub.data();
  return held;
}

bool has_opposite_rows(const Constraints& c) {
  if (!c.has_rows()) return false;
  // Only neighbouring rows are compared: x + y <= 3 directly followed by -x - y <= -3 is found,
  // but not with another row between them.
  for (int k = 0; k + 1 < c.m; ++k) {
    bool opposite = c.b[k] == -c.b[k + 1];
    for (int j = 0; j < c.n && opposite; ++j) {
      opposite = c.coefficient(k, j) == -c.coefficient(k + 1, j);
    }
    if (opposite) return true;
  }
  return false;
}

}  // namespace ostrel
