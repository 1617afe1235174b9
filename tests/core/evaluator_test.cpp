#include "core/evaluator.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace ostrel
