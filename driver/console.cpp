#include "driver/console.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace ostrel {
namespace {

void print_message(void*, const char* text) { std::fputs(text, stdout); }

[[noreturn]] void abort_with(const char* why) {
  std::printf("%s\nAborting\n", why);
  std::fflush(stdout);
  std::exit(1);
}

}  // namespace

RunHooks console_hooks(const StopFlag* stop) {
  RunHooks hooks;
  hooks.messages = {print_message, nullptr};
  hooks.stop = stop;
  return hooks;
}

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
