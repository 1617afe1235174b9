#pragma once
// The rules of the constrained local step, each small enough to be checked
// on its own: how far a point misses the kept constraints, the weight of that
// miss in the merit function, what the line search accepts, and Powell's
// damping of the curvature pair.
#include <algorithm>
#include <cmath>

#include "core/barrier.h"
#include "core/records.h"

namespace ostrel {

// The misses of the m kept constraints (core/barrier.h's scaled_miss,
// without the tolerance), each times its weight: the merit function needs a
// miss that falls to zero on the sides themselves, where the linearised
// constraints place the steps. NaN when a body is NaN.
inline double weighted_miss(const KeptConstraints& kept, const double* weights, const double* bodies) {
  double sum = 0.0;
  for (int i = 0; i < kept.m; ++i) sum += weights[i] * scaled_miss(bodies[i], kept.lo[i], kept.hi[i]);
  return sum;
}

// The l1 merit function weighs the miss of each constraint by more than its
// multiplier (in the scaled units of the miss), which makes the solution of
// the programme a local minimiser of the merit function. As Powell has it,
// a weight falls only halfway towards that bound at each step: a weight
// that stays as large as the first steps far from the solution wanted keeps
// the later ones short along a curved constraint.
constexpr double kPenaltyMargin = 2.0;
inline double penalty_weight(double current, double scaled_multiplier) {
  const double bound = kPenaltyMargin * std::fabs(scaled_multiplier);
  return std::max(bound, 0.5 * (current + bound));
}

// Sufficient decrease of the merit function, as a share of the predicted one.
constexpr double kMeritArmijo = 1e-4;

// The line search takes a trial point of merit `trial` (NaN: none) from a
// point of merit `merit`, at step alpha along a direction of merit slope
// `slope` (< 0), when it falls by a share of the predicted decrease.
inline bool merit_accepts(double trial, double merit, double alpha, double slope) {
  return !std::isnan(trial) && trial <= merit + kMeritArmijo * alpha * slope;
}

// Powell's damping: the curvature pair (s, y) of the Lagrangian is taken as
// it is when s'y >= kCurvatureShare s'Bs, else y moves towards Bs by just
// enough to reach that share, so that the update keeps B positive definite
// along a constraint that curves the wrong way. Returns the weight theta of
// y in r = theta y + (1 - theta) Bs.
constexpr double kCurvatureShare = 0.2;
inline double powell_theta(double sy, double sbs) {
  if (sy >= kCurvatureShare * sbs) return 1.0;
  return (1.0 - kCurvatureShare) * sbs / (sbs - sy);
}

}  // namespace ostrel
