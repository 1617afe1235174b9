// The set-up of the reduction as its caller steers it: a stop request asked
// between its steps, and the particular point refined against the rows as
// the model writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "reduction/reduction.h"
#include "tests/support/counted_stop.h"
#include "tests/reduction/model.h"

namespace ostrel {
namespace {

using testing_reduction::Model;
using testing_reduction::Vector;

using testing_stops::CountedStop;

// Two coupled equalities, a fixed variable among them and an inequality row:
// every step of the set-up has work to do.
Model stepped_model() {
  Model m(5);
  for (int j = 0; j < 5; ++j) m.bound(j, -4, 4);
  m.bound(4, 1, 1);
  m.equal({1, 1, 1, 0, 1}, 2).equal({1, -1, 0, 1, 0}, 0).row({1, 0, 0, 0, 0}, -3, 3);
  return m;
}

template <class T>
std::vector<T> values(const Buffer<T>& b) {
  return {b.begin(), b.end()};
}

// Asked between its steps: each question that says stop ends the set-up
// there, and a request that never says stop leaves the result as without one.
// Before the factorisation, before Q (the orthonormal rule only), before x_p,
// before the reduced rows and at the end.
TEST(SetupStopRequest, EachQuestionCanEndItAndNoneChangesIt) {
  for (const auto& [rule, questions] : {std::pair{ReductionRule::orthonormal, 5},
                                        std::pair{ReductionRule::solved, 4}}) {
    SCOPED_TRACE(static_cast<int>(rule));
    Model m = stepped_model();
    const Reduction plain = reduce(m.view(), {}, rule);
    CountedStop never;
    const Reduction asked = reduce(m.view(), {CountedStop::ask, &never}, rule);
    EXPECT_EQ(asked.status, plain.status);
    EXPECT_EQ(values(asked.map.xp), values(plain.map.xp));
    EXPECT_EQ(values(asked.map.basis), values(plain.map.basis));
    EXPECT_EQ(values(asked.map.solved_rows.value), values(plain.map.solved_rows.value));
    EXPECT_EQ(values(asked.problem.A), values(plain.problem.A));
    EXPECT_EQ(values(asked.problem.b), values(plain.problem.b));
    ASSERT_EQ(never.asked, questions);

    for (int k = 1; k <= never.asked; ++k) {
      CountedStop stop{k};
      EXPECT_EQ(reduce(m.view(), {CountedStop::ask, &stop}, rule).status, ReductionStatus::stopped)
          << k;
      EXPECT_EQ(stop.asked, k) << "asked again after it said stop";
    }
  }
}

// The rows' largest |a x - c| / (|a| |x| + |c|) at x, the model's own rows.
double backward_error(const Model& m, const Vector& x) {
  double worst = 0.0;
  for (int i = 0; i < m.m(); ++i) {
    double ax = 0.0, size = std::fabs(m.lo[i]);
    for (int j = 0; j < m.n; ++j) {
      ax += m.rows[i][j] * x[j];
      size += std::fabs(m.rows[i][j] * x[j]);
    }
    worst = std::max(worst, std::fabs(ax - m.lo[i]) / size);
  }
  return worst;
}

// x0 - k x1 = 0 beside a row of ones: the scaled rows hold to rounding at the
// first least-norm point, the second one as written misses by eps times k.
// Refined, x_p keeps both rows as written to rounding of their terms, with
// and without a fixed variable and directions left free.
TEST(ParticularPoint, HoldsBadlyScaledRowsAsWritten) {
  struct Case {
    double k;
    int free;    // variables beyond x0 and x1 that the row of ones holds
    bool fixed;  // the last of them fixed at 0.5
  };
  for (const Case c : {Case{1e12, 0, false}, Case{1e20, 0, false}, Case{1e12, 2, false},
                       Case{1e16, 2, true}, Case{1e20, 3, true}}) {
    SCOPED_TRACE(testing::Message() << c.k << " " << c.free << " " << c.fixed);
    const int n = 2 + c.free;
    Model m(n);
    for (int j = 0; j < n; ++j) m.bound(j, -10, 10);
    if (c.fixed) m.bound(n - 1, 0.5, 0.5);
    Vector ones(n, 1.0), scaled(n, 0.0);
    scaled[0] = 1.0;
    scaled[1] = -c.k;
    m.equal(ones, 1.0).equal(scaled, 0.0);
    for (ReductionRule rule : {ReductionRule::orthonormal, ReductionRule::solved}) {
      const Reduction red = reduce(m.view(), {}, rule);
      ASSERT_NE(red.status, ReductionStatus::infeasible);
      const Vector xp(red.map.xp.begin(), red.map.xp.end());
      EXPECT_LE(backward_error(m, xp), 4 * n * DBL_EPSILON) << static_cast<int>(rule);
      EXPECT_NEAR(xp[1], xp[0] / c.k, 4 * DBL_EPSILON * std::fabs(xp[1])) << static_cast<int>(rule);
    }
  }
}

}  // namespace
}  // namespace ostrel
