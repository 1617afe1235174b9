#include "core/interrupt.h"

#include <csignal>

namespace ostrel {
namespace {
volatile std::sig_atomic_t interrupt_flag = 0;
}

void request_interrupt() { interrupt_flag = 1; }
bool interrupt_requested() { return interrupt_flag != 0; }
void clear_interrupt() { interrupt_flag = 0; }

}  // namespace ostrel
