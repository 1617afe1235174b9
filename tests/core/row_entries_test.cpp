/*
 * Pins the compressed form of a small dense matrix, and the product taken from it, to values
 * worked by hand, then the entry count up to which rows count as sparse.
 */
#include "core/row_entries.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/region.h"

namespace ostrel {
namespace {

// Rows over 4 variables, column by column: (1 0 0 -2), (0 0 0 0), (0 3 0.5 0).
const testing::Region kRows{4, std::vector<double>(4, -1), std::vector<double>(4, 1), 3,
                            {1, 0, 0, 0, 0, 3, 0, 0, 0.5, -2, 0, 0}, {1, 1, 1}};

TEST(RowEntries, KeepTheNonzeroCoefficientsRowByRowAndMultiplyAsTheDenseRowsDo) {
  const RowEntries rows = row_entries(kRows.view());
  // Row i owns the entries from start[i] up to start[i + 1], so the empty middle row shows as the
  // repeated 2.
  EXPECT_EQ(rows.start, (std::vector<std::size_t>{0, 2, 2, 4}));
  EXPECT_EQ(rows.column, (std::vector<int>{0, 3, 1, 2}));
  EXPECT_EQ(rows.value, (std::vector<double>{1, -2, 3, 0.5}));
  EXPECT_EQ(nonzero_entries(kRows.view()), rows.entries());
  // Powers of two: every sum is exact, in any order.
  const std::vector<double> d = {0.5, -0.25, 4, 2};
  // The 7.0 would show in the result if multiply added to out or skipped the empty row.
  std::vector<double> out(3, 7.0);
  rows.multiply(d.data(), out.data());
  EXPECT_EQ(out, (std::vector<double>{0.5 - 4, 0, -0.75 + 2}));
}

TEST(RowEntries, AProductEntryByEntryPaysUpToAnEighthOfTheCoefficients) {
  // The limit is inclusive: 100 x 950 / 8 = 11875 passes, 11876 does not.
  struct Case {
    std::size_t entries;
    int m, n;
    bool sparse;
  } cases[] = {{0, 3, 4, true}, {1, 2, 4, true}, {2, 2, 8, true}, {3, 2, 8, false},
               {1900, 100, 950, true}, {11875, 100, 950, true}, {11876, 100, 950, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(rows_are_sparse(c.entries, c.m, c.n), c.sparse) << c.entries << " of " << c.m << " x " << c.n;
  }
}

}  // namespace
}  // namespace ostrel
