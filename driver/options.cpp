#include "driver/options.h"

#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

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
int clamp_to_int(double value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool whole_number_keyword(const keyword* kw) { return record_of(kw).int_field != nullptr; }

// "a whole number >= 0", "0 or 1", "a number > 0", "a finite number": what
// a refusal of a value that is not a number says the value must be.
std::string expected_value(const keyword* kw) {
  const bool whole = whole_number_keyword(kw);
  const std::string range = describe(record_of(kw).range, whole);
  if (whole) {
    const bool says_whole = range == "a whole number" || range.find(" or ") != std::string::npos;
    return says_whole ? range : "a whole number " + range;
  }
  return range == "finite" ? "a finite number" : "a number " + range;
}

// ASL separates assignments by blanks, so a value ends at the first one.
char* end_of_value(char* value) {
  char* end = value;
  while (*end != '\0' && std::isspace(static_cast<unsigned char>(*end)) == 0) ++end;
  return end;
}

// ASL takes "keyword value" as well as "keyword=value": a keyword given no
// value hands its handler nothing, or the assignment that follows it.
bool holds_no_value(const char* value, const char* end) {
  return end == value || std::memchr(value, '=', static_cast<std::size_t>(end - value)) != nullptr;
}

// The number that the whole text from `value` to `end` spells, read by ASL's
// conversion; false when the text is anything else.
bool read_number(const char* value, const char* end, double* number) {
  const std::string text(value, end);
  char* stop = nullptr;
  *number = strtod(text.c_str(), &stop);  // ASL's conversion
  return stop != text.c_str() && stop == text.c_str() + text.size();
}

// Written as a real (1e4, 100.0), as Pyomo writes a Python float, a whole
// number is still one.
bool is_whole(double v) { return std::isfinite(v) && v == std::trunc(v); }

// Each refusal says so, names the keyword, counts the refusal for ASL (which
// ends the process with status 1 once every option has been read) and
// consumes the value.
char* refuse_range(Option_Info* info, const keyword* kw, const char* value, char* end) {
  Printf("\n%s=%.*s is out of range: it must be %s\n", kw->name, static_cast<int>(end - value), value,
         describe(record_of(kw).range, whole_number_keyword(kw)).c_str());
  badopt_ASL(info);
  return end;
}

char* refuse_malformed(Option_Info* info, const keyword* kw, const char* value, char* end) {
  Printf("\n%s=%.*s is not %s: it must be %s\n", kw->name, static_cast<int>(end - value), value,
         whole_number_keyword(kw) ? "a whole number" : "a number", expected_value(kw).c_str());
  badopt_ASL(info);
  return end;
}

// The assignment that follows, if any, is left for ASL to read.
char* refuse_missing(Option_Info* info, const keyword* kw, char* value) {
  Printf("\n%s has no value: it must be %s\n", kw->name, expected_value(kw).c_str());
  badopt_ASL(info);
  return value;
}

// The checks both handlers make, in order; null when the value is accepted
// into *number, else what the handler returns.
char* refusal(Option_Info* info, const keyword* kw, char* value, double* number) {
  char* end = end_of_value(value);
  if (holds_no_value(value, end)) return refuse_missing(info, kw, value);
  if (!read_number(value, end, number) || (whole_number_keyword(kw) && !is_whole(*number))) {
    return refuse_malformed(info, kw, value, end);
  }
  if (!record_of(kw).range.admits(*number)) return refuse_range(info, kw, value, end);
  return nullptr;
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
  double number = 0.0;
  if (char* refused = refusal(info, kw, value, &number)) return refused;
  int& field = settings_of(info).*record_of(kw).int_field;
  field = clamp_to_int(number);
  Printf("\nDefault option %s=%d changed\n", kw->name, field);
  return end_of_value(value);
}

char* set_real_option(Option_Info* info, keyword* kw, char* value) {
  silence_echo(info);
  double number = 0.0;
  if (char* refused = refusal(info, kw, value, &number)) return refused;
  settings_of(info).*record_of(kw).real_field = number;
  Printf("\nDefault option %s=%.6f changed\n", kw->name, number);
  return end_of_value(value);
}

}  // namespace ostrel
