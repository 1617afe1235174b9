#pragma once
// The optimizer's entry: a particle swarm whose leader is polled by a pattern
// search whenever the swarm brings it nothing new. One call is one run: it
// owns its settings, its swarm, its counters and its random source, and hands
// back everything it has to say in a Summary.
#include <vector>

#include "core/constraints.h"
#include "core/messages.h"
#include "core/records.h"

namespace ostrel {

struct Summary {
  ExitCode exit_code = ExitCode::abnormal;
  StopReason stop = StopReason::none;  // why a run that iterated ended
  int iterations = 0;
  RunStats stats;
  double initial_step = 0.0;       // the poll step the run started with, once settled
  std::vector<double> best_point;  // n values; empty when the run has no point to hand back
  double best_value = kUnimproved;
};

// Minimises the objective over the feasible set of `problem` (bounds at or
// beyond 1e20 in magnitude are absent; m may be 0), starting from
// `initial_guess` (n values) when it is not null. Says its start lines,
// progress and report through `hooks.messages` as `settings.iprint` asks, and
// reports its progress to `hooks.progress` when there is one (instead of the
// progress table); the settings are taken as they are (core/settings.h's
// check_settings tells whether they lie in their ranges). It stops early when `hooks.stop` is requested,
// also when that was before the call. A run that iterated hands
// back its best point, with a normal exit or, when an evaluation failed and
// failures end the run, an abnormal one; but never a point without a finite
// value below 1e20 (the exit is then no_value, unless an evaluation failed).
// Memory running out ends the run with std::bad_alloc, a fault of the
// program with std::logic_error.
Summary optimize(const SolverOptions& settings, const Constraints& problem,
                 const Objective& objective, const double* initial_guess,
                 const RunHooks& hooks = {});

}  // namespace ostrel
