#include "core/records.h"

namespace ostrel {

SolverOptions options;
Swarm swarm;
RunStats stats;
RememberedDirection last_winner;
StopReason stop_reason = StopReason::none;

const char* exit_message(ExitCode code) {
  switch (code) {
    case ExitCode::normal: return "Normal exit";
    case ExitCode::abnormal: return "Abnormal exit";
    case ExitCode::no_memory: return "Failed to allocate memory";
    case ExitCode::no_population: return "Unable to initalize population";
  }
  return "Abnormal exit";
}

}  // namespace ostrel
