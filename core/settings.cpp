/*
 * Looks settings up by name, reads them and words the refusal of one that is out of range.
 * check_settings walks the table in order, gets each value through setting_value and stops at the
 * first that its range does not admit. The text joins the name, the value and what describe says
 * of the range, with both numbers written by number_text.
 */
#include "core/settings.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace ostrel {
namespace {

// As %g writes it, but a whole number of up to 15 digits in full.
std::string number_text(double v) {
  std::ostringstream text;
  // The magnitude test guards the cast: NaN and infinities fail it and go to the stream.
  // 2147483646 prints in full, where %g would give 2.14748e+09.
  if (std::fabs(v) < 1e15 && v == std::trunc(v)) {
    text << static_cast<long long>(v);
  } else {
    text << v;
  }
  return text.str();
}

}  // namespace

std::string describe(const ValidRange& range, bool whole_numbers) {
  const bool low = range.lo > -kInfinity, high = range.hi < kInfinity;
  // from_to(0, 1) reads "0 or 1"; from_to(-1, 1) is two apart and reads ">= -1 and <= 1".
  if (whole_numbers && low && high && range.hi == range.lo + 1 && !range.lo_strict &&
      !range.hi_strict) {
    return number_text(range.lo) + " or " + number_text(range.hi);
  }
  std::string lower = (range.lo_strict ? "> " : ">= ") + number_text(range.lo);
  std::string upper = (range.hi_strict ? "< " : "<= ") + number_text(range.hi);
  if (low && high) return lower + " and " + upper;
  if (low) return lower;
  if (high) return upper;
  return whole_numbers ? "a whole number" : "finite";
}

const Setting* find_setting(const char* name) {
  for (const Setting& setting : setting_table) {
    if (std::strcmp(setting.name, name) == 0) return &setting;
  }
  return nullptr;
}

double setting_value(const SolverOptions& settings, const Setting& setting) {
  // real_field is read without a test of its own, so an entry must set one of the two pointers.
  return setting.int_field != nullptr ? static_cast<double>(settings.*setting.int_field)
                                      : settings.*setting.real_field;
}

std::string check_settings(const SolverOptions& settings) {
  for (const Setting& setting : setting_table) {
    const double value = setting_value(settings, setting);
    if (setting.range.admits(value)) continue;
    return std::string(setting.name) + "=" + number_text(value) + " is out of range: it must be " +
           describe(setting.range, setting.int_field != nullptr);
  }
  return {};
}

}  // namespace ostrel
