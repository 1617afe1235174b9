#pragma once
// The console solver's side of a run: its messages go to standard output as
// they come, in order with what the front end prints itself, and Ctrl-C sets
// its stop request.
#include "core/messages.h"

namespace ostrel {

// Hooks that print every message on standard output and stop on `stop`.
RunHooks console_hooks(const StopFlag* stop);

// Runs `body` and returns its exit status; a run that ran out of memory or
// met a fault of the program ends the process with status 1 after saying so,
// as the optimizer always has.
int ending_on_faults(int (*body)(char** argv), char** argv);

}  // namespace ostrel
