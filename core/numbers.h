#pragma once
// Small numeric rules that every layer shares: when a value has not really
// fallen, and a clamp into an interval.
#include <algorithm>
#include <cmath>

namespace ostrel {

// A value that falls by less than this share of its size (of 1 for values
// below 1 in magnitude, where a share of |f| would shrink to nothing near a
// zero minimum) has not really fallen.
constexpr double kNegligibleGain = 1e-9;

inline double negligible_gain(double f) { return kNegligibleGain * std::max(1.0, std::fabs(f)); }

// v clamped into [lo, hi]; a NaN stays NaN.
constexpr double clamp_to(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace ostrel
