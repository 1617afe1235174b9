#include "core/messages.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace ostrel {

// Most texts fit the small buffer; a longer one is formatted again at its
// length. (The analyzer's va_list check does not see va_start on x86-64,
// where va_list is an array: the suppressions below are for that alone.)
void Messages::say(const char* format, ...) const {
  if (write == nullptr) return;
  char small[256];
  std::va_list args;
  va_start(args, format);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  const int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) < sizeof small) {
    write(context, small);
    return;
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  va_start(args, format);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  write(context, text.c_str());
}

}  // namespace ostrel
