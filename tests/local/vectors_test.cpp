#include "local/vectors.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel {
namespace {

// Rows whose sums depend on the order they are taken in: 1e16 + 1 rounds
// back to 1e16 and 1 + 1e-16 to 1, so only a sum in index order gives what
// dot() gives. Six rows: four go together, two after them.
TEST(DotsWith, EachRowSumsAsDotSumsIt) {
  const int n = 5, count = 6;
  const std::size_t stride = 7;  // rows apart by more than their length
  const double table[count][n] = {{1e16, 1, -1e16, 1, 0.5},     {1, 1e16, 1, -1e16, 3},
                                  {1, 1e-16, 1e-16, -1, 0},     {0.1, 0.2, 0.3, 1e-300, -0.6},
                                  {1e16, 1, -1e16, 1, 0.25},    {1, 1e-16, 1e-16, -1, 1e-17}};
  std::vector<double> rows(count * stride, 99.0);
  for (int k = 0; k < count; ++k) std::copy(table[k], table[k] + n, rows.begin() + k * stride);
  const auto row = [&](int k) { return rows.data() + k * stride; };
  const std::vector<double> x = {1, 1, 1, 1, 1};
  double out[count] = {};
  dots_with(n, count, row, x.data(), out);
  for (int k = 0; k < count; ++k) EXPECT_EQ(out[k], dot(n, row(k), x.data())) << "row " << k;
  EXPECT_EQ(out[0], 1.5);  // (((1e16 + 1) - 1e16) + 1) + 0.5
}

}  // namespace
}  // namespace ostrel
