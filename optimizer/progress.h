#pragma once
// The default progress report: one line of a small table with the iteration
// count, the leader and its best value.
#include "core/messages.h"

namespace ostrel {

// The table's heading at iteration 0, then one line.
void print_progress(const Messages& messages, const ProgressReport& progress);

}  // namespace ostrel
