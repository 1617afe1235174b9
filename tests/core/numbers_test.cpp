// The small numeric rules every layer shares, and the row sizes of a
// problem's rows.
#include "core/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/constraints.h"
#include "core/memory.h"
#include "tests/support/rounding.h"

namespace ostrel {
namespace {

TEST(NegligibleGain, ABillionthOfTheValueOrOfOneBelowOne) {
  struct Case {
    double f, gain;
  } cases[] = {{0.0, 1e-9}, {0.5, 1e-9}, {-0.5, 1e-9}, {1.0, 1e-9}, {10.0, 1e-8}, {-10.0, 1e-8}, {1e6, 1e-3}};
  // One product, one rounding.
  for (const Case& c : cases) {
    EXPECT_NEAR(negligible_gain(c.f), c.gain, testing_rounding::roundings(1, c.gain)) << c.f;
  }
}

TEST(ClampTo, IntoTheIntervalANaNStays) {
  struct Case {
    double v, lo, hi, expected;
  } cases[] = {{0.5, 0, 1, 0.5}, {-1, 0, 1, 0}, {2, 0, 1, 1}, {0, 0, 1, 0}, {1, 0, 1, 1}, {3, 2, 2, 2}};
  for (const Case& c : cases) EXPECT_EQ(clamp_to(c.v, c.lo, c.hi), c.expected) << c.v;
  EXPECT_TRUE(std::isnan(clamp_to(std::nan(""), 0, 1)));
}

TEST(OffsetOf, CountsPastWhatAnIntHolds) {
  EXPECT_EQ(offset_of(0, 7), 0u);
  EXPECT_EQ(offset_of(3, 7), 21u);
  EXPECT_EQ(offset_of(100000, 100000), 10000000000u);
}

// x0 - 3 x1 <= 1, 2 x0 + 0.5 x1 <= 4, 0 <= 1: column by column.
TEST(RowSizes, SumsAndLargestMagnitudesOfEachRow) {
  const double lb[2] = {0, 0}, ub[2] = {1, 1};
  const double A[6] = {1, 2, 0, -3, 0.5, 0}, b[3] = {1, 4, 1};
  const Constraints c{2, lb, ub, 3, A, b};
  EXPECT_EQ(c.column(1)[0], -3.0);
  EXPECT_EQ(c.coefficient(1, 1), 0.5);
  std::vector<double> sums(3, -1), largest(3, -1);
  c.row_sums(sums.data());
  c.row_magnitudes(largest.data());
  EXPECT_EQ(sums, (std::vector<double>{4, 2.5, 0}));
  EXPECT_EQ(largest, (std::vector<double>{3, 2, 0}));
}

}  // namespace
}  // namespace ostrel
