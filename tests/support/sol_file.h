#pragma once
// Reads an AMPL solution file as ASL writes it, in the text or the binary form.
#include <optional>
#include <string>
#include <vector>

namespace ostrel::testing {

struct SolFile {
  std::string message;  // the solver's message, its lines joined by '\n'
  int constraints = 0;
  int variables = 0;
  std::vector<double> primal;  // empty when no point was written
  // From the "objno" line after the values: the objective number and the
  // solve code (solve_result_num); absent when the solver set no solve code.
  std::optional<int> objno;
  std::optional<int> result_num;
};

// Empty when the file is missing or not in the expected form.
std::optional<SolFile> read_sol(const std::string& path);

}  // namespace ostrel::testing
