#include "driver/docs.h"

#include <cstdio>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "driver/options.h"
#include "driver/solve_results.h"

namespace ostrel {
namespace {

// 1e+20 and 1e-05 as a modeller writes them: 1e20 and 1e-5.
std::string compact_number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  std::string out = text;
  const std::size_t e = out.find('e');
  if (e == std::string::npos) return out;
  std::size_t digits = e + 1;
  std::string sign;
  if (out[digits] == '-') sign = "-";
  if (out[digits] == '-' || out[digits] == '+') ++digits;
  while (digits + 1 < out.size() && out[digits] == '0') ++digits;
  return out.substr(0, e + 1) + sign + out.substr(digits);
}

std::string default_of(const OptionKeyword& option) {
  const SolverOptions defaults{};
  if (option.int_field != nullptr) return std::to_string(defaults.*option.int_field);
  return compact_number(defaults.*option.real_field);
}

// AMPL's names for the ranges of solve codes, 0-99, 100-199, ... 500-599.
const char* ampl_solve_result(int code) {
  static const char* const names[] = {"solved",    "solved?", "infeasible",
                                      "unbounded", "limit",   "failure"};
  return names[code / 100];
}

std::string row(std::initializer_list<std::string> cells) {
  std::string out = "|";
  for (const std::string& cell : cells) out += " " + cell + " |";
  return out + "\n";
}

std::string begin_marker(const std::string& name) { return "<!-- generated: " + name + " -->\n"; }
std::string end_marker(const std::string& name) { return "<!-- end generated: " + name + " -->"; }

std::string refresh_section(const std::string& text, const std::string& name,
                            const std::string& content) {
  const std::string begin = begin_marker(name);
  const std::size_t from = text.find(begin);
  const std::size_t to = from == std::string::npos ? from : text.find(end_marker(name), from);
  if (to == std::string::npos) {
    throw std::runtime_error("the README lacks the markers of the generated section " + name);
  }
  return text.substr(0, from + begin.size()) + content + text.substr(to);
}

}  // namespace

std::string options_table() {
  std::string out = row({"option", "default", "valid values", "what it does"}) +
                    row({"---", "---", "---", "---"});
  for (const OptionKeyword& option : option_keywords) {
    out += row({"`" + std::string(option.name) + "`", default_of(option),
                describe(option.range, option.int_field != nullptr), option.effect});
  }
  return out;
}

std::string solve_results_table() {
  std::string out = row({"exit status", "last line", "the run ended because", "`solve_result_num`",
                         "AMPL's `solve_result`"}) +
                    row({"---", "---", "---", "---", "---"});
  for (const SolveResult& result : solve_results) {
    const char* last_line = result.last_line != nullptr ? result.last_line : exit_message(result.exit);
    out += row({std::to_string(exit_status(result.exit)), "\"" + std::string(last_line) + "\"", result.why,
                std::to_string(result.code), ampl_solve_result(result.code)});
  }
  return out;
}

std::string keyword_count() {
  return "Ostrel has " + std::to_string(option_count) +
         " option keywords, each set by a `keyword=value` assignment; `-=` lists them with their short "
         "descriptions.\n";
}

std::string refresh_generated_sections(const std::string& readme) {
  std::string text = refresh_section(readme, "options", options_table());
  text = refresh_section(text, "keyword count", keyword_count());
  return refresh_section(text, "solve codes", solve_results_table());
}

}  // namespace ostrel
