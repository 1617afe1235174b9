#pragma once
// The optimizer's entry: a particle swarm whose leader is polled by a pattern
// search whenever the swarm brings it nothing new.
#include <vector>

#include "core/records.h"

namespace ostrel {

// Minimises the objective over lb <= x <= ub and A x <= b (A is m x n, column
// by column; m may be 0). Bounds at or beyond 1e20 in magnitude are absent.
// On a normal return `best_point` holds the leader's best position (n values)
// and, when `best_value` is not null, *best_value its value; otherwise
// `best_point` is left empty. `initial_guess` (n values) or null is placed in
// the first swarm. Settings come from `options`.
ExitCode optimize(int n, ObjectiveFn objective, const double* lb, const double* ub, int m,
                  const double* A, const double* b, std::vector<double>& best_point,
                  double* best_value, const double* initial_guess);

}  // namespace ostrel
