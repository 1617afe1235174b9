#pragma once
// Ctrl-C while the optimizer runs. AMPL passes SIGINT on to the solver; the
// first one asks the optimizer to stop at the head of its next iteration, as
// a normal stop with its report and the best point so far in the solution
// file. A second one ends the process at once.

namespace ostrel {

void arm_interrupt_trap();

}  // namespace ostrel
