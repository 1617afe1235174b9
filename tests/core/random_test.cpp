#include "core/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel {
namespace {

TEST(RandomSource, StepIsMultiplicationModuloMersennePrime) {
  for (long long s : {1LL, 2LL, 12345LL, 2147483646LL, 1043618065LL}) {
    EXPECT_EQ(rng_step(static_cast<int>(s)), static_cast<int>((16807LL * s) % 2147483647LL)) << s;
  }
}

TEST(RandomSource, StateOneLeaves282475249AfterTheClosingDraw) {
  int state = 1;
  const double u = rand_uniform(&state, 1);
  EXPECT_EQ(state, 282475249);  // two steps: 16807, then 16807^2
  EXPECT_GT(u, 0.0);
  EXPECT_LT(u, 1.0);
}

TEST(RandomSource, StateZeroIsAbsorbing) {
  EXPECT_EQ(rng_step(0), 2147483647);
  EXPECT_EQ(rng_step(2147483647), 2147483647);
  int state = 0;
  rand_uniform(&state, 1);
  for (int i = 0; i < 300; ++i) EXPECT_DOUBLE_EQ(rand_uniform(&state, 0), 1.0);
  EXPECT_EQ(state, 2147483647);
}

TEST(RandomSource, NegativeStateIsMadeNonNegative) {
  int negative = -42, positive = 42;
  const double a = rand_uniform(&negative, 1);
  const double b = rand_uniform(&positive, 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(negative, positive);
}

std::vector<double> draws(int seed, int count) {
  std::vector<double> out;
  int state = seed;
  rand_uniform(&state, 1);
  for (int i = 0; i < count; ++i) out.push_back(rand_uniform(&state, 0));
  return out;
}

TEST(RandomSource, ReinitialisingFromEqualStatesRepeatsTheSequence) {
  const auto first = draws(987654, 1000);
  const std::vector<double> table(rng_table_view(), rng_table_view() + 256);
  EXPECT_EQ(draws(987654, 1000), first);
  EXPECT_EQ(std::vector<double>(rng_table_view(), rng_table_view() + 256), table);
  EXPECT_NE(draws(987655, 1000), first);
}

TEST(RandomSource, DrawsStayInsideTheOpenUnitIntervalAndSpreadEvenly) {
  const auto u = draws(20261221, 100000);
  double sum = 0.0;
  for (double x : u) {
    ASSERT_GT(x, 0.0);
    ASSERT_LT(x, 1.0);
    sum += x;
  }
  EXPECT_NEAR(sum / u.size(), 0.5, 0.01);
}

}  // namespace
}  // namespace ostrel
