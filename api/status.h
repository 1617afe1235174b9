#pragma once
// How a run's outcome reads to a library user: one status and one message
// for each way a run can end.
#include <string>

#include "ostrel/ostrel.h"
#include "solve/linear_model.h"

namespace ostrel {

struct StatusOf {
  Status status;
  bool success;
  const char* message;
};

// The status of a run that took `path` and ended with `summary`.
StatusOf status_of(ModelPath path, const Summary& summary);

}  // namespace ostrel
