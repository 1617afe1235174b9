#include "optimizer/restarts.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"

namespace ostrel {

int doublings_allowed(int size, int maxf) {
  int k = 0;
  long long next = 2LL * size * kIterationsPerSwarm;
  while (k < kMostDoublings && next <= maxf) {
    ++k;
    next *= 2;
  }
  return k;
}

int restart_size(int size, int restart, int maxf) {
  const int cycle = doublings_allowed(size, maxf) + 1;
  return size << (restart % cycle);
}

int small_swarm_size(int size, int last_large, double u) {
  const double factor = std::pow(0.5 * last_large / size, u * u);
  return std::max(1, static_cast<int>(std::floor(size * factor)));
}

int RestartSchedule::next(int evals, double u) {
  (small_ ? small_spent_ : large_spent_) += evals - started_at_;
  started_at_ = evals;
  small_ = next_swarm_is_small(small_spent_, large_spent_);
  if (small_) return small_swarm_size(size_, last_large_, u);
  last_large_ = restart_size(size_, ++large_restarts_, maxf_);
  return last_large_;
}

bool gains_of_note(double standing, double best) { return best < standing - negligible_gain(best); }

bool StallWatch::stalled(int iter, double best) {
  if (gains_of_note(value_, best)) {
    value_ = best;
    since_ = iter;
  }
  return iter - since_ >= kStallIterations;
}

void KeptBest::offer(int n, const double* x, double fx) {
  if (!point.empty() && !(fx < value)) return;
  point.assign(x, x + n);
  value = fx;
}

void print_restart(const Messages& messages, int restart, int size, int evals, double best) {
  messages.say("Restart %d: a new swarm of %d particles after %d function evaluations, "
              "best value so far %.10g\n",
              restart, size, evals, best);
}

bool settle_stranded_particle(int n, int i, int leader, Swarm& swarm) {
  if (i != leader) {
    swarm.active[i] = 0;
    return false;
  }
  const std::size_t from = offset_of(i, n);
  std::copy(swarm.y.begin() + from, swarm.y.begin() + from + n, swarm.x.begin() + from);
  std::fill(swarm.v.begin() + from, swarm.v.begin() + from + n, 0.0);
  return true;
}

void ValleyStep::before_poll(int n, const double* best, double fbest, double delta) {
  before_.assign(best, best + n);
  fbefore_ = fbest;
  delta_ = delta;
  lowest_before_ = -std::numeric_limits<double>::infinity();
}

void ValleyStep::rows_before_poll(const RowExtent& extent, double lowest_slack) {
  extent_ = extent;
  lowest_before_ = lowest_slack;
}

namespace {

// The coordinate of a direction with a single nonzero component of size 1,
// with its sign; -1 for any other direction. The basis keeps its directions
// by axis and sign; a cone's may be such a direction too.
int coordinate_of(int n, const PollDirection& direction, bool& positive) {
  if (direction.axis >= 0) {
    positive = direction.sign > 0.0;
    return direction.axis;
  }
  const double* d = direction.dir.data();
  int found = -1;
  for (int j = 0; j < n; ++j) {
    if (d[j] == 0.0) continue;
    if (found >= 0 || (d[j] != 1.0 && d[j] != -1.0)) return -1;
    found = j;
    positive = d[j] > 0.0;
  }
  return found;
}

}  // namespace

double model_offset(double plus, double centre, double minus, double h) {
  const double slope = (plus - minus) / (2.0 * h);
  const double curvature = (plus - 2.0 * centre + minus) / (h * h);
  const double s = curvature > 0.0 ? -slope / curvature : (slope < 0.0 ? h : -h);
  if (!std::isfinite(s) || s == 0.0) return 0.0;
  return clamp_to(s, -kModelReach * h, kModelReach * h);
}

// The poll's values by axis and side; false when a direction of the poll is
// not a coordinate direction (its values stand for no axis).
bool ValleyStep::gather_axis_values(int n, const PollState& poll) {
  const std::size_t un = static_cast<std::size_t>(n);
  sides_.assign(un, 0);
  plus_.assign(un, kNone);
  minus_.assign(un, kNone);
  bool axes_only = true;
  for (int k = 0; k < poll.evaluated; ++k) {
    bool positive = false;
    const int j = coordinate_of(n, *poll.owners[k], positive);
    if (j < 0) {
      axes_only = false;
      continue;
    }
    (positive ? plus_ : minus_)[j] = poll.values[k];
    sides_[j] |= positive ? 1 : 2;
  }
  return axes_only;
}

AxisValues ValleyStep::poll_axes(int n, const PollState& poll) {
  gather_axis_values(n, poll);
  return {before_.data(), fbefore_, delta_, plus_.data(), minus_.data()};
}

bool ValleyStep::model_step(const Constraints& c, Evaluator& evaluator, const PollState& poll,
                            double* best, double& fbest) {
  const int n = c.n;
  if (!gather_axis_values(n, poll)) return false;
  trial_.assign(before_.begin(), before_.end());
  bool moves = false;
  const double h = delta_;
  for (int j = 0; j < n; ++j) {
    // An integer coordinate keeps its place: the model's minimiser is off the grid.
    if (sides_[j] != 3 || c.is_integer(j)) continue;
    const double s = model_offset(plus_[j], fbefore_, minus_[j], h);
    if (s == 0.0) continue;
    trial_[j] = clamp_to(before_[j] + s, c.lb[j], c.ub[j]);
    moves = moves || trial_[j] != before_[j];
  }
  if (!moves) return false;
  double value = 0.0;
  if (!trial_is_lower(c, evaluator, fbest, value)) return false;
  std::copy(trial_.begin(), trial_.end(), best);
  fbest = value;
  return true;
}

bool ValleyStep::after_successful_poll(const Constraints& c, Evaluator& evaluator, double* best,
                                       double& fbest) {
  const int n = c.n;
  if (!has_base_) base_ = before_;
  has_base_ = true;
  step_.resize(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) step_[j] = best[j] - base_[j];
  std::copy(best, best + n, base_.begin());
  bool moved = false;
  for (int k = 0; k < kMostPatternMoves && try_step(c, evaluator, best, fbest); ++k) {
    moved = true;
    for (double& d : step_) d *= 2.0;
  }
  return moved;
}

// Evaluates the trial point when it passes the exact feasibility test; true
// when its value is strictly lower than fbest. A failed evaluation is no
// improvement; when failures end the run the evaluator says so to the run.
bool ValleyStep::trial_is_lower(const Constraints& c, Evaluator& evaluator, double fbest,
                                double& value) {
  scratch_.resize(static_cast<std::size_t>(c.m));
  if (!contains_after_move(c, extent_, lowest_before_, before_.data(), trial_.data(),
                           scratch_.data())) {
    return false;
  }
  if (evaluator.evaluate(c.n, 1, trial_.data(), &value) < 1) return false;
  return value < fbest;
}

// Tries best + step; on success the base follows to the point left behind.
bool ValleyStep::try_step(const Constraints& c, Evaluator& evaluator, double* best,
                          double& fbest) {
  const int n = c.n;
  trial_.resize(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) trial_[j] = best[j] + step_[j];
  double value = 0.0;
  if (!trial_is_lower(c, evaluator, fbest, value)) return false;
  std::copy(best, best + n, base_.begin());
  std::copy(trial_.begin(), trial_.end(), best);
  fbest = value;
  return true;
}

}  // namespace ostrel
