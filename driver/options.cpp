#include "driver/options.h"

#include <array>
#include <climits>
#include <cstdlib>

// ASL's headers come last: their lower-case macros clash with the standard ones.
#include "asl.h"
#include "getstub.h"

namespace ostrel {
namespace {

// ASL's records predate const; it never writes through these texts.
char* text(const char* s) { return const_cast<char*>(s); }

keyword make_keyword(const OptionKeyword& option) {
  if (option.int_field != nullptr) {
    return {text(option.name), set_int_option, &(options.*option.int_field),
            text(option.description)};
  }
  return {text(option.name), set_real_option, &(options.*option.real_field),
          text(option.description)};
}

std::array<keyword, option_count> make_keyword_table() {
  std::array<keyword, option_count> table{};
  for (std::size_t i = 0; i < option_count; ++i) table[i] = make_keyword(option_keywords[i]);
  return table;
}

Option_Info make_solver_info(keyword* table) {
  Option_Info info{};
  info.sname = text("ostrel");
  info.bsname = text("Ostrel");
  info.opname = text("ostrel_options");
  info.keywds = table;
  info.n_keywds = static_cast<int>(option_count);
  info.flags = ASL_OI_want_funcadd;
  info.version = text("Ostrel v1.4");
  return info;
}

// The handler prints its own announcement, so ASL must not echo the assignment.
void silence_echo(Option_Info* info) { info->option_echo &= ~ASL_OI_echo; }

// A value beyond the range of int is stored as the nearest int, and the
// announcement shows what was stored: truncating it would silently turn a
// huge iteration limit into a negative one.
int clamp_to_int(long value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

Option_Info* solver_info() {
  static std::array<keyword, option_count> table = make_keyword_table();
  static Option_Info info = make_solver_info(table.data());
  return &info;
}

char* set_int_option(Option_Info* info, keyword* kw, char* value) {
  silence_echo(info);
  char* end = value;
  const long parsed = std::strtol(value, &end, 10);
  if (end == value) return value;
  int* field = static_cast<int*>(kw->info);
  *field = clamp_to_int(parsed);
  Printf("\nDefault option %s=%d changed\n", kw->name, *field);
  return end;
}

char* set_real_option(Option_Info* info, keyword* kw, char* value) {
  silence_echo(info);
  char* end = value;
  const double parsed = strtod(value, &end);  // ASL's conversion
  if (end == value) return value;
  *static_cast<double*>(kw->info) = parsed;
  Printf("\nDefault option %s=%.6f changed\n", kw->name, parsed);
  return end;
}

}  // namespace ostrel
