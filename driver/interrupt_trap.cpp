#include "driver/interrupt_trap.h"

#include <signal.h>


namespace ostrel {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The run that a stop signal stops: all a handler needs to know.
StopFlag* armed_request = nullptr;

void set_action(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int stop : kStopSignals) sigaddset(&action.sa_mask, stop);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// Only records the request: the optimizer looks at it between iterations,
// where stopping leaves every record consistent. Then every stop signal gets
// its default action back, so the second one, of whichever kind, ends the
// process the way it ends any program, without waiting for an iteration that
// may be stuck in a slow objective. sigaction may be called in a handler.
void on_stop_signal(int) {
  armed_request->request();
  for (int stop : kStopSignals) set_action(stop, SIG_DFL);
}

}  // namespace

void arm_interrupt_trap(StopFlag& stop) {
  armed_request = &stop;
  for (int stop : kStopSignals) set_action(stop, on_stop_signal);
}

void ignore_broken_pipe() { set_action(SIGPIPE, SIG_IGN); }

}  // namespace ostrel
