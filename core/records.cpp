#include "core/records.h"

#include <algorithm>

namespace ostrel {

std::time_t system_calendar_time() { return std::time(nullptr); }

double system_monotonic_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

void Swarm::allocate(int n, int s) {
  const std::size_t cells = static_cast<std::size_t>(s) * n;
  x.assign(cells, 0.0);
  v.assign(cells, 0.0);
  y.assign(cells, 0.0);
  active.assign(static_cast<std::size_t>(s), 0);
  active_list.clear();
  fx.assign(static_cast<std::size_t>(s), kNone);
  fy.assign(static_cast<std::size_t>(s), kUnimproved);
}

void Swarm::forget_retired() {
  active_list.erase(std::remove_if(active_list.begin(), active_list.end(),
                                   [this](int i) { return active[i] == 0; }),
                    active_list.end());
}

const char* exit_message(ExitCode code) {
  switch (code) {
    case ExitCode::normal: return "Normal exit";
    case ExitCode::abnormal: return "Abnormal exit";
    case ExitCode::no_memory: return "Failed to allocate memory";
    case ExitCode::no_population: return "Unable to initalize population";
    case ExitCode::no_value: return "No point with a finite value found";
    case ExitCode::no_integer_point: return "No integer point satisfying the bounds and rows found";
  }
  return "Abnormal exit";
}

}  // namespace ostrel
