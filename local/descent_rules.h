#pragma once
// The local descent's rules, each small enough to be checked on its own: the
// difference points of a gradient, the release of a constraint, the first
// step of a line search, its backtracking and what it accepts, and when a
// step gains next to nothing.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/constraints.h"
#include "core/records.h"
#include "core/numbers.h"
#include "core/row_clearance.h"

namespace ostrel {

// The difference step, relative to the size of x: the square root of the
// machine epsilon balances truncation against rounding.
const double kDifference = std::sqrt(std::numeric_limits<double>::epsilon());
// Sufficient decrease of the line search, as a share of the predicted one.
constexpr double kArmijo = 1e-4;
// A backtracking step stays within these shares of the step before: shorter,
// it would throw away what the trial learnt; longer, it would learn nothing.
constexpr double kShortestBacktrack = 0.1;
constexpr double kLongestBacktrack = 0.5;
// A trial point that the rows refuse is pulled back by these shares first (a
// step that stops at a row leaves it a rounding error outside as often as
// not), and then halved.
constexpr double kNudges[] = {1.0 - 1e-12, 1.0 - 1e-9, 1.0 - 1e-6};
constexpr int kNudgeCount = 3;
constexpr double kHalved = 0.5;
// A step is at most this many times as long as the one before: a metric
// that has grown out of scale along a direction of little curvature would
// otherwise spend its line search on steps far out of reach.
constexpr double kGrowth = 10.0;
// A constraint leaves the set only when leaving it falls this many times
// more steeply than the gradient along the set: more eagerly, the descent
// zigzags between taking a row up and releasing it.
constexpr double kSteeper = 10.0;
// A row stops the direction when it is crossed within this share of |x|.
constexpr double kBlockedStep = 1e-9;
// With many variables a row that the direction crosses within this share
// of the line search's first trial step stops it as well. A line search
// that stops at a row a hair away (the steps before stopped a nudge short
// of rows, or turned into them, and left them that slack) gains nothing
// for a gradient of n evaluations, after which the row joins the set all
// the same and the metric starts afresh: on a quadratic with 40 dense rows
// in 100 variables most of the budget went on such steps. With few
// variables the gradient and the metric cost little to rebuild, and the
// step to the row decides as it did.
constexpr double kNegligibleReach = 1e-6;
// From this many variables on: a fresh metric takes some n steps of n
// differences each to relearn, n^2 evaluations, which from here pass the
// 2,000 of a whole run at the default budget.
constexpr int kManyVariables = 45;
constexpr bool has_many_variables(int n) { return n >= kManyVariables; }

// A row that the direction reaches after `crossing` (the largest component
// of the step to it) blocks it, at x of size `size`; with `many` variables
// also within kNegligibleReach of `first`, the largest component of the
// line search's first trial step.
inline bool blocks_direction(double crossing, double size, double first, bool many) {
  return crossing <= kBlockedStep * size || (many && crossing <= kNegligibleReach * first);
}

// From many variables on, and with a poll that tried every direction (one
// that stops at its first better point leaves most axes untried), the
// poll's values about the leader give the descent's start metric. With few
// variables the identity is relearnt in a few steps.
// Integer coordinates take granular poll steps, not the poll step.
constexpr bool takes_poll_curvature(int n, bool whole_poll, bool integer) {
  return has_many_variables(n) && whole_poll && !integer;
}

// A curvature whose rise over the centre's value is below this share of the
// values' size is rounding.
constexpr double kCurvatureNoise = 1e-10;
// The start metric's inverse curvatures stay within this factor of their
// median: a coordinate along which the poll saw next to no rise would
// otherwise take the whole first step and the others none of it.
constexpr double kMetricSpread = 1e3;
// The start metric stays while the rise along its first step is within this
// factor of the rise it predicts.
constexpr double kCurvatureTrust = 2.0;

// The curvature of the parabola through the value f0 at 0 and fa, fb at the
// distinct nonzero offsets a, b along one axis; NaN where a value is
// missing (kNone or more) or the rise is not positive beyond rounding.
inline double curvature_through(double f0, double a, double fa, double b, double fb) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (!(fa < kNone && fb < kNone)) return nan;
  const double c = 2.0 * ((fa - f0) / a - (fb - f0) / b) / (a - b);
  const double scale = std::max({1.0, std::fabs(f0), std::fabs(fa), std::fabs(fb)});
  return c * std::fabs(a * b) > kCurvatureNoise * scale ? c : nan;
}

// The offset along one axis of the third point for a coordinate whose poll
// found a value on one side only, at offset `seen`: twice as far on that
// side (first), else half as far on the other.
constexpr double third_offset(double seen, bool first) { return first ? 2.0 * seen : -0.5 * seen; }

// The inverse curvatures of the start metric, from the curvatures found
// (NaN: none): the median of the others stands in where none was found, and
// each stays within kMetricSpread of it. False, the metric untouched, when
// none was found.
bool inverse_curvatures(const std::vector<double>& curvatures, std::vector<double>& metric);

// The rise along the first step beyond its slope, twice the value's rise
// over the linear model, agrees with the one the start metric predicts.
inline bool curvature_agrees(double rise, double predicted) {
  return rise >= predicted / kCurvatureTrust && rise <= predicted * kCurvatureTrust;
}

// The projected gradient counts as zero below this share of the gradient.
constexpr double kStationary = 1e-10;
// A product a_k . d, or s'y, below this share of the size of its terms is
// rounding, not a rate or a curvature.
constexpr double kRoundingShare = 1e-12;

// The length along v of the difference step at x (v . x given): a share of
// x's size along v, of 1 near the origin.
inline double difference_step(double x_along_v) {
  return kDifference * std::max(1.0, std::fabs(x_along_v));
}

// The rows at x as a move from there needs them: how far a move can take
// them and the lowest slack the feasibility test forms at x (a clearance,
// core/row_clearance.h).
struct RowsAtPoint {
  RowExtent extent;
  double lowest;
};

// The difference point x + step v: forward, or backward where the forward
// point fails the exact feasibility test; false where neither passes.
// `scratch` holds c.m values. With the rows at x given, a point they keep
// clear of every row is tested against the bounds alone.
bool difference_point(const Constraints& c, const double* x, const double* v, double* point,
                      double* scratch, double& step, const RowsAtPoint* rows = nullptr);
// The same with x . v, as dot() sums it, at hand.
bool difference_point_along(const Constraints& c, const double* x, const double* v,
                            double x_along_v, double* point, double* scratch, double& step,
                            const RowsAtPoint* rows = nullptr);

// The exact feasibility test of `point`, moved from x, whose rows at x are
// given or not (null).
bool feasible_after_move(const Constraints& c, const RowsAtPoint* rows, const double* x,
                         const double* point, double* scratch);

// Rosen's rule with the noise of differences in mind: a constraint whose
// leaving direction falls at `slope` per unit length may leave the set only
// below this, `along` being the length of the gradient along the set and
// `gradient_size` its largest component.
inline double release_bar(double along, double gradient_size) {
  return -std::max(kSteeper * along, kStationary * std::max(1.0, gradient_size));
}

// Which active constraints leave the set, from the slope along the leaving
// direction of each (independent normal p: slopes[p]) and the bar that
// release_bar gives: none when no slope is below the bar; when a row is
// among them (`rows_held`), the steepest alone, since each release changes
// the other multipliers; when bounds alone hold the point, every one below
// the bar at once, since their leaving directions are the coordinate axes
// and one leaving changes no other's slope. Released one by one, each would
// cost the descent a fresh metric, and a leader that the swarm left on many
// faces of the box would spend the run on them. In increasing order.
std::vector<int> leaving_constraints(const std::vector<double>& slopes, double bar,
                                     bool rows_held);

// The first trial step along d, in units of d: the quasi-Newton step once the
// metric has been scaled, else the first step's length; never more than
// kGrowth times the step before. `reach` is d's largest component.
inline double first_trial_step(bool scaled, double first_step, double longest, double reach) {
  return std::min(scaled ? 1.0 : first_step / reach, kGrowth * longest / reach);
}

// The trial step alpha is close enough to the longest one that keeps the
// rows (`limit`) to stop at the row that limits it.
inline bool stops_at_row(double alpha, double limit) {
  return alpha <= limit && alpha >= kNudges[kNudgeCount - 1] * limit;
}

// The line search takes a trial point of `value` (NaN: none) from x of value
// fx, with `predicted` = s . g, when it decreases sufficiently, or when it
// stops at a row and rises no higher than fx (the row becomes active and the
// next direction slides along it).
inline bool accepts_trial(double value, double fx, double predicted, bool at_row) {
  const bool sufficient = value < fx && value <= fx + kArmijo * predicted;
  return !std::isnan(value) && (sufficient || (at_row && value <= fx));
}

// The next trial after one of `value` (NaN: none) that fell short at step
// alpha, from fx with slope `slope` (< 0) at x: the minimiser of the parabola
// through them when it curves upwards, else half the step; within
// kShortestBacktrack and kLongestBacktrack of alpha.
inline double backtracked_step(double alpha, double slope, double fx, double value) {
  const double curved = std::isnan(value) ? 0.0 : value - fx - alpha * slope;
  const double next = curved > 0.0 ? -slope * alpha * alpha / (2.0 * curved) : 0.5 * alpha;
  return clamp_to(next, kShortestBacktrack * alpha, kLongestBacktrack * alpha);
}

// The share of the step kept after the `tries`-th refusal by the rows (from 0).
constexpr double nudged_share(int tries) { return tries < kNudgeCount ? kNudges[tries] : kHalved; }

// A step from `before` to `after` gained next to nothing.
inline bool gains_next_to_nothing(double before, double after) {
  return !(before - after > negligible_gain(after));
}

}  // namespace ostrel
