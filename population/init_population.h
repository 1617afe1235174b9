#pragma once
#include "core/records.h"

namespace ostrel {

// Gives the swarm (arrays sized by the caller for s particles) its first
// state: accepted guesses first, then random draws inside the bounds (m = 0)
// or inside the largest ellipsoid in the polytope (m > 0). Every particle gets
// fy = 1e21, active = 1 and zero velocity; swarm.delta = options.delta.
// Returns 0 on success, 1 when no population could be formed (after printing
// why).
int init_population(int n, int s, int m, Swarm& swarm, const double* lb, const double* ub,
                    const double* A, const double* b, int ninit, const double* xinit);

}  // namespace ostrel
