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

// Schrage's form of the step, as the generator was first written: the step
// must give its numbers on every state a source can hold.
int schrage_step(int state) {
  const int k = state / 127773;
  const int r = state % 127773;
  int next = 16807 * r - 2836 * k;
  if (next <= 0) next += 2147483647;
  return next;
}

TEST(RandomSource, StepGivesSchragesNumbers) {
  std::vector<int> states;
  for (int s = 0; s < (1 << 20); ++s) states.push_back(s);
  for (long long s = 0; s <= 2147483647LL; s += 4099) states.push_back(static_cast<int>(s));
  // Where Schrage's quotient changes, and the top of the range.
  for (long long k = 1; k <= 16807; ++k) {
    for (long long d = -2; d <= 2; ++d) {
      const long long s = 127773 * k + d;
      if (s <= 2147483647LL) states.push_back(static_cast<int>(s));
    }
  }
  for (int d = 0; d < 100000; ++d) states.push_back(2147483647 - d);
  long mismatches = 0;
  for (const int s : states) {
    if (rng_step(s) != schrage_step(s) && ++mismatches <= 5) ADD_FAILURE() << "state " << s;
  }
  EXPECT_EQ(mismatches, 0);
}

// The states a draw's two shortcuts are checked on: a sweep of the range,
// each slot's first picker and its neighbours, and the top of the range.
std::vector<int> shortcut_states() {
  std::vector<int> states;
  for (long long s = 0; s <= 2147483647LL; s += 65537) states.push_back(static_cast<int>(s));
  for (long long k = 0; k <= 256; ++k) {
    for (long long d = -2; d <= 2; ++d) {
      const long long s = (k << 23) + d;
      if (s >= 0 && s <= 2147483647LL) states.push_back(static_cast<int>(s));
    }
  }
  for (int d = 0; d < 1000; ++d) states.push_back(2147483647 - d);
  return states;
}

TEST(RandomSource, TwoStepsAtOnceGiveTheSecondStep) {
  for (const int s : shortcut_states()) ASSERT_EQ(rng_two_steps(s), rng_step(rng_step(s))) << s;
}

// The slot as the generator first chose it, from the picker over the modulus.
int slot_by_quotient(int picker) {
  return static_cast<int>(RandomSource::kTableSize * (picker / 2147483647.0)) & 0xff;
}

TEST(RandomSource, TableSlotIsTheQuotientsSlot) {
  for (const int s : shortcut_states()) {
    const int picker = rng_step(s);
    ASSERT_EQ(table_slot(picker), slot_by_quotient(picker)) << picker;
    if (s > 0) {
      ASSERT_EQ(table_slot(s), slot_by_quotient(s)) << s;
    }
  }
}

TEST(RandomSource, StateOneLeaves282475249AfterTheClosingDraw) {
  RandomSource source;
  source.reseed(1);
  const double u = source.uniform();
  EXPECT_EQ(source.state(), 282475249);  // two steps: 16807, then 16807^2
  EXPECT_GT(u, 0.0);
  EXPECT_LT(u, 1.0);
}

TEST(RandomSource, StateZeroIsAbsorbing) {
  EXPECT_EQ(rng_step(0), 2147483647);
  EXPECT_EQ(rng_step(2147483647), 2147483647);
  RandomSource source;
  source.reseed(0);
  source.uniform();
  // The draw is the state over the modulus, here the modulus over itself.
  for (int i = 0; i < 300; ++i) EXPECT_EQ(source.uniform(), 1.0);
  EXPECT_EQ(source.state(), 2147483647);
}

TEST(RandomSource, NegativeStateIsMadeNonNegative) {
  RandomSource negative, positive;
  negative.reseed(-42);
  positive.reseed(42);
  const double a = negative.uniform();
  const double b = positive.uniform();
  EXPECT_EQ(a, b);
  EXPECT_EQ(negative.state(), positive.state());
}

// Reseeds `source`, spends the first draw as a run does, then takes `count`.
std::vector<double> draws(RandomSource& source, int seed, int count) {
  std::vector<double> out;
  source.reseed(seed);
  source.uniform();
  for (int i = 0; i < count; ++i) out.push_back(source.uniform());
  return out;
}

std::vector<double> draws(int seed, int count) {
  RandomSource source;
  return draws(source, seed, count);
}

std::vector<double> table_of(const RandomSource& source) {
  return std::vector<double>(source.table(), source.table() + RandomSource::kTableSize);
}

// Reseeding a source that has drawn before must leave nothing of its past.
TEST(RandomSource, ReinitialisingFromEqualStatesRepeatsTheSequence) {
  RandomSource source;
  const auto first = draws(source, 987654, 1000);
  const std::vector<double> table = table_of(source);
  EXPECT_EQ(draws(source, 987654, 1000), first);
  EXPECT_EQ(table_of(source), table);
  EXPECT_EQ(draws(987654, 1000), first);
  EXPECT_NE(draws(source, 987655, 1000), first);
}

TEST(RandomSource, DrawsStayInsideTheOpenUnitIntervalAndSpreadEvenly) {
  const auto u = draws(20261221, 100000);
  double sum = 0.0;
  for (double x : u) {
    ASSERT_GT(x, 0.0);
    ASSERT_LT(x, 1.0);
    sum += x;
  }
  // Not rounding but sampling: the mean of 100000 uniform draws has a
  // standard deviation of 1 / sqrt(12 100000) = 9e-4, and 0.01 is 11 of them.
  EXPECT_NEAR(sum / u.size(), 0.5, 0.01);
}

}  // namespace
}  // namespace ostrel
