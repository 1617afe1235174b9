#pragma once
// The option keywords through which an AMPL user changes `options`. Every
// setting is declared once, in `option_keywords`; ASL's keyword table, the
// `-=` listing and any generated documentation all come from that list.
// This header stays free of ASL's headers: ASL's types appear only as
// incomplete declarations.
#include <cstddef>
#include <iterator>

#include "core/records.h"

struct keyword;
struct Option_Info;

namespace ostrel {

// One keyword: the setting it changes (an int or a double field of
// SolverOptions, the other pointer is null) and the text that `-=` shows.
struct OptionKeyword {
  const char* name;
  int SolverOptions::*int_field;
  double SolverOptions::*real_field;
  const char* description;
};

constexpr OptionKeyword int_keyword(const char* name, int SolverOptions::*field,
                                    const char* description) {
  return {name, field, nullptr, description};
}

constexpr OptionKeyword real_keyword(const char* name, double SolverOptions::*field,
                                     const char* description) {
  return {name, nullptr, field, description};
}

// ASL finds a keyword by binary search, so the entries stand in ascending order.
inline constexpr OptionKeyword option_keywords[] = {
    real_keyword("cognitial", &SolverOptions::cognitial, "Cognitial parameter"),
    real_keyword("ddelta", &SolverOptions::ddelta, "Deacresing delta factor (<1)"),
    real_keyword("delta", &SolverOptions::delta, "Initial delta"),
    real_keyword("fweight", &SolverOptions::fweight, "Final weight (inercial parameter)"),
    real_keyword("idelta", &SolverOptions::idelta, "Increase delta factor (>1)"),
    int_keyword("iprint", &SolverOptions::iprint,
                "Print for every iprint iterations (<0 no print, =0 print final; >0 print)"),
    real_keyword("iweight", &SolverOptions::iweight, "Initial weight (inercial parameter)"),
    int_keyword("maxf", &SolverOptions::maxf,
                "Maximum number of function evaluations times problem dimension"),
    int_keyword("maxit", &SolverOptions::maxit,
                "Maximum number of iterations times problem dimension"),
    int_keyword("size", &SolverOptions::size, "Swarm size"),
    real_keyword("social", &SolverOptions::social, "Social parameter"),
    real_keyword("tol", &SolverOptions::tol, "Stopping tolerance parameter"),
    int_keyword("vectorized", &SolverOptions::vectorized,
                "Vectorized call to the objective function"),
};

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

// ASL's description of the solver, given to getstops and write_sol.
Option_Info* solver_info();

// Keyword handlers in ASL's form: parse the number at the start of `value`,
// store it in the keyword's field of `options`, announce it, and return the
// position after it. A value that does not start with a number leaves the
// field alone and returns `value` itself, which ASL then reports as a bad
// keyword.
char* set_int_option(Option_Info* info, keyword* kw, char* value);
char* set_real_option(Option_Info* info, keyword* kw, char* value);

}  // namespace ostrel
