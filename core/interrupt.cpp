/*
 * Wraps a StopFlag's address as a StopRequest's context pointer, so the flag must outlive the
 * request.
 */
#include "core/interrupt.h"

namespace ostrel {
namespace {

bool flag_is_set(void* flag) { return static_cast<const StopFlag*>(flag)->requested(); }

}  // namespace

StopRequest stop_on(const StopFlag* flag) {
  if (flag == nullptr) return {};
  return {flag_is_set, const_cast<StopFlag*>(flag)};
}

}  // namespace ostrel
