#pragma once
// What rounding can do to a row of a product A x as the BLAS forms it, for
// the tests that decide a row's verdict without forming the product: a row
// of n terms takes at most N = 2n + 8 roundings in whatever order and
// grouping its sums take (fused or not), so the formed value is within
// G sum_j |a_kj x_j| + N 2^-1074 of the exact one, with G = 2 N u (u the unit
// roundoff): product_rounding(n) is G.

namespace ostrel {

constexpr double kUnitRoundoff = 0x1p-53;
// Beyond this magnitude no product or sum of such a test can overflow: the
// tests stay out.
constexpr double kFarFromOverflow = 1e300;
// Covers the absolute rounding of sums that underflow, N 2^-1074 for any n a
// run can have.
constexpr double kUnderflowCover = 1e-290;

// Below the square root of the smallest subnormal times any n a run can
// have, a sum of squares may have lost all of itself to underflow: a length
// formed from one is taken to be at least this much short.
constexpr double kLengthCover = 1e-150;

constexpr double product_rounding(int n) { return 2.0 * (2.0 * n + 8.0) * kUnitRoundoff; }

// False for a NaN too.
inline bool far_from_overflow(double x) { return x < kFarFromOverflow && x > -kFarFromOverflow; }

}  // namespace ostrel
