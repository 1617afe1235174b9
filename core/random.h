#pragma once
// The optimizer's one source of random numbers: the minimal standard
// multiplicative congruential generator (16807 mod 2^31-1) in Schrage's form,
// behind a 256-slot shuffle table. Uniform in the open interval (0, 1).

namespace ostrel {

extern int rng_seed;  // the state every caller passes

// One generator step: 16807 * state mod (2^31 - 1) without 32-bit overflow.
int rng_step(int state);

// With `reinit` nonzero (or on the first call) refills the shuffle table from
// *state, then returns one ordinary draw. A negative state is made positive.
double rand_uniform(int* state, int reinit);

// The shuffle table, for tests.
const double* rng_table_view();

}  // namespace ostrel
