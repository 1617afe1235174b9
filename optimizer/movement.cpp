#include "optimizer/movement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/lapack.h"
#include "core/numbers.h"
#include "core/row_rounding.h"
#include "core/records.h"

namespace ostrel {
namespace {

double norm(int n, const double* a) {
  double sum = 0.0;
  for (int j = 0; j < n; ++j) sum += a[j] * a[j];
  return std::sqrt(sum);
}

double distance(int n, const double* a, const double* b) {
  double sum = 0.0;
  for (int j = 0; j < n; ++j) sum += (a[j] - b[j]) * (a[j] - b[j]);
  return std::sqrt(sum);
}

}  // namespace

void update_velocity(int n, const Pulls& pulls, const double* x, const double* y,
                     const double* y_leader, const double* vbound, RandomSource& random,
                     double* v) {
  for (int j = 0; j < n; ++j) {
    const double r1 = random.uniform();
    const double r2 = random.uniform();
    v[j] = pulls.inertia * v[j] + r1 * pulls.cognitial * (y[j] - x[j]) +
           r2 * pulls.social * (y_leader[j] - x[j]);
    v[j] = clamp_to(v[j], -vbound[j], vbound[j]);
  }
}

// t_j v_j, the velocity's share that keeps x_j within its bounds. The
// velocity's sign, a coin toss, picks the bound by a select, not a branch. A
// velocity of 0 or NaN gives t_j v_j = v_j whatever share its ratio leaves.
namespace {

double displacement_within_bounds(double x, double v, const double* lb, const double* ub, int j) {
  const double* towards = v < 0.0 ? lb : ub;
  const double to_bound = (towards[j] - x) / v;
  const double t = to_bound < 1.0 ? to_bound : 1.0;
  return (0.0 > t ? 0.0 : t) * v;
}

}  // namespace

void bounded_displacement(const Constraints& c, const double* x, const double* v, double* d) {
  for (int j = 0; j < c.n; ++j) d[j] = displacement_within_bounds(x[j], v[j], c.lb, c.ub, j);
}

double row_reach(const Constraints& c) { return row_extent(c).sum; }

namespace {

// Both bounds on |(A d)_k| as formed, for |d|_inf = largest and |d|_2 = norm: by
// core/row_rounding.h it is at most (1 + G) sum_j |a_kj d_j| + N 2^-1074, so at
// most sum times largest inflated for its own rounding and that of the row
// sums; and |a_k . d| <= |a_k|_2 |d|_2, whose formed lengths each fall short by
// at most (n + 2) u (or the underflow cover), plus G sum_j |a_kj d_j| for the
// product's rounding.
double row_move_bound(int n, const RowExtent& extent, double largest, double norm) {
  const double by_sum = extent.sum * largest * (1.0 + 8.0 * product_rounding(n)) + kUnderflowCover;
  if (!(extent.length < kFarFromOverflow)) return by_sum;
  const double lengths = (extent.length + kLengthCover) * (norm + kLengthCover);
  const double by_length = lengths * (1.0 + 4.0 * (n + 4) * kUnitRoundoff) +
                           2.0 * product_rounding(n) * extent.sum * largest + kUnderflowCover;
  return std::min(by_sum, by_length);
}

}  // namespace

// Each ratio of row_step_length is the row's slack fl(b_k - (A x)_k) over its
// formed fl((A d)_k), and only ratios below 1 shorten the step. A slack above
// what d can move a row by, as formed, gives a ratio of at least 1 wherever
// (A d)_k comes out positive, and elsewhere none: the step stays whole, as
// forming A d would have left it.
bool step_is_whole(const Constraints& c, const RowExtent& extent, double lowest, const double* d) {
  double largest = 0.0, squares = 0.0;
  for (int j = 0; j < c.n; ++j) {
    if (!far_from_overflow(d[j])) return false;
    largest = std::max(largest, std::fabs(d[j]));
    squares += d[j] * d[j];
  }
  const double bound = row_move_bound(c.n, extent, largest, std::sqrt(squares));
  return far_from_overflow(bound) && lowest > bound;
}

double row_step_length(const Constraints& c, double reach, const double* neg_ax, const double* d,
                       double* ad) {
  double alpha = 1.0;
  if (c.m == 0) return alpha;
  const RowExtent by_sum{reach, std::numeric_limits<double>::infinity()};
  if (c.has_rows() && step_is_whole(c, by_sum, c.lowest_slack(neg_ax), d)) return alpha;
  la::gemv('N', c.m, c.n, 1.0, c.A, c.m, d, 0.0, ad);
  return shortest_row_ratio(c, neg_ax, ad);
}

double shortest_row_ratio(const Constraints& c, const double* neg_ax, const double* ad) {
  double alpha = 1.0;
  const double* b = c.b;
  for (int k = 0; k < c.m; ++k) {
    if (ad[k] > 0.0 && (b[k] + neg_ax[k]) / ad[k] < alpha) alpha = (b[k] + neg_ax[k]) / ad[k];
  }
  return alpha;
}

bool advance_within_bounds(const Constraints& c, double alpha, const double* d, double* x) {
  if (!(alpha > 0.0)) return false;
  for (int j = 0; j < c.n; ++j) x[j] = clamp_to(x[j] + alpha * d[j], c.lb[j], c.ub[j]);
  return true;
}

RetirementResult retire_particles(int n, int leader, double delta0, Swarm& swarm) {
  const double* leader_best = swarm.best(leader, n);
  RetirementResult result{0, norm(n, swarm.v.data() + offset_of(leader, n))};
  Buffer<int>& list = swarm.active_list;
  std::size_t kept = 0;
  for (std::size_t at = 0; at < list.size(); ++at) {
    const int i = list[at];
    if (i != leader) {
      const double d = distance(n, swarm.best(i, n), leader_best);
      const double v = norm(n, swarm.v.data() + offset_of(i, n));
      if (d < delta0 && v < delta0) {
        swarm.active[i] = 0;
        continue;
      }
      if (v > result.maxnormv) result.maxnormv = v;
    }
    list[kept++] = i;
  }
  list.resize(kept);
  result.active_count = static_cast<int>(kept);
  return result;
}

}  // namespace ostrel
