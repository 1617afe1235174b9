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

// Each keyword of ASL's table carries its own record of the keyword list.
keyword make_keyword(const OptionKeyword& option) {
  void* record = const_cast<OptionKeyword*>(&option);
  return {text(option.name), option.int_field != nullptr ? set_int_option : set_real_option,
          record, text(option.description)};
}

const OptionKeyword& record_of(const keyword* kw) {
  return *static_cast<const OptionKeyword*>(kw->info);
}

SolverOptions& settings_of(const Option_Info* info) {
  return *reinterpret_cast<SolverOptions*>(info->uinfo);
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

// Says so, counts the refusal for ASL, and consumes the value.
char* refuse(Option_Info* info, const keyword* kw, const char* value, char* end) {
  Printf("\n%s=%.*s is out of range: it must be %s\n", kw->name, static_cast<int>(end - value),
         value, describe(record_of(kw).range, record_of(kw).int_field != nullptr).c_str());
  badopt_ASL(info);
  return end;
}

}  // namespace

Option_Info* solver_info(SolverOptions& settings) {
  static std::array<keyword, option_count> table = make_keyword_table();
  static Option_Info info = make_solver_info(table.data());
  info.uinfo = reinterpret_cast<char*>(&settings);
  return &info;
}

char* set_int_option(Option_Info* info, keyword* kw, char* value) {
  silence_echo(info);
  char* end = value;
  const long parsed = std::strtol(value, &end, 10);
  if (end == value) return value;
  if (!record_of(kw).range.admits(static_cast<double>(parsed))) return refuse(info, kw, value, end);
  int& field = settings_of(info).*record_of(kw).int_field;
  field = clamp_to_int(parsed);
  Printf("\nDefault option %s=%d changed\n", kw->name, field);
  return end;
}

char* set_real_option(Option_Info* info, keyword* kw, char* value) {
  silence_echo(info);
  char* end = value;
  const double parsed = strtod(value, &end);  // ASL's conversion
  if (end == value) return value;
  if (!record_of(kw).range.admits(parsed)) return refuse(info, kw, value, end);
  settings_of(info).*record_of(kw).real_field = parsed;
  Printf("\nDefault option %s=%.6f changed\n", kw->name, parsed);
  return end;
}

}  // namespace ostrel
