#include "core/random.h"

#include <climits>

namespace ostrel {

int rng_seed = 1;

namespace {
constexpr int kMultiplier = 16807;
constexpr int kModulus = 2147483647;
constexpr int kQuotient = 127773;  // kModulus / kMultiplier
constexpr int kRemainder = 2836;   // kModulus % kMultiplier
constexpr int kTableSize = 256;
constexpr int kWarmUpDraws = 1000;

double rng_table[kTableSize];
int rng_ready = 0;

double ordinary_draw(int* state) {
  const int picker = rng_step(*state);
  const int slot = static_cast<int>(kTableSize * (picker / static_cast<double>(kModulus))) & 0xff;
  *state = rng_step(picker);
  const double result = rng_table[slot];
  rng_table[slot] = *state / static_cast<double>(kModulus);
  return result;
}

void fill_table(int state) {
  for (double& slot : rng_table) {
    state = rng_step(state);
    slot = state / static_cast<double>(kModulus);
  }
  rng_ready = 1;
  // The warm-up only stirs the table; the caller's state stays where it was.
  for (int i = 0; i < kWarmUpDraws; ++i) ordinary_draw(&state);
}
}  // namespace

int rng_step(int state) {
  const int k = state / kQuotient;
  const int r = state % kQuotient;
  int next = kMultiplier * r - kRemainder * k;
  if (next <= 0) next += kModulus;
  return next;
}

double rand_uniform(int* state, int reinit) {
  // INT_MIN has no positive counterpart; it maps to the absorbing 2^31-1.
  if (*state < 0) *state = (*state == INT_MIN) ? INT_MAX : -*state;
  if (rng_ready == 0 || reinit != 0) fill_table(*state);
  return ordinary_draw(state);
}

const double* rng_table_view() { return rng_table; }

}  // namespace ostrel
