/*
 * Reads calendar time through one replaceable function pointer, shared by the whole process and
 * initially the system clock.
 */
#include "core/clock.h"

namespace ostrel {
namespace {
std::time_t system_clock() { return std::time(nullptr); }
CalendarClock current_clock = system_clock;
}  // namespace

std::time_t calendar_now() { return current_clock(); }

void set_calendar_clock(CalendarClock clock) { current_clock = clock ? clock : system_clock; }

}  // namespace ostrel
