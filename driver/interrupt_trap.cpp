#include "driver/interrupt_trap.h"

#include <signal.h>

#include "core/interrupt.h"

namespace ostrel {
namespace {

// Only records the request: the optimizer looks at it between iterations,
// where stopping leaves every record consistent.
void on_interrupt(int) { request_interrupt(); }

}  // namespace

// SA_RESETHAND puts back the default action as the first signal is taken,
// so the second Ctrl-C ends the process the way it ends any program, without
// waiting for an iteration that may be stuck in a slow objective.
void arm_interrupt_trap() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

}  // namespace ostrel
