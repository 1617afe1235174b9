#pragma once
// The optimizer's source of random numbers: the minimal standard
// multiplicative congruential generator (16807 mod 2^31-1) behind a 256-slot
// shuffle table. Uniform in the open interval (0, 1). Each run owns one, so
// two runs never share a stream.
#include <cstdint>

namespace ostrel {

namespace random_constants {
constexpr int kMultiplier = 16807;
constexpr int kModulus = 2147483647;  // 2^31 - 1
// 16807^2 mod (2^31 - 1): two generator steps as one.
constexpr int kSquaredMultiplier = 282475249;
}  // namespace random_constants

// multiplier * state mod (2^31 - 1) for a state in [0, 2^31 - 1] and a
// multiplier below 2^31 - 1, a multiple of the modulus giving 2^31 - 1. The
// product takes at most 62 bits; as 2^31 is 1 modulo 2^31 - 1, its bits above
// the 31st fold onto the others, and the fold stays below twice the modulus.
inline int multiply_modulo(std::uint32_t multiplier, int state) {
  using random_constants::kModulus;
  const std::uint64_t modulus = static_cast<std::uint64_t>(kModulus);
  const std::uint64_t product =
      static_cast<std::uint64_t>(multiplier) * static_cast<std::uint32_t>(state);
  std::uint64_t folded = (product & modulus) + (product >> 31);
  if (folded >= modulus) folded -= modulus;
  return folded == 0 ? kModulus : static_cast<int>(folded);
}

// One generator step for a state in [0, 2^31 - 1], the states a source holds:
// 16807 * state mod (2^31 - 1), a multiple of the modulus (states 0 and
// 2^31 - 1) giving 2^31 - 1, as Schrage's form of the step does for every
// such state, with a short chain of operations where Schrage's form needs a
// division.
inline int rng_step(int state) { return multiply_modulo(random_constants::kMultiplier, state); }

// rng_step(rng_step(state)) in one step: as the modulus is prime, only a
// multiple of it reaches 0 in either, and 2^31 - 1 stays where it is.
inline int rng_two_steps(int state) {
  return multiply_modulo(random_constants::kSquaredMultiplier, state);
}

// The table slot a picker in [1, 2^31 - 1] chooses: the integer part of
// 256 picker / (2^31 - 1), that of 256 fl(picker / (2^31 - 1)) as well (the
// quotient's rounding moves it by far less than its distance 1 / (2^31 - 1)
// to the next integer), taken modulo 256. It reaches k exactly from picker
// k 2^23 on, below the top state, which gives 256 and so slot 0.
inline int table_slot(int picker) {
  return picker == random_constants::kModulus ? 0 : picker >> 23;
}

class RandomSource {
 public:
  static constexpr int kTableSize = 256;
  static_assert(kTableSize == 256, "table_slot picks one of 256 slots");

  // Sets the state (a negative one is made positive) and refills the shuffle
  // table from it; the next draws follow from there.
  void reseed(int state);
  // One ordinary draw. A source never reseeded fills its table from the
  // state it has (1) at its first draw. The swarm draws twice per coordinate
  // of every move, so the usual case, a filled table and a positive state,
  // is inline.
  double uniform() {
    if (state_ < 0 || !ready_) prepare();
    return ordinary_draw();
  }

  int state() const { return state_; }
  const double* table() const { return table_; }

 private:
  void prepare();
  void make_state_positive();
  void fill_table();
  double ordinary_draw() {
    using random_constants::kModulus;
    // The next state comes straight from this one, not through the picker:
    // the chain from draw to draw is one step long.
    const int picker = rng_step(state_);
    const int slot = table_slot(picker);
    state_ = rng_two_steps(state_);
    const double result = table_[slot];
    table_[slot] = state_ / static_cast<double>(kModulus);
    return result;
  }

  int state_ = 1;
  bool ready_ = false;
  double table_[kTableSize] = {};
};

}  // namespace ostrel
