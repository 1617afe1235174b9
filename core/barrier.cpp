/*
 * Folds an objective and a constraint violation into one number, then cuts off violations above a
 * falling threshold. The barred functions call the inner objective first and pass only its valid
 * leading points to admit, which keeps the threshold between calls.
 */
#include "core/barrier.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

double side_scale(double side) { return std::max(1.0, std::fabs(side)); }

}  // namespace

double scaled_miss(double value, double lo, double hi) {
  // Both comparisons below are false for NaN, which would otherwise pass as a miss of 0.
  if (std::isnan(value)) return value;
  if (value < lo) return (lo - value) / side_scale(lo);
  if (value > hi) return (value - hi) / side_scale(hi);
  return 0.0;
}

double scaled_excess(double value, double lo, double hi, double feastol) {
  const double miss = scaled_miss(value, lo, hi);
  return miss > feastol ? miss - feastol : (std::isnan(miss) ? miss : 0.0);
}

double ranked_value(double f, double h) {
  if (!(f < kNone)) return f;
  if (h == 0.0) return std::min(f, std::nextafter(kViolatedFloor, 0.0));
  if (!(h > 0.0) || !std::isfinite(h)) return kNone;
  // For h = 1 the log is 0, giving 1e18 + 6.25e16 * 745 = 4.75625e19.
  return kViolatedFloor + kLogSlope * (std::log(h) + kLogOffset);
}

void ProgressiveBarrier::admit(int k, int width, double* parts) {
  double least = kNone;
  for (int p = 0; p < k; ++p) {
    double& value = parts[static_cast<std::size_t>(p) * width + kRankedPart];
    if (!is_violated(value)) continue;
    if (value > threshold_) {
      value = kNone;
    } else {
      least = std::min(least, value);
    }
  }
  // Adding slope * log(100) multiplies the violation by 100: a least h of 0.01 puts the threshold
  // at h = 1. It moves after the loop, so the order within a block does not matter.
  if (least < kNone) threshold_ = std::min(threshold_, least + kLogSlope * std::log(kThresholdRatio));
}

int barred_objective(void* context, int n, int k, const double* points, double* values) {
  auto& barred = *static_cast<BarredObjective*>(context);
  const int valid = barred.inner(n, k, points, values);
  barred.barrier.admit(valid, values);
  return valid;
}

int barred_parts(void* context, int n, int k, const double* points, double* parts) {
  auto& barred = *static_cast<BarredObjective*>(context);
  const int valid = barred.inner.parts(barred.inner.context, n, k, points, parts);
  barred.barrier.admit(valid, barred.inner.width(), parts);
  return valid;
}

Objective behind_barrier(BarredObjective& barred) {
  const Objective& inner = barred.inner;
  return {barred_objective, &barred, inner.has_parts() ? barred_parts : nullptr, inner.kept};
}

}  // namespace ostrel
