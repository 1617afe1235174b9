#include "local/vectors.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel {
namespace {

// Four rows whose sums depend on the order they are taken in: 1e16 + 1
// rounds back to 1e16 and 1 + 1e-16 to 1, so only a sum in index order gives
// what dot() gives.
TEST(FourDots, EachRowSumsAsDotSumsIt) {
  const int n = 5;
  const std::size_t stride = 7;  // rows apart by more than their length
  std::vector<double> rows(4 * stride, 99.0);
  const double table[4][n] = {{1e16, 1, -1e16, 1, 0.5},
                              {1, 1e16, 1, -1e16, 3},
                              {1, 1e-16, 1e-16, -1, 0},
                              {0.1, 0.2, 0.3, 1e-300, -0.6}};
  for (int k = 0; k < 4; ++k) std::copy(table[k], table[k] + n, rows.begin() + k * stride);
  const std::vector<double> x = {1, 1, 1, 1, 1};
  double out[4] = {};
  four_dots(n, rows.data(), stride, x.data(), out);
  for (int k = 0; k < 4; ++k) {
    const double expected = dot(n, rows.data() + k * stride, x.data());
    EXPECT_EQ(out[k], expected) << "row " << k;
  }
  EXPECT_EQ(out[0], 1.5);  // (((1e16 + 1) - 1e16) + 1) + 0.5
}

}  // namespace
}  // namespace ostrel
