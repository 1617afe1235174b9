#pragma once
// The option keywords through which an AMPL user changes the settings. Every
// setting is declared once, in the library's table (core/settings.h); ASL's
// keyword table, the `-=` listing and the README's table of options all come
// from that list.
// This header stays free of ASL's headers: ASL's types appear only as
// incomplete declarations.
#include <cstddef>
#include <iterator>
#include <limits>
#include <string>

#include "core/settings.h"

struct keyword;
struct Option_Info;

namespace ostrel {

// The console solver's keywords are the library's settings, by the same
// names and ranges.
using OptionKeyword = Setting;
inline constexpr const Setting (&option_keywords)[setting_count] = setting_table;

inline constexpr std::size_t option_count = std::size(option_keywords);

constexpr bool name_precedes(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

constexpr bool keywords_ascending() {
  for (std::size_t i = 1; i < option_count; ++i) {
    if (!name_precedes(option_keywords[i - 1].name, option_keywords[i].name)) return false;
  }
  return true;
}
static_assert(keywords_ascending(), "ASL's keyword lookup needs the names in ascending order");

// ASL's description of the solver, given to getstops and write_sol; the
// keywords it reads are stored into `settings`.
Option_Info* solver_info(SolverOptions& settings);

// Keyword handlers in ASL's form: read the value, which ends at the first
// blank, store it in the keyword's field of the settings that solver_info was
// given (ASL hands them back as the description's user information), announce
// it, and return the position after it. A value is refused with a message
// that names the keyword when it is missing (ASL then reads the assignment
// that follows, if any, as the next one), when it is not wholly a number
// (trailing characters, or for a whole-number keyword a fraction; 1e4 is a
// whole number), or when it lies outside the keyword's range (NaN included).
// Nothing is stored then, and ASL ends the process with status 1 once every
// option has been read. A whole number beyond the range of int is stored as
// the nearest int.
char* set_int_option(Option_Info* info, keyword* kw, char* value);
char* set_real_option(Option_Info* info, keyword* kw, char* value);

}  // namespace ostrel
