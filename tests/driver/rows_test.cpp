// The linear rows assembled from fixture problems read back through ASL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/linear_rows.h"
#include "nl_fixture.h"

namespace ostrel {
namespace {

struct RowsCase {
  std::string fixture;
  int n;
  std::vector<std::vector<double>> rows;  // each row: n coefficients, then b
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.fixture; }

class AssembleRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(AssembleRows, WritesEveryCountedSideAsOneRowLowerFirst) {
  const RowsCase& c = GetParam();
  testing::NlFixture problem(c.fixture);
  ASSERT_EQ(problem.variables(), c.n);

  const LinearConstraints got = assemble_linear_rows(problem.asl());

  const int m = static_cast<int>(c.rows.size());
  ASSERT_EQ(got.m, m);
  ASSERT_EQ(got.A.size(), static_cast<std::size_t>(m) * c.n);
  ASSERT_EQ(got.b.size(), static_cast<std::size_t>(m));
  for (int r = 0; r < m; ++r) {
    for (int j = 0; j < c.n; ++j) {
      EXPECT_EQ(got.A[static_cast<std::size_t>(j) * m + r], c.rows[r][j]) << "row " << r << ", column " << j;
    }
    EXPECT_EQ(got.b[r], c.rows[r][c.n]) << "right-hand side of row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, AssembleRows,
    ::testing::Values(
        // fixed (=5), band (1..4), cap (<=7), floor (>=-2), loose (sides at
        // exactly -1e20 and 1e20: none), upper_only (-1e20..8), lower_only
        // (2..1e20), free (no side).
        RowsCase{"rows", 3,
                 {{-1, -1, -1, -5},
                  {1, 1, 1, 5},
                  {-2, 0, 1, -1},
                  {2, 0, -1, 4},
                  {0, 1, 0, 7},
                  {-3, -1, 0, 2},
                  {0, 1, 1, 8},
                  {-1, -1, 0, -2}}},
        // Three nonlinear constraints come first and give no row, not even
        // for the linear term of prod; budget (<=6) and floor (>=3) follow.
        RowsCase{"mixed", 3, {{1, 2, -1, 6}, {0, -4, -1, -3}}},
        // Linear constraints without a counted side, only a nonlinear one,
        // or none at all: no row.
        RowsCase{"no_sides", 2, {}},
        RowsCase{"one_nonlinear", 2, {}},
        RowsCase{"bowl", 2, {}}),
    [](const ::testing::TestParamInfo<RowsCase>& info) { return info.param.fixture; });

}  // namespace
}  // namespace ostrel
