#include "local/constrained_step.h"

#include <algorithm>
#include <cmath>

#include "core/memory.h"
#include "core/numbers.h"
#include "local/constrained_rules.h"
#include "local/descent_rules.h"
#include "local/vectors.h"

namespace ostrel {
namespace {

// A step shorter than this, relative to the size of x, moves nothing of use.
constexpr double kShortestStep = 1e-13;
// The descent ends after this many steps in a row that gain next to nothing
// on the merit function: the differences' noise is all that is left.
constexpr int kMostIdleSteps = 2;
constexpr int kMostTrials = 30;
constexpr int kMostIterations = 500;
// The step ends inside every linear row by this share of the size of the
// row's terms: a step to a row exactly lands a rounding error outside it as
// often as not, and the exact feasibility test refuses every trial along it.
constexpr double kRowMargin = 1e-10;
// A programme whose linearised constraints admit no step is tried again with
// the sides they miss moved this share of the way: the step then reduces the
// miss rather than removing it, as a restoration would.
constexpr double kRelaxations[] = {1.0, 0.5, 0.1};

double side_scale(const KeptConstraints& kept, int i) {
  double scale = 1.0;
  if (has_lower(kept.lo[i])) scale = std::max(scale, std::fabs(kept.lo[i]));
  if (has_upper(kept.hi[i])) scale = std::max(scale, std::fabs(kept.hi[i]));
  return scale;
}

bool is_equality(const KeptConstraints& kept, int i) { return kept.lo[i] == kept.hi[i]; }

// A side that the linearisation misses (a positive side of a >= row) moves
// by the relaxation's share; the sides that hold stay.
double relaxed(double side, double relax) { return side > 0.0 ? relax * side : side; }

}  // namespace

int ConstrainedStep::descend(const Constraints& c, Evaluator& evaluator,
                             const ConstrainedStepSettings& settings, double* x, double& fx) {
  start(c, evaluator, settings, x, fx);
  if (evaluate(1, x_.data(), parts_.data()) == 1 && !std::isnan(merit(parts_.data()))) {
    int idle = 0;
    for (int iteration = 0; iteration < kMostIterations && idle < kMostIdleSteps; ++iteration) {
      double gain = 0.0;
      if (!take_step(gain)) break;
      idle = gain > negligible_gain(merit(parts_.data())) ? 0 : idle + 1;
    }
  }
  if (lowest_ < fx) {
    std::copy(lowest_point_.begin(), lowest_point_.end(), x);
    fx = lowest_;
  }
  return spent_;
}

void ConstrainedStep::start(const Constraints& c, Evaluator& evaluator,
                            const ConstrainedStepSettings& settings, const double* x, double fx) {
  c_ = &c;
  evaluator_ = &evaluator;
  kept_ = evaluator.objective().kept;
  n_ = c.n;
  width_ = kFirstBodyPart + kept_.m;
  budget_ = settings.budget;
  spent_ = 0;
  blocks_ = settings.blocks;
  first_step_ = settings.first_step;
  weights_.assign(static_cast<std::size_t>(kept_.m), 0.0);
  lambda_.assign(static_cast<std::size_t>(kept_.m), 0.0);
  x_.assign(x, x + n_);
  lowest_ = fx;
  lowest_point_ = x_;
  parts_.assign(static_cast<std::size_t>(width_), 0.0);
  scratch_.assign(static_cast<std::size_t>(c.m), 0.0);
  b_.clear();
  lagrangian_.clear();
}

// One iteration: the differences at the iterate, the metric, the programme,
// the merit's weights and the line search along the programme's step. False
// when there is no step to take.
bool ConstrainedStep::take_step(double& gain) {
  if (!differences()) return false;
  if (lagrangian_.empty()) {
    start_metric();
  } else {
    update_metric();
  }
  if (!solve_programme()) return false;
  update_weights();
  // The Lagrangian's gradient here with the new multipliers, for the next update.
  lagrangian_.resize(static_cast<std::size_t>(n_));
  lagrangian_gradient(g_.data(), jac_.data(), lagrangian_.data());
  const double* d = step_.d.data();
  if (largest_magnitude(n_, d) <= kShortestStep * std::max(1.0, largest_magnitude(n_, x_.data()))) {
    return false;
  }
  const double slope = dot(n_, g_.data(), d) - miss(parts_.data());
  if (!(slope < 0.0)) return false;
  before_ = x_;
  if (!line_search(slope, gain)) return false;
  taken_.resize(static_cast<std::size_t>(n_));
  for (int j = 0; j < n_; ++j) taken_[j] = x_[j] - before_[j];
  return true;
}

// Hands k points to the objective, as one block or one at a time as the run's
// objective takes them, within the budget and the run's limits; returns how
// many of them, from the first, have parts. Keeps the point of the lowest
// ranked value.
int ConstrainedStep::evaluate(int k, const double* points, double* parts) {
  const auto may_evaluate = [this] {
    return spent_ < budget_ && !evaluator_->failed() && !evaluator_->limit_reached();
  };
  k = std::min(k, budget_ - spent_);
  if (k <= 0 || !may_evaluate()) return 0;
  int valid = 0;
  if (blocks_) {
    valid = evaluator_->evaluate_parts(n_, k, points, parts);
    spent_ += valid < k ? valid + 1 : k;
  } else {
    while (valid < k && may_evaluate()) {
      ++spent_;
      if (evaluator_->evaluate_parts(n_, 1, points + offset_of(valid, n_),
                                     parts + offset_of(valid, width_)) < 1) {
        break;
      }
      ++valid;
    }
  }
  for (int p = 0; p < valid; ++p) {
    const double ranked = parts[offset_of(p, width_) + kRankedPart];
    if (!(ranked < lowest_)) continue;
    lowest_ = ranked;
    const double* point = points + offset_of(p, n_);
    std::copy(point, point + n_, lowest_point_.begin());
  }
  return valid;
}

// The gradient of f and the Jacobian of the bodies from one forward (or,
// against a bound or row, backward) difference along each direction of the
// active set: those along every bound and row that holds the iterate, and
// those that leave one of them and keep the others (a coordinate step off a
// corner of rows would cross one of them whichever way it went). All the
// points go in one block. A direction that can move neither way has zero
// slopes. Fails when any of the points has no parts.
bool ConstrainedStep::differences() {
  active_.find(*c_, x_.data());
  const int free = active_.free_directions();
  const int leaving = active_.independent();
  const std::size_t un = static_cast<std::size_t>(n_);
  leaving_.resize(static_cast<std::size_t>(leaving) * un);
  for (int p = 0; p < leaving; ++p) active_.leaving_direction(p, leaving_.data() + p * un);
  const auto direction = [&](int i) {
    return i < free ? active_.free_direction(i) : leaving_.data() + (i - free) * un;
  };
  const int count = free + leaving;
  points_.resize(static_cast<std::size_t>(count) * un);
  point_parts_.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(width_));
  steps_.assign(static_cast<std::size_t>(count), 0.0);
  owners_.clear();
  for (int i = 0; i < count; ++i) {
    double* point = points_.data() + owners_.size() * un;
    if (difference_point(*c_, x_.data(), direction(i), point, scratch_.data(), steps_[owners_.size()])) {
      owners_.push_back(i);
    }
  }
  const int k = static_cast<int>(owners_.size());
  if (evaluate(k, points_.data(), point_parts_.data()) < k) return false;
  g_.assign(un, 0.0);
  jac_.assign(un * static_cast<std::size_t>(kept_.m), 0.0);
  std::vector<double> slopes(static_cast<std::size_t>(k));
  for (int part = kObjectivePart; part < width_; ++part) {
    for (int q = 0; q < k; ++q) {
      slopes[q] = (point_parts_[offset_of(q, width_) + part] - parts_[part]) / steps_[q];
    }
    double* gradient = part == kObjectivePart ? g_.data() : jac_.data() + offset_of(part - kFirstBodyPart, n_);
    gradient_from_slopes(slopes.data(), free, gradient);
  }
  const auto finite = [](double v) { return std::isfinite(v); };
  return std::all_of(g_.begin(), g_.end(), finite) && std::all_of(jac_.begin(), jac_.end(), finite);
}

// g = Z (Z'g) + Q (Q'g) from the slopes along the free directions Z and the
// leaving ones, whose slopes are the multipliers that give Q'g.
void ConstrainedStep::gradient_from_slopes(const double* slopes, int free, double* gradient) {
  const int leaving = active_.independent();
  lambda_rates_.assign(static_cast<std::size_t>(leaving), 0.0);
  normal_parts_.assign(static_cast<std::size_t>(leaving), 0.0);
  for (std::size_t q = 0; q < owners_.size(); ++q) {
    const int i = owners_[q];
    if (i >= free) {
      lambda_rates_[i - free] = slopes[q];
      continue;
    }
    const double* z = active_.free_direction(i);
    for (int j = 0; j < n_; ++j) gradient[j] += slopes[q] * z[j];
  }
  active_.normal_components(lambda_rates_.data(), normal_parts_.data());
  for (int p = 0; p < leaving; ++p) {
    const double* normal = active_.normal(p);
    for (int j = 0; j < n_; ++j) gradient[j] += normal_parts_[p] * normal[j];
  }
}

// The first metric takes a step of first_step along the steepest descent.
void ConstrainedStep::start_metric() {
  const double scale = std::max(largest_magnitude(n_, g_.data()), kDifference) / first_step_;
  b_.assign(offset_of(n_, n_), 0.0);
  for (int j = 0; j < n_; ++j) b_[offset_of(j, n_) + j] = scale;
  scaled_ = false;
}

// The damped BFGS update of Powell with the step s and the change of the
// Lagrangian's gradient along it (at the step's multipliers); before the
// first update the metric takes the scale y'y / s'y of Shanno and Phua.
void ConstrainedStep::update_metric() {
  const double* s = taken_.data();
  const std::size_t un = static_cast<std::size_t>(n_);
  std::vector<double> now(un), y(un), bs(un), r(un);
  lagrangian_gradient(g_.data(), jac_.data(), now.data());
  for (int j = 0; j < n_; ++j) y[j] = now[j] - lagrangian_[j];
  const double sy = dot(n_, s, y.data());
  if (!scaled_ && sy > 0.0) {
    const double scale = dot(n_, y.data(), y.data()) / sy;
    std::fill(b_.begin(), b_.end(), 0.0);
    for (int j = 0; j < n_; ++j) b_[offset_of(j, n_) + j] = scale;
    scaled_ = true;
  }
  for (int i = 0; i < n_; ++i) bs[i] = dot(n_, b_.data() + offset_of(i, n_), s);
  const double sbs = dot(n_, s, bs.data());
  if (!(sbs > 0.0)) return;
  const double theta = powell_theta(sy, sbs);
  for (int j = 0; j < n_; ++j) r[j] = theta * y[j] + (1.0 - theta) * bs[j];
  const double sr = dot(n_, s, r.data());
  if (!(sr > 0.0)) return;
  for (int i = 0; i < n_; ++i) {
    for (int j = 0; j < n_; ++j) b_[offset_of(i, n_) + j] += r[i] * r[j] / sr - bs[i] * bs[j] / sbs;
  }
}

// The rows of the programme in d: the kept equalities first, then the kept
// constraints' sides, the bounds and the linear rows, each as a'd >= side.
void ConstrainedStep::form_programme(double relax) {
  rows_.clear();
  sides_.clear();
  body_of_.clear();
  row_sign_.clear();
  add_kept_rows(relax);
  add_bounds();
  add_linear_rows();
}

void ConstrainedStep::add_row(const double* normal, double sign, double side, int body) {
  for (int j = 0; j < n_; ++j) rows_.push_back(sign * normal[j]);
  sides_.push_back(side);
  body_of_.push_back(body);
  row_sign_.push_back(sign);
}

// lo <= c + J d <= hi, its equalities first.
void ConstrainedStep::add_kept_rows(double relax) {
  const double* bodies = parts_.data() + kFirstBodyPart;
  for (int i = 0; i < kept_.m; ++i) {
    if (is_equality(kept_, i)) add_row(jac_.data() + offset_of(i, n_), 1.0, relax * (kept_.lo[i] - bodies[i]), i);
  }
  equalities_ = static_cast<int>(sides_.size());
  for (int i = 0; i < kept_.m; ++i) {
    if (is_equality(kept_, i)) continue;
    const double* gradient = jac_.data() + offset_of(i, n_);
    if (has_lower(kept_.lo[i])) add_row(gradient, 1.0, relaxed(kept_.lo[i] - bodies[i], relax), i);
    if (has_upper(kept_.hi[i])) add_row(gradient, -1.0, relaxed(bodies[i] - kept_.hi[i], relax), i);
  }
}

void ConstrainedStep::add_bounds() {
  std::vector<double> unit(static_cast<std::size_t>(n_), 0.0);
  for (int j = 0; j < n_; ++j) {
    unit[j] = 1.0;
    if (has_lower(c_->lb[j])) add_row(unit.data(), 1.0, c_->lb[j] - x_[j], -1);
    if (has_upper(c_->ub[j])) add_row(unit.data(), -1.0, x_[j] - c_->ub[j], -1);
    unit[j] = 0.0;
  }
}

// A x + A d <= b, kRowMargin inside.
void ConstrainedStep::add_linear_rows() {
  if (!c_->has_rows()) return;
  std::vector<double> row(static_cast<std::size_t>(n_));
  c_->slacks(x_.data(), scratch_.data());
  for (int k = 0; k < c_->m; ++k) {
    double size = std::fabs(c_->b[k]);
    for (int j = 0; j < n_; ++j) {
      row[j] = c_->coefficient(k, j);
      size += std::fabs(row[j] * x_[j]);
    }
    add_row(row.data(), -1.0, kRowMargin * size - scratch_[k], -1);
  }
}

// The step and the kept constraints' multipliers lambda, where
// grad L = g - sum_i lambda_i grad c_i.
bool ConstrainedStep::solve_programme() {
  for (const double relax : kRelaxations) {
    form_programme(relax);
    const QuadraticProgramme qp{n_, b_.data(), g_.data(), static_cast<int>(sides_.size()),
                                equalities_, rows_.data(), sides_.data()};
    step_ = solve_dense_qp(qp);
    if (step_.status == QpStatus::singular) return false;
    if (step_.status != QpStatus::solved) continue;
    std::fill(lambda_.begin(), lambda_.end(), 0.0);
    for (std::size_t r = 0; r < body_of_.size(); ++r) {
      if (body_of_[r] >= 0) lambda_[body_of_[r]] += row_sign_[r] * step_.multiplier[r];
    }
    return true;
  }
  return false;
}

void ConstrainedStep::lagrangian_gradient(const double* g, const double* jacobian, double* out) const {
  for (int j = 0; j < n_; ++j) {
    out[j] = g[j];
    for (int i = 0; i < kept_.m; ++i) out[j] -= lambda_[i] * jacobian[offset_of(i, n_) + j];
  }
}

void ConstrainedStep::update_weights() {
  for (int i = 0; i < kept_.m; ++i) weights_[i] = penalty_weight(weights_[i], lambda_[i] * side_scale(kept_, i));
}

double ConstrainedStep::miss(const double* parts) const {
  return weighted_miss(kept_, weights_.data(), parts + kFirstBodyPart);
}

double ConstrainedStep::merit(const double* parts) const { return parts[kObjectivePart] + miss(parts); }

// Backtracks from the full step; a trial that the rows refuse (rounding
// leaves it outside a row that the step reaches) is pulled back a little
// first. On success the iterate moves there with its parts.
bool ConstrainedStep::line_search(double slope, double& gain) {
  const double start = merit(parts_.data());
  const double* d = step_.d.data();
  trial_.resize(static_cast<std::size_t>(n_));
  std::vector<double> trial_parts(static_cast<std::size_t>(width_));
  double alpha = 1.0;
  int refusals = 0;
  for (int tries = 0; tries < kMostTrials; ++tries) {
    for (int j = 0; j < n_; ++j) trial_[j] = clamp_to(x_[j] + alpha * d[j], c_->lb[j], c_->ub[j]);
    if (!c_->contains(trial_.data(), scratch_.data())) {
      alpha *= nudged_share(refusals++);
      continue;
    }
    if (evaluate(1, trial_.data(), trial_parts.data()) < 1) return false;
    const double value = merit(trial_parts.data());
    if (merit_accepts(value, start, alpha, slope)) {
      x_ = trial_;
      parts_ = trial_parts;
      gain = start - value;
      return true;
    }
    alpha = backtracked_step(alpha, slope, start, value);
  }
  return false;
}

}  // namespace ostrel
