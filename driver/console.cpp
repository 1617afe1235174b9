/*
 * Connects a run to the console: messages and progress lines go to standard output, and certain
 * exceptions end the program with a message and status 1. console_hooks builds the hooks, and
 * show_objective_and_violation then sets their progress callback, so it has to come second. The
 * callback reaches the bridge through the context pointer stored beside it.
 */
#include "driver/console.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "core/records.h"

namespace ostrel {
namespace {

void print_message(void*, const char* text) { std::fputs(text, stdout); }

[[noreturn]] void abort_with(const char* why) {
  std::printf("%s\nAborting\n", why);
  std::fflush(stdout);
  std::exit(1);
}

// The best point has no value before the first evaluation.
double print_objective_and_violation(void* context, const ProgressReport& at) {
  const ObjectiveBridge& kept = *static_cast<const ObjectiveBridge*>(context);
  if (at.iteration == 0) {
    std::printf("\n  Iter     Leader     Objective      Violation  ");
    std::printf("\n  ----------------------------------------------\n");
  }
  // Changes a copy, because violation_at below still needs the bridge with its kept_rows.
  ObjectiveBridge objective_alone = kept;
  objective_alone.kept_rows = 0;
  double f = 0.0;
  if (at.best_value < kNone && objective_quietly(objective_alone, at.best_point, &f)) {
    const Violation v = violation_at(kept, at.best_point);
    if (v.evaluated) {
      std::printf("    %4d   %4d   %4.6e   %4.6e\n", at.iteration, at.leader, f, v.h);
      return 1.0;
    }
  }
  std::printf("    %4d   %4d   %12s   %12s\n", at.iteration, at.leader, "none", "none");
  return 1.0;
}

}  // namespace

void show_objective_and_violation(RunHooks& hooks, const ObjectiveBridge& kept) {
  hooks.progress = print_objective_and_violation;
  // Stores the address only, so `kept` must outlive the run. The cast merely fits the context's
  // type; the callback reads it as const again.
  hooks.progress_context = const_cast<ObjectiveBridge*>(&kept);
}

RunHooks console_hooks(const StopFlag* stop) {
  RunHooks hooks;
  hooks.messages = {print_message, nullptr};
  hooks.stop = stop;
  return hooks;
}

// abort_with does not return, so the handlers need no return value. Exceptions of other types,
// std::runtime_error among them, pass on to the caller.
int ending_on_faults(int (*body)(char** argv), char** argv) {
  try {
    return body(argv);
  } catch (const std::bad_alloc&) {
    abort_with("Error allocating memory");
  } catch (const std::logic_error& fault) {
    abort_with(fault.what());
  }
}

}  // namespace ostrel
