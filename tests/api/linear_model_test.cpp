// The one path from two-sided rows to an answer.
#include "solve/linear_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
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

// x0 + x1 = 3 over x0, x1, x2 in [0, 4]; each point seen is kept.
struct Seen {
  std::vector<std::vector<double>> points;
  static int bowl(void* self, int n, int k, const double* x, double* values) {
    for (int p = 0; p < k; ++p) {
      const double* point = x + static_cast<std::size_t>(p) * n;
      static_cast<Seen*>(self)->points.emplace_back(point, point + n);
      values[p] = 0.0;
      for (int j = 0; j < n; ++j) values[p] += (point[j] - 1.3) * (point[j] - 1.3);
    }
    return k;
  }
};

// The reduction rotates what an equality couples into continuous directions:
// with integer=1 an equality over an integer variable, stated or implicit in
// two rows, keeps every equality as rows; one that touches none leaves the
// reduction to carry the integers.
TEST(LinearModel, KeepsEqualitiesAsRowsOnlyWhenOneTouchesAnIntegerVariable) {
  const std::vector<double> lb(3, 0.0), ub(3, 4.0);
  // x0 + x1 = 3, as one equality and as two rows x0 + x1 >= 3, x0 + x1 <= 3.
  const std::vector<double> A = {1, 1, 0}, lo = {3}, hi = {3};
  const LinearModel stated{3, lb.data(), ub.data(), 1, A.data(), lo.data(), hi.data()};
  const std::vector<double> A2 = {1, 1, 1, 1, 0, 0}, lo2 = {3, -kNone}, hi2 = {kNone, 3};
  const LinearModel implicit{3, lb.data(), ub.data(), 2, A2.data(), lo2.data(), hi2.data()};
  struct Case {
    const LinearModel* model;
    int integer;
    std::vector<char> mask;
    ModelPath path;
  };
  const Case cases[] = {
      {&stated, 0, {1, 0, 0}, ModelPath::reduced},
      {&stated, 1, {1, 0, 0}, ModelPath::direct},
      {&stated, 1, {0, 1, 1}, ModelPath::direct},
      {&stated, 1, {0, 0, 1}, ModelPath::reduced},
      {&stated, 1, {0, 0, 0}, ModelPath::reduced},
      {&implicit, 0, {1, 1, 0}, ModelPath::reduced},
      {&implicit, 1, {1, 1, 0}, ModelPath::direct},
      {&implicit, 1, {0, 0, 1}, ModelPath::reduced},
  };
  for (const Case& c : cases) {
    SolverOptions settings;
    settings.seed = 3;
    settings.iprint = -1;
    settings.integer = c.integer;
    Seen seen;
    const ModelOutcome outcome = solve_linear_model(*c.model, {Seen::bowl, &seen}, nullptr,
                                                    settings, {}, {}, c.mask.data());
    std::string which = std::to_string(c.model->m) + " rows, " + std::to_string(c.integer) + ":";
    for (const char f : c.mask) which += f != 0 ? " 1" : " 0";
    EXPECT_EQ(outcome.path, c.path) << which;
    ASSERT_FALSE(seen.points.empty()) << which;
    for (const std::vector<double>& x : seen.points) {
      for (int j = 0; j < 3; ++j) {
        if (c.integer != 0 && c.mask[j] != 0) {
          ASSERT_EQ(x[j], std::round(x[j])) << which;
        }
      }
      // As rows, the equality holds exactly at every point.
      if (outcome.path == ModelPath::direct) {
        ASSERT_EQ(x[0] + x[1], 3.0) << which;
      }
    }
  }
}

}  // namespace
}  // namespace ostrel
