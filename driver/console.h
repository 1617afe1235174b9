#pragma once
// The console solver's side of a run: its messages go to standard output as
// they come, in order with what the front end prints itself, and Ctrl-C sets
// its stop request.
#include "core/messages.h"
#include "driver/objective.h"

namespace ostrel {

// Hooks that print every message on standard output and stop on `stop`.
RunHooks console_hooks(const StopFlag* stop);

// With nonlinear constraints kept the optimizer's values rank the points,
// from 1e18 up at a point that misses a constraint: these hooks' progress
// table shows instead the objective and the violation h of the run's best
// point side by side, both evaluated again through `kept` (which must outlive
// the run; those evaluations are not counted).
void show_objective_and_violation(RunHooks& hooks, const ObjectiveBridge& kept);

// Runs `body` and returns its exit status; a run that ran out of memory or
// met a fault of the program ends the process with status 1 after saying so,
// as the optimizer always has.
int ending_on_faults(int (*body)(char** argv), char** argv);

}  // namespace ostrel
