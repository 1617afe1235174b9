#include "local/descent.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/records.h"
#include "local/descent_rules.h"
#include "local/vectors.h"

namespace ostrel {
namespace {

// A step shorter than this, relative to the size of x, moves nothing of use.
constexpr double kShortestStep = 1e-15;
// The share of the direction's length by which it turns into an active row:
// a step along a row exactly leaves the trial point a rounding error outside
// it as often as not, and the exact feasibility test would refuse it.
constexpr double kInward = 1e-8;
// The descent ends after this many steps in a row that gain next to
// nothing: it is creeping along constraints that it keeps taking up and
// releasing.
constexpr int kMostIdleSteps = 3;
constexpr int kMostBacktracks = 40;
// An axis the poll has no value along is tried at the poll step, and where
// that point leaves the feasible set (a row a short way off) at a tenth and
// a hundredth of it: on a quadratic any offset gives the curvature.
constexpr int kAxisTries = 3;
constexpr double kAxisShrink = 10.0;

void set_identity(int n, double scale, double* h) {
  std::fill(h, h + offset_of(n, n), 0.0);
  for (int j = 0; j < n; ++j) h[offset_of(j, n) + j] = scale;
}

// y = H x for the n x n matrix H.
void multiply(int n, const double* h, const double* x, double* y) {
  dots_with(n, n, [h, n](int i) { return h + offset_of(i, n); }, x, y);
}

}  // namespace

bool feasible_after_move(const Constraints& c, const RowsAtPoint* rows, const double* x,
                         const double* point, double* scratch) {
  if (rows == nullptr) return c.contains(point, scratch);
  return contains_after_move(c, rows->extent, rows->lowest, x, point, scratch);
}

bool difference_point(const Constraints& c, const double* x, const double* v, double* point,
                      double* scratch, double& step, const RowsAtPoint* rows) {
  return difference_point_along(c, x, v, dot(c.n, x, v), point, scratch, step, rows);
}

bool difference_point_along(const Constraints& c, const double* x, const double* v,
                            double x_along_v, double* point, double* scratch, double& step,
                            const RowsAtPoint* rows) {
  const int n = c.n;
  const double h = difference_step(x_along_v);
  for (const double side : {h, -h}) {
    for (int j = 0; j < n; ++j) point[j] = x[j] + side * v[j];
    if (!feasible_after_move(c, rows, x, point, scratch)) continue;
    step = side;
    return true;
  }
  return false;
}

std::vector<int> leaving_constraints(const std::vector<double>& slopes, double bar,
                                     bool rows_held) {
  std::vector<int> leaving;
  int steepest = -1;
  for (int p = 0; p < static_cast<int>(slopes.size()); ++p) {
    if (!(slopes[p] < bar)) continue;
    leaving.push_back(p);
    if (steepest < 0 || slopes[p] < slopes[steepest]) steepest = p;
  }
  if (rows_held && steepest >= 0) return {steepest};
  return leaving;
}

bool inverse_curvatures(const std::vector<double>& curvatures, std::vector<double>& metric) {
  std::vector<double> found;
  for (const double c : curvatures) {
    if (!std::isnan(c)) found.push_back(1.0 / c);
  }
  if (found.empty()) return false;
  const auto middle = found.begin() + static_cast<std::ptrdiff_t>(found.size() / 2);
  std::nth_element(found.begin(), middle, found.end());
  const double median = *middle;
  metric.resize(curvatures.size());
  for (std::size_t j = 0; j < curvatures.size(); ++j) {
    const double h = std::isnan(curvatures[j]) ? median : 1.0 / curvatures[j];
    metric[j] = clamp_to(h, median / kMetricSpread, median * kMetricSpread);
  }
  return true;
}

bool LocalDescent::may_evaluate() const {
  return spent_ < budget_ && !evaluator_->failed() && !evaluator_->out_of_time() &&
         !evaluator_->stop_requested();
}

// Hands k points to the objective, one at a time or as one block as the
// run's objective takes them, within the budget; returns how many of them,
// from the first, have a value. A failed evaluation, or one that gives no
// finite value below that of an infeasible point, is no value (NaN). Keeps
// the lowest point evaluated.
int LocalDescent::evaluate(int k, const double* points, double* values) {
  const int n = c_->n;
  k = std::min(k, budget_ - spent_);
  if (k <= 0 || !may_evaluate()) return 0;
  int valid = 0;
  if (settings_.blocks) {
    valid = evaluator_->evaluate(n, k, points, values);
    spent_ += valid < k ? valid + 1 : k;
  } else {
    while (valid < k && may_evaluate()) {
      const std::size_t at = offset_of(valid, n);
      ++spent_;
      if (evaluator_->evaluate(n, 1, points + at, values + valid) < 1) break;
      ++valid;
    }
  }
  for (int p = 0; p < valid; ++p) {
    if (!(std::isfinite(values[p]) && values[p] < kNone)) {
      values[p] = std::numeric_limits<double>::quiet_NaN();
    } else if (values[p] < lowest_) {
      lowest_ = values[p];
      const double* point = points + offset_of(p, n);
      std::copy(point, point + n, lowest_point_.begin());
    }
  }
  return valid;
}

// The gradient from slopes along the free basis Z and along the direction
// that leaves each active constraint: g = Z (Z'g) + Q (Q'g), where the slope
// along the leaving direction of constraint p is its multiplier. The
// difference points go to the objective in one block (one by one to an
// objective that takes a point a call). A slope that cannot be had counts as
// zero. Fails when the evaluations stop before every point has
// its value.
bool LocalDescent::gradient(const double* x, double fx) {
  const int n = c_->n;
  const int free = active_.free_directions();
  const int w = active_.independent();
  const std::size_t un = static_cast<std::size_t>(n);
  const std::size_t count = static_cast<std::size_t>(free) + static_cast<std::size_t>(w);
  leaving_.resize(static_cast<std::size_t>(w) * un);
  for (int p = 0; p < w; ++p) active_.leaving_direction(p, leaving_.data() + p * un);
  const auto direction = [&](int i) {
    return i < free ? active_.free_direction(i) : leaving_.data() + (i - free) * un;
  };
  points_.resize(count * un);
  steps_.assign(count, 0.0);
  owners_.clear();
  const RowsAtPoint rows = rows_at_x();
  along_.resize(count);
  dots_with(n, free + w, direction, x, along_.data());
  for (int i = 0; i < free + w; ++i) {
    double* point = points_.data() + owners_.size() * un;
    if (difference_point_along(*c_, x, direction(i), along_[i], point, scratch_.data(),
                               steps_[owners_.size()], &rows)) {
      owners_.push_back(i);
    }
  }
  const int k = static_cast<int>(owners_.size());
  values_.resize(static_cast<std::size_t>(k));
  if (evaluate(k, points_.data(), values_.data()) < k) return false;
  std::fill(g_.begin(), g_.end(), 0.0);
  std::fill(lambda_.begin(), lambda_.end(), 0.0);
  for (int q = 0; q < k; ++q) {
    if (std::isnan(values_[q])) continue;
    const double slope = (values_[q] - fx) / steps_[q];
    const int i = owners_[q];
    if (i >= free) {
      lambda_[i - free] = slope;
      continue;
    }
    const double* z = direction(i);
    for (int j = 0; j < n; ++j) g_[j] += slope * z[j];
  }
  active_.normal_components(lambda_.data(), qg_.data());
  for (int p = 0; p < w; ++p) {
    const double* q = active_.normal(p);
    for (int j = 0; j < n; ++j) g_[j] += qg_[p] * q[j];
  }
  return true;
}

// Rosen's rule, with the noise of differences in mind: a constraint leaves
// the set when leaving it falls much more steeply than the gradient along
// the active constraints (`along`, per unit length); which ones, and how
// many at once, leaving_constraints says. Returns whether any left.
bool LocalDescent::release_constraints(double along) {
  const int n = c_->n;
  const int w = active_.independent();
  active_.multipliers(g_.data(), lambda_.data());
  slopes_.assign(static_cast<std::size_t>(w), 0.0);
  for (int p = 0; p < w; ++p) {
    if (!(lambda_[p] < 0.0)) continue;
    active_.leaving_direction(p, v_.data());
    slopes_[p] = lambda_[p] / std::sqrt(dot(n, v_.data(), v_.data()));
  }
  const std::vector<int> leaving = leaving_constraints(
      slopes_, release_bar(along, largest_magnitude(n, g_.data())), active_.holds_rows());
  // From the last: a release leaves the normals before it where they were.
  for (auto p = leaving.rbegin(); p != leaving.rend(); ++p) {
    released_.push_back(active_.release(*p));
  }
  return !leaving.empty();
}

// d = -P H P g, P the projection along the active constraints, after Rosen's
// rule has released what holds the point back for no reason; a row that d
// would cross at once joins them and d is formed again. Falls back on the
// projected steepest descent when the metric gives no descent, or would
// take d back across a constraint just released (the steepest descent
// leaves it). False when the point is stationary.
bool LocalDescent::search_direction(double size, double longest) {
  const int n = c_->n;
  released_.clear();
  for (int round = 0; round <= 2 * (n + c_->m) + 1; ++round) {
    active_.project(g_.data(), u_.data());
    const double along = std::sqrt(dot(n, u_.data(), u_.data()));
    if (release_constraints(along)) continue;
    if (largest_magnitude(n, u_.data()) <= kStationary * largest_magnitude(n, g_.data())) {
      return false;
    }
    multiply(n, h_.data(), u_.data(), hu_.data());
    active_.project(hu_.data(), d_.data());
    for (double& v : d_) v = -v;
    if (!(dot(n, g_.data(), d_.data()) < 0.0) || crosses_released()) {
      // The metric gives no descent, or undoes a release: it starts afresh.
      metric_from_identity();
      for (int j = 0; j < n; ++j) d_[j] = -u_[j];
    }
    const int blocking = blocking_row(size, longest);
    if (blocking < 0) {
      active_.tilt_inward(kInward, d_.data());
      return dot(n, g_.data(), d_.data()) < 0.0;
    }
    active_.add_row(blocking);
  }
  return false;
}

bool LocalDescent::crosses_released() const {
  return std::any_of(released_.begin(), released_.end(),
                     [this](int code) { return active_.outward_rate(code, d_.data()) > 0.0; });
}

// a_k . d for every row, a column of A at a time, for the current d.
void LocalDescent::form_row_rates() {
  const int n = c_->n;
  const int m = c_->m;
  std::fill(row_rates_.begin(), row_rates_.end(), 0.0);
  for (int j = 0; j < n; ++j) {
    const double* column = c_->column(j);
    for (int k = 0; k < m; ++k) row_rates_[k] += column[k] * d_[j];
  }
  reach_ = largest_magnitude(n, d_.data());
}

// How fast d moves towards row k (a_k . d), or 0 when the row is active or
// d runs along it (there rounding alone makes a_k . d nonzero). Needs
// form_row_rates() for the current d.
double LocalDescent::approach(int k) const {
  if (active_.has_row(k)) return 0.0;
  const double ad = row_rates_[k];
  return ad > kRoundingShare * row_norms_[k] * reach_ ? ad : 0.0;
}

// A row that d crosses within a negligible step from x, or -1; `longest`
// is the length of the step before, which bounds the first trial step.
int LocalDescent::blocking_row(double size, double longest) {
  if (!c_->has_rows()) return -1;
  form_row_rates();
  const double reach = reach_;
  const double first = first_trial_step(scaled_, settings_.first_step, longest, reach) * reach;
  for (int k = 0; k < c_->m; ++k) {
    const double ad = approach(k);
    const double crossing = std::max(0.0, active_.slacks()[k]) / ad * reach;
    if (ad > 0.0 && blocks_direction(crossing, size, first, has_many_variables(c_->n))) {
      return k;
    }
  }
  return -1;
}

// The longest step along d that keeps every row, from the slacks at x.
double LocalDescent::row_limit() {
  double limit = std::numeric_limits<double>::infinity();
  if (!c_->has_rows()) return limit;
  form_row_rates();
  for (int k = 0; k < c_->m; ++k) {
    const double ad = approach(k);
    if (ad > 0.0) limit = std::min(limit, std::max(0.0, active_.slacks()[k]) / ad);
  }
  return limit;
}

// The rows at a point of the caller's, from their slacks there.
RowsAtPoint LocalDescent::rows_at(const double* point) {
  if (!c_->has_rows()) return {row_extent_, std::numeric_limits<double>::infinity()};
  c_->slacks(point, scratch_.data());
  return {row_extent_, lowest_of(c_->m, scratch_.data())};
}

// The rows at the current point as find() formed their slacks there.
RowsAtPoint LocalDescent::rows_at_x() const {
  return {row_extent_, c_->has_rows() ? lowest_of(c_->m, active_.slacks())
                                      : std::numeric_limits<double>::infinity()};
}

// Backtracks from the first step, with the minimiser of the quadratic
// through the two values as the next trial, until the decrease is
// sufficient. The trial point is clamped into the bounds; a step that would
// cross a row stops at it (a hair short when rounding leaves it outside),
// and there a value no higher than before will do: the row becomes active
// and the next direction slides along it.
bool LocalDescent::line_search(double first, double slope, double* x, double& fx) {
  const int n = c_->n;
  const double size = std::max(1.0, largest_magnitude(n, x));
  const double limit = row_limit();
  const RowsAtPoint rows = rows_at_x();
  double alpha = std::min(first, limit);
  int nudged = 0;
  for (int k = 0; k < kMostBacktracks; ++k) {
    for (int j = 0; j < n; ++j) trial_[j] = clamp_to(x[j] + alpha * d_[j], c_->lb[j], c_->ub[j]);
    for (int j = 0; j < n; ++j) s_[j] = trial_[j] - x[j];
    if (largest_magnitude(n, s_.data()) <= kShortestStep * size) return false;
    if (!feasible_after_move(*c_, &rows, x, trial_.data(), scratch_.data())) {
      alpha *= nudged_share(nudged++);
      continue;
    }
    double value = 0.0;
    if (evaluate(1, trial_.data(), &value) < 1) return false;
    if (accepts_trial(value, fx, dot(n, s_.data(), g_.data()), stops_at_row(alpha, limit))) {
      std::copy(trial_.begin(), trial_.end(), x);
      fx = value;
      return true;
    }
    alpha = backtracked_step(alpha, slope, fx, value);
  }
  return false;
}

// The inverse update H+ = (I - r s y') H (I - r y s') + r s s', r = 1/(s'y),
// skipped when the curvature s'y is not safely positive; before the first
// update H is scaled to s'y / y'y, the size of the inverse curvature along s.
void LocalDescent::update_inverse_hessian() {
  const int n = c_->n;
  for (int j = 0; j < n; ++j) y_[j] = g_[j] - g_before_[j];
  const double* s = s_.data();
  const double* y = y_.data();
  const double sy = dot(n, s, y);
  const double yy = dot(n, y, y);
  if (!(sy > kRoundingShare * std::sqrt(dot(n, s, s) * yy))) return;
  if (!scaled_) {
    set_identity(n, sy / yy, h_.data());
    scaled_ = true;
  }
  multiply(n, h_.data(), y, hu_.data());
  const double r = 1.0 / sy;
  const double both = r * r * dot(n, y, hu_.data()) + r;
  const double* hu = hu_.data();
  for (int i = 0; i < n; ++i) {
    // Stores into H might reach s or hu for all the compiler knows: their
    // i-th values, and both s_i, are read once per row.
    const double s_i = s[i], hu_i = hu[i], both_s_i = both * s_i;
    double* row = h_.data() + offset_of(i, n);
    for (int j = 0; j < n; ++j) row[j] += both_s_i * s[j] - r * (s_i * hu[j] + hu_i * s[j]);
  }
}

// Queues centre + offset e_j for evaluation when it passes the exact
// feasibility test.
bool LocalDescent::queue_axis_point(const double* centre, int j, double offset) {
  const std::size_t un = static_cast<std::size_t>(c_->n);
  points_.resize((owners_.size() + 1) * un);
  double* point = points_.data() + owners_.size() * un;
  std::copy(centre, centre + un, point);
  point[j] += offset;
  if (!feasible_after_move(*c_, &centre_rows_, centre, point, scratch_.data())) return false;
  owners_.push_back(j);
  steps_.push_back(offset);
  return true;
}

// Evaluates the queued axis points in one block; returns how many, from the
// first, the objective took. One without a value reads kNone, as the poll's.
int LocalDescent::evaluate_axis_points() {
  const int k = static_cast<int>(owners_.size());
  values_.resize(static_cast<std::size_t>(k));
  const int valid = evaluate(k, points_.data(), values_.data());
  for (int q = 0; q < valid; ++q) {
    if (std::isnan(values_[q])) values_[q] = kNone;
  }
  return valid;
}

// The curvature along each axis from the poll's values about its centre.
// An axis the poll has no value along (it polled a cone's directions) gets
// its two points at +-step first; one with a value on one side only then
// gets a third point (third_offset), the first that passes the exact
// feasibility test. Each round goes to the objective in one block. False
// when no axis gives a curvature.
bool LocalDescent::form_start_metric(const AxisValues& axes) {
  const int n = c_->n;
  const std::size_t un = static_cast<std::size_t>(n);
  const double h = axes.step;
  plus_.assign(axes.plus, axes.plus + un);
  minus_.assign(axes.minus, axes.minus + un);
  const auto has = [](double value) { return value < kNone; };
  owners_.clear();
  steps_.clear();
  plus_at_.assign(un, h);
  minus_at_.assign(un, -h);
  centre_rows_ = rows_at(axes.centre);
  for (int j = 0; j < n; ++j) {
    if (has(plus_[j]) || has(minus_[j])) continue;
    for (const double side : {h, -h}) {
      double offset = side;
      for (int k = 0; k < kAxisTries && !queue_axis_point(axes.centre, j, offset); ++k) {
        offset /= kAxisShrink;
      }
    }
  }
  int valid = evaluate_axis_points();
  for (int q = 0; q < valid; ++q) {
    const bool plus = steps_[q] > 0.0;
    (plus ? plus_ : minus_)[owners_[q]] = values_[q];
    (plus ? plus_at_ : minus_at_)[owners_[q]] = steps_[q];
  }
  curvatures_.assign(un, std::numeric_limits<double>::quiet_NaN());
  owners_.clear();
  steps_.clear();
  for (int j = 0; j < n; ++j) {
    if (has(plus_[j]) && has(minus_[j])) {
      curvatures_[j] =
          curvature_through(axes.value, plus_at_[j], plus_[j], minus_at_[j], minus_[j]);
    } else if (has(plus_[j]) || has(minus_[j])) {
      const double seen = has(plus_[j]) ? plus_at_[j] : minus_at_[j];
      if (!queue_axis_point(axes.centre, j, third_offset(seen, true))) {
        queue_axis_point(axes.centre, j, third_offset(seen, false));
      }
    }
  }
  valid = evaluate_axis_points();
  for (int q = 0; q < valid; ++q) {
    const int j = owners_[q];
    const bool plus = has(plus_[j]);
    curvatures_[j] = curvature_through(axes.value, plus ? plus_at_[j] : minus_at_[j],
                                       plus ? plus_[j] : minus_[j], steps_[q], values_[q]);
  }
  return inverse_curvatures(curvatures_, start_metric_);
}

// The identity, scaled after the first step.
void LocalDescent::metric_from_identity() {
  set_identity(c_->n, 1.0, h_.data());
  scaled_ = false;
  on_start_metric_ = false;
}

// The metric of a new active set: the start metric while it stands, whose
// scale is already that of the curvature, else the identity.
void LocalDescent::start_metric_afresh() {
  const int n = c_->n;
  metric_from_identity();
  if (!start_metric_on_) return;
  for (int j = 0; j < n; ++j) h_[offset_of(j, n) + j] = start_metric_[j];
  scaled_ = true;
  on_start_metric_ = true;
}

// The direction from the metric, and the line search along it.
bool LocalDescent::take_step(double* x, double& fx, double longest) {
  const int n = c_->n;
  if (!search_direction(std::max(1.0, largest_magnitude(n, x)), longest)) return false;
  const double reach = largest_magnitude(n, d_.data());
  const double start = first_trial_step(scaled_, settings_.first_step, longest, reach);
  return line_search(start, dot(n, g_.data(), d_.data()), x, fx);
}

// The rise of the value along the step s beyond its slope, against the one
// that the start metric's curvatures predict. A diagonal that misjudges the
// curvature along its own first step (a Hessian whose couplings outweigh its
// diagonal) spreads eigenvalues that the identity keeps together, and the
// updates would take a step for each.
bool LocalDescent::start_metric_fits(double before, double after) const {
  const int n = c_->n;
  const double* s = s_.data();
  double predicted = 0.0;
  for (int j = 0; j < n; ++j) predicted += s[j] * s[j] / start_metric_[j];
  return curvature_agrees(2.0 * (after - before - dot(n, s, g_.data())), predicted);
}

int LocalDescent::descend(const Constraints& c, Evaluator& evaluator,
                          const DescentSettings& settings, double* x, double& fx) {
  const int n = c.n;
  if (n > kMostDescentVariables) return 0;
  c_ = &c;
  evaluator_ = &evaluator;
  settings_ = settings;
  budget_ = settings.budget;
  const double step = settings.first_step;
  spent_ = 0;
  const std::size_t un = static_cast<std::size_t>(n);
  h_.assign(un * un, 0.0);
  for (Buffer<double>* b :
       {&g_, &g_before_, &lambda_, &d_, &s_, &y_, &hu_, &u_, &v_, &qg_, &trial_, &x_before_}) {
    b->assign(un, 0.0);
  }
  scratch_.assign(static_cast<std::size_t>(c.m), 0.0);
  row_rates_.assign(static_cast<std::size_t>(c.m), 0.0);
  row_norms_.assign(static_cast<std::size_t>(c.m), 0.0);
  if (c.has_rows()) c.row_magnitudes(row_norms_.data());
  row_extent_ = row_extent(c);
  lowest_point_.assign(x, x + n);
  lowest_ = fx;
  active_.forget();
  start_metric_on_ = settings.axes != nullptr && form_start_metric(*settings.axes);
  double longest = step;  // the length of the step before, at least `step`
  int idle = 0;           // steps in a row that gained next to nothing
  while (true) {
    // The metric learnt under other active constraints misleads along the
    // new ones: it starts afresh whenever the set changes.
    const bool fresh = active_.find(c, x);
    if (fresh) start_metric_afresh();
    std::swap(g_, g_before_);
    if (!gradient(x, fx)) break;
    if (!fresh) update_inverse_hessian();
    const double before = fx;
    std::copy(x, x + n, x_before_.begin());
    if (!take_step(x, fx, longest)) break;
    if (on_start_metric_ && !start_metric_fits(before, fx)) {
      // Where the diagonal misjudges the curvature its step lands anywhere
      // (against the box's faces, as often as not): the step is taken back
      // and made again from the identity, the gradient still at hand. The
      // next active set tries the diagonal again: near rows its curvatures
      // misjudge some faces and fit others.
      std::copy(x_before_.begin(), x_before_.end(), x);
      fx = before;
      metric_from_identity();
      if (!take_step(x, fx, longest)) break;
    }
    on_start_metric_ = false;
    longest = std::max(step, largest_magnitude(n, s_.data()));
    idle = gains_next_to_nothing(before, fx) ? idle + 1 : 0;
    if (idle >= kMostIdleSteps) break;
  }
  // A difference or a trial step may have found a lower value than the
  // point the descent stopped at: the lowest is what it hands back.
  if (lowest_ < fx) {
    std::copy(lowest_point_.begin(), lowest_point_.end(), x);
    fx = lowest_;
  }
  return spent_;
}

}  // namespace ostrel
