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

void bounded_displacement(const Constraints& c, const double* x, const double* v, double* d) {
  const double* lb = c.lb;
  const double* ub = c.ub;
  for (int j = 0; j < c.n; ++j) {
    double t = 1.0;
    if (v[j] < 0.0 && (lb[j] - x[j]) / v[j] < t) t = (lb[j] - x[j]) / v[j];
    if (v[j] > 0.0 && (ub[j] - x[j]) / v[j] < t) t = (ub[j] - x[j]) / v[j];
    if (t < 0.0) t = 0.0;
    d[j] = t * v[j];
  }
}

double row_reach(const Constraints& c) {
  if (!c.has_rows()) return 0.0;
  Buffer<double> sums(static_cast<std::size_t>(c.m));
  c.row_sums(sums.data());
  double largest = 0.0;
  for (const double sum : sums) {
    if (!far_from_overflow(sum)) return std::numeric_limits<double>::infinity();
    largest = std::max(largest, sum);
  }
  return largest;
}

namespace {

// Each ratio of row_step_length is the row's slack fl(b_k - (A x)_k) over its
// formed fl((A d)_k), and only ratios below 1 shorten the step. By
// core/row_rounding.h the formed (A d)_k is at most (1 + G) sum_j |a_kj d_j|
// + N 2^-1074, so at most the reach times max_j |d_j|, inflated to cover its
// own rounding and that of the row sums. A slack above that gives a ratio of
// at least 1 wherever (A d)_k comes out positive, and elsewhere none: the
// step stays whole, as forming A d would have left it.
bool rows_leave_full_step(const Constraints& c, double reach, const double* neg_ax,
                          const double* d) {
  double largest = 0.0;
  for (int j = 0; j < c.n; ++j) {
    if (!far_from_overflow(d[j])) return false;
    largest = std::max(largest, std::fabs(d[j]));
  }
  const double bound = reach * largest * (1.0 + 8.0 * product_rounding(c.n)) + kUnderflowCover;
  return far_from_overflow(bound) && c.lowest_slack(neg_ax) > bound;
}

}  // namespace

double row_step_length(const Constraints& c, double reach, const double* neg_ax, const double* d,
                       double* ad) {
  double alpha = 1.0;
  if (c.m == 0) return alpha;
  if (c.has_rows() && rows_leave_full_step(c, reach, neg_ax, d)) return alpha;
  const double* b = c.b;
  la::gemv('N', c.m, c.n, 1.0, c.A, c.m, d, 0.0, ad);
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
