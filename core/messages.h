#pragma once
// What a run has to say, as text: its start lines, the progress table, why it
// stopped, its report, and the warnings of the layers under it. The text goes
// to whoever runs the optimizer (the console solver prints it as it comes); a
// run without a sink says nothing. Lines end in '\n' inside the texts, so a
// sink that writes them out as they come rebuilds the console's output.
#include "core/interrupt.h"

namespace ostrel {

struct Swarm;

using MessageFn = void (*)(void* context, const char* text);

struct Messages {
  MessageFn write = nullptr;  // null: nothing is said
  void* context = nullptr;

  bool silent() const { return write == nullptr; }
  // Formats as printf does and hands the text to the sink.
  void say(const char* format, ...) const __attribute__((format(printf, 2, 3)));
};

// Where a run stands when it reports its progress: the swarm, its leader and
// the best point of the whole run (with restarts, perhaps of an earlier swarm).
struct ProgressReport {
  int n = 0;          // coordinates
  int s = 0;          // particles of the current swarm
  int iteration = 0;
  int leader = 0;
  const Swarm* swarm = nullptr;
  const double* best_point = nullptr;  // n values
  double best_value = 0.0;
  int evaluations = 0;
};

// Called every `iprint` iterations, and once more at the end when the last
// iteration fell between; a negative result stops the run.
using ProgressFn = double (*)(void* context, const ProgressReport& progress);

// What the caller of a run hands it besides the problem and the settings:
// where its text goes, who hears of its progress, and the flag that stops
// it. Each is optional. The layers under the optimizer read the messages and
// the stop flag only.
struct RunHooks {
  Messages messages;
  ProgressFn progress = nullptr;  // null: the progress table, through `messages`
  void* progress_context = nullptr;
  const StopFlag* stop = nullptr;  // null: only the limits end the run

  bool stop_requested() const { return stop != nullptr && stop->requested(); }
};

}  // namespace ostrel
