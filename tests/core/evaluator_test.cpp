#include "core/evaluator.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/interrupt.h"

namespace ostrel {
namespace {

TEST(PointsPerBlock, FillTwoToTheTwentyOneValuesAndNeverFallBelowTwo) {
  const struct {
    int n;
    int points;
  } cases[] = {{1, 1 << 21}, {2, 1 << 20}, {1024, 2048}, {1025, 2046},
               {20000, 104}, {1 << 20, 2}, {(1 << 20) + 1, 2}, {1 << 22, 2}};
  for (const auto& c : cases) EXPECT_EQ(points_per_block(c.n), c.points) << "n = " << c.n;
}

// A block of five points of 2^20 values goes in parts of 2, 2 and 1. The
// clock stands still unless the objective moves it.
std::vector<int> parts;
double clock_now = 0.0;
double stopped_clock() { return clock_now; }
enum class Limit { none, time, interrupt, before };
Limit limit = Limit::none;
StopFlag stop;

int objective_that_may_reach_a_limit(void*, int, int k, const double*, double* values) {
  parts.push_back(k);
  for (int p = 0; p < k; ++p) values[p] = p;
  if (limit == Limit::time) clock_now = 10.0;
  if (limit == Limit::interrupt) stop.request();
  return k;
}

// Once a limit is reached no further part goes out; the first always does,
// so that a block of one point is never refused.
TEST(Evaluator, GivesALargeBlockInPartsAndStopsBetweenThemAtALimit) {
  const struct {
    Limit limit;
    std::vector<int> parts;
  } cases[] = {{Limit::none, {2, 2, 1}},
               {Limit::time, {2}},
               {Limit::interrupt, {2}},
               {Limit::before, {2}}};
  const int n = 1 << 20, k = 5;
  const std::vector<double> points(static_cast<std::size_t>(n) * k, 0.0);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.limit));
    parts.clear();
    limit = c.limit;
    clock_now = 0.0;
    SolverOptions options;
    options.maxtime = 1.0;
    options.monotonic = stopped_clock;
    RunStats stats;
    RunHooks hooks;
    hooks.stop = &stop;
    Evaluator evaluator({objective_that_may_reach_a_limit, nullptr}, options, stats, &hooks);
    if (c.limit == Limit::before) clock_now = 10.0;  // past the deadline before the call
    std::vector<double> values(k, -1.0);
    int done = 0;
    for (const int part : c.parts) done += part;
    EXPECT_EQ(evaluator.evaluate(n, k, points.data(), values.data()), done);
    stop.clear();
    EXPECT_EQ(parts, c.parts);
    EXPECT_EQ(stats.evals, done);
    EXPECT_FALSE(evaluator.failed());
    EXPECT_EQ(values[static_cast<std::size_t>(done) - 1], (done - 1) % 2);
  }
}

}  // namespace
}  // namespace ostrel
