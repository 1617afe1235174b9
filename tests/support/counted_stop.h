#pragma once
// A stop request that says stop at its `stop_at`-th question (counting from
// 1) and never with 0, so that a test can end a long set-up at each of its
// checks in turn.
#include "core/interrupt.h"

namespace ostrel {
namespace testing_stops {

struct CountedStop {
  int stop_at = 0;
  int asked = 0;
  static bool ask(void* context) {
    auto* self = static_cast<CountedStop*>(context);
    return ++self->asked == self->stop_at;
  }
  StopRequest request() { return {ask, this}; }
};

}  // namespace testing_stops
}  // namespace ostrel
