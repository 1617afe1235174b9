#pragma once
// Nonlinear constraints kept by a progressive barrier. Every comparison of the
// optimizer asks whether one value is strictly lower than another; the order
// "feasible and lower f, else lower h" is kept by handing it one value per
// point that ranks (f, h) pairs that way: the objective itself where every
// constraint holds (h = 0), so that a problem without such constraints sees
// exactly the values it always has, and above every feasible value a value
// that grows with the violation h alone. Values from kViolatedFloor up to
// 1e20 belong to points that miss a constraint: they take log(h) over a range
// of a hundred times kViolatedFloor, where the rounding of the value still
// tells violations apart that differ by a relative 1e-13, and where the
// optimizer's negligible gain (a relative 1e-9 of the value) is a fall of h by
// about a relative 1e-6.
#include "core/records.h"

namespace ostrel {

constexpr double kViolatedFloor = 1e18;

// How far the value that ranks a violation climbs per unit of log(h): the
// logarithms of every positive double, from about -745 to 710, land between
// kViolatedFloor and 1e20.
constexpr double kLogSlope = kViolatedFloor / 16.0;
constexpr double kLogOffset = 745.0;

// The scaled miss of a constraint value beyond its tolerance: how far `value`
// lies outside [lo, hi], over max(1, |side|) of the side it misses, less
// feastol; 0 when it lies within feastol of the sides. NaN for a NaN value.
double scaled_excess(double value, double lo, double hi, double feastol);

// The scaled miss alone (0 inside [lo, hi]), for the report.
double scaled_miss(double value, double lo, double hi);

// The value that ranks a point of objective f (already signed for
// minimisation) and violation h >= 0. A value of f that is none (NaN, or at
// least 1e20) stays as it is, and so does every f where h = 0, but a feasible
// f of kViolatedFloor or more is held just below kViolatedFloor. A violation
// that is not a number, or infinite, gives 1e20: the point has no value.
double ranked_value(double f, double h);

// A ranked value belongs to a point that misses a constraint.
constexpr bool is_violated(double ranked) { return ranked >= kViolatedFloor && ranked < kNone; }

// The threshold of the progressive barrier, kept on ranked values: a point
// whose violation exceeds it counts as infeasible (1e20) like a point outside
// a linear row. It starts open and only falls, to kThresholdRatio times the
// least violation seen so far.
constexpr double kThresholdRatio = 100.0;

class ProgressiveBarrier {
 public:
  // Sets the values of the points beyond the threshold to 1e20, then lowers
  // the threshold by the least violation among the k values.
  void admit(int k, double* values) { admit(k, 1, values); }
  // The same for the ranked parts of k points of `width` parts each.
  void admit(int k, int width, double* parts);
  double threshold() const { return threshold_; }

 private:
  double threshold_ = kNone;
};

// An objective whose ranked values pass the barrier, which lives as long as
// the run: an ObjectiveFn whose context is the BarredObjective.
struct BarredObjective {
  Objective inner;
  ProgressiveBarrier barrier;
};
int barred_objective(void* context, int n, int k, const double* points, double* values);
// Its parts (Objective::parts), the ranked ones passing the same barrier.
int barred_parts(void* context, int n, int k, const double* points, double* parts);
// The barred objective as the optimizer takes it, with parts when the inner
// objective has them.
Objective behind_barrier(BarredObjective& barred);

}  // namespace ostrel
