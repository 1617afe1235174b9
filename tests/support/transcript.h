#pragma once
// What a run, or a layer under it, says through its messages, gathered into
// one text for a test to compare.
#include <string>

#include "core/messages.h"

namespace ostrel {

struct Transcript {
  std::string text;

  Messages messages() { return {append, this}; }
  // Hooks that gather the messages and stop on `stop` (when not null).
  RunHooks hooks(const StopFlag* stop = nullptr) {
    RunHooks h;
    h.messages = messages();
    h.stop = stop;
    return h;
  }

 private:
  static void append(void* self, const char* part) { static_cast<Transcript*>(self)->text += part; }
};

}  // namespace ostrel
