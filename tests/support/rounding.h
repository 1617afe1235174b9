#pragma once
// Bounds for comparing computed floating-point results. Each is a count of
// roundings times the size of what is compared, so that a test holds
// whichever processor and BLAS kernels ran it, whatever order they summed in:
// the count comes from the operations between the inputs and the result, the
// size from the magnitudes that those operations combine.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace testing_rounding {

constexpr double kEps = std::numeric_limits<double>::epsilon();

// `roundings` roundings of a quantity of magnitude `size`.
constexpr double roundings(double count, double size) { return count * kEps * size; }

inline double largest_magnitude(const std::vector<double>& v) {
  double largest = 0.0;
  for (double e : v) largest = std::max(largest, std::fabs(e));
  return largest;
}

}  // namespace testing_rounding
