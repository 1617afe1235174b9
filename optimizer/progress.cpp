/*
 * Turns a progress report into a row of text, keeping no state between calls.
 */
#include "optimizer/progress.h"

#include "core/records.h"

namespace ostrel {

void print_progress(const Messages& messages, const ProgressReport& progress) {
  if (progress.iteration == 0) {
    messages.say("\n  Iter     Leader     Objective  ");
    messages.say("\n  -------------------------------\n");
  }
  // The leader indexes fy unchecked, so it must be an existing particle's number.
  messages.say("    %4d   %4d   %4.6e\n", progress.iteration, progress.leader,
               progress.swarm->fy[progress.leader]);
}

}  // namespace ostrel
