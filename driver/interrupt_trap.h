#pragma once
// Requests to stop while the optimizer runs. AMPL passes Ctrl-C (SIGINT) on to
// the solver, a batch system or a supervisor stops it with SIGTERM, a closed
// terminal or session sends SIGHUP: the first of any of them asks the
// optimizer to stop at the head of its next iteration, as a normal stop with
// its report and the best point so far in the solution file. A second one ends
// the process at once.

#include "core/interrupt.h"

namespace ostrel {

// The first stop signal requests `stop`, which must outlive the run.
void arm_interrupt_trap(StopFlag& stop);

// A reader that goes away (`ostrel stub -AMPL | head -1`) must not take the
// run with it: with SIGPIPE ignored, writes to the closed output fail and the
// run goes on to write its solution file.
void ignore_broken_pipe();

}  // namespace ostrel
