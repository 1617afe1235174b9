#include "core/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace ostrel {

void Messages::say(const char* format, ...) const {
  if (write == nullptr) return;
  char small[256];
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof small) {
    va_end(again);
    write(context, small);
    return;
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  write(context, text.c_str());
}

}  // namespace ostrel
