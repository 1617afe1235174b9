// The one path from two-sided rows to an answer.
#include "solve/linear_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel {
namespace {

TEST(OneSidedRows, EachPresentSideIsARowTheLowerFirst) {
  // Columns of a 3 x 2 matrix: rows (1, 2), (0, 0), (3, -4).
  const std::vector<double> A = {1, 0, 3, 2, 0, -4};
  const std::vector<double> lo = {-1, -5, -kNone}, hi = {4, 5, 7};
  const std::vector<double> lb(2, -1), ub(2, 1);
  const LinearModel model{2, lb.data(), ub.data(), 3, A.data(), lo.data(), hi.data()};
  const OneSidedRows rows = one_sided_rows(model);
  ASSERT_EQ(rows.m, 3);  // the row without coefficients gives none
  EXPECT_EQ(std::vector<double>(rows.A.begin(), rows.A.end()),
            (std::vector<double>{-1, 1, 3, -2, 2, -4}));
  EXPECT_EQ(std::vector<double>(rows.b.begin(), rows.b.end()), (std::vector<double>{1, 4, 7}));
}

int constant(void*, int, int k, const double*, double* values) {
  for (int p = 0; p < k; ++p) values[p] = 1.0;
  return k;
}

TEST(LinearModel, ARowWithoutCoefficientsThatExcludesZeroIsInfeasible) {
  const std::vector<double> A = {0, 0}, lo = {1}, hi = {2};
  const std::vector<double> lb(2, -1), ub(2, 1);
  const LinearModel model{2, lb.data(), ub.data(), 1, A.data(), lo.data(), hi.data()};
  const ModelOutcome outcome = solve_linear_model(model, {constant, nullptr}, nullptr, {}, {});
  EXPECT_EQ(outcome.path, ModelPath::infeasible);
  EXPECT_EQ(outcome.infeasibility,
            "Constraint 0 has no nonzero coefficient, and its sides exclude 0");
  EXPECT_EQ(outcome.summary.stats.evals, 0);
}

}  // namespace
}  // namespace ostrel
