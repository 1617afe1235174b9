#pragma once
// How far a drawn point may cross a row or a bound by rounding alone: the
// set-up keeps the ellipsoid inside every row, so only the draw's own
// arithmetic and the test's remain.
#include <cmath>
#include <cstddef>
#include <vector>

#include "population/inscribed_draw.h"
#include "tests/support/rounding.h"

namespace ostrel::testing_draws {

// x = c + t L w with |w| = 1 and 0 <= t <= 1: L w sums n terms no larger than
// sum_k |L_jk|, and the normalisation of w, the scaling by t and the sum with
// c_j round once each: 2 n + 4 roundings of |c_j| + sum_k |L_jk| for x_j.
inline std::vector<double> coordinate_rounding(const InscribedDraw& draw) {
  const std::size_t n = draw.c.size();
  std::vector<double> rounding(n);
  for (std::size_t j = 0; j < n; ++j) {
    double size = std::fabs(draw.c[j]);
    for (std::size_t k = 0; k <= j; ++k) size += std::fabs(draw.L[j + k * n]);
    rounding[j] = testing_rounding::roundings(2.0 * static_cast<double>(n) + 4.0, size);
  }
  return rounding;
}

// A row a x <= b at a drawn x: the coordinates' rounding through a, and the
// test's own n products, n sums and comparison of |b| + sum |a_j x_j|.
inline double row_rounding(const std::vector<double>& a, const std::vector<double>& x, double b,
                           const std::vector<double>& coordinate) {
  double through_a = 0.0, size = std::fabs(b);
  for (std::size_t j = 0; j < a.size(); ++j) {
    through_a += std::fabs(a[j]) * coordinate[j];
    size += std::fabs(a[j] * x[j]);
  }
  return through_a + testing_rounding::roundings(2.0 * static_cast<double>(a.size()) + 1.0, size);
}

}  // namespace ostrel::testing_draws
