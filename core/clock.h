#pragma once
// The calendar time of a run: it seeds the random source and stamps the start
// and end lines. Tests and benchmarks install a fixed clock to make a whole run
// reproducible; the program itself always reads the system clock.
#include <ctime>

namespace ostrel {

using CalendarClock = std::time_t (*)();

std::time_t calendar_now();
// Installs `clock` (nullptr restores the system clock).
void set_calendar_clock(CalendarClock clock);

}  // namespace ostrel
