#pragma once
// The README's generated sections, so that the user guide never drifts from
// the code: the table of options and the count of keywords come from
// `option_keywords`, the table of exit statuses and solve codes from
// `solve_results`. In the README each
// section stands between the lines
//   <!-- generated: NAME -->
//   <!-- end generated: NAME -->
// and `make docs` rewrites what lies between them.
#include <string>

namespace ostrel {

std::string options_table();
std::string solve_results_table();
// The paragraph that gives the number of keywords `-=` lists.
std::string keyword_count();

// `readme` with every generated section refreshed. Throws std::runtime_error
// when a section's markers are missing or out of order.
std::string refresh_generated_sections(const std::string& readme);

}  // namespace ostrel
