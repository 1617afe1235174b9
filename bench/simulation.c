/* A stand-in for a simulation, an AMPL function library for the benchmarks
 * (AMPLFUNC names it): simulate(steps, x1, ..., xn) returns the sum of
 * (x_j - 1)^2 after `steps` rounds of arithmetic seeded by the point, so that
 * an evaluation costs what a benchmark asks, on the processor alone, with
 * hardly any memory: unlike a long AMPL expression, k copies of it do not
 * compete for the cache. The rounds' last state enters the value a little,
 * so that no compiler can leave them out. */
#include <math.h>

#define No_AE_redefs
#include "funcadd.h"

static real simulate(arglist* al) {
  const long steps = (long)al->ra[0];
  double state = 0.5;
  double distance = 0.0;
  for (int j = 1; j < al->n; ++j) {
    state += 1e-3 * al->ra[j];
    distance += (al->ra[j] - 1.0) * (al->ra[j] - 1.0);
  }
  for (long i = 0; i < steps; ++i) state = sin(state) * 0.999 + 0.5;
  return distance + 1e-12 * state;
}

void funcadd(AmplExports* ae) {
  ae->Addfunc("simulate", (rfunc)simulate, FUNCADD_REAL_VALUED, -1, NULL, ae);
}
