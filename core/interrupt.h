#pragma once
// A request to end the run early, such as Ctrl-C. It is only recorded when it
// arrives (so a signal handler may make it); the main iteration honours it at
// the head of its next pass, as a normal stop with a report and a best point.

namespace ostrel {

void request_interrupt();
bool interrupt_requested();
void clear_interrupt();

// A caller's own reason to end a long computation early, such as a time
// limit, asked where the computation also looks at the interrupt request. No
// function: never stop.
struct StopRequest {
  bool (*fn)(void* context) = nullptr;
  void* context = nullptr;
  bool operator()() const { return fn != nullptr && fn(context); }
};

}  // namespace ostrel
