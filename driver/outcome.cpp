#include "driver/outcome.h"

#include <cstdio>

#include "driver/solution_file.h"

namespace ostrel {

int report(SolutionFile& solution, const Outcome& outcome, int iprint) {
  // AMPL's solve_result, Pyomo's termination condition and JuMP's status are
  // read from this code in the solution file.
  const Summary* run = outcome.summary;
  const int code = outcome.result != nullptr ? outcome.result->code : solve_result_for(run->exit_code, run->stop);
  if (!solution.write(outcome.x, code)) return kNoSolutionFile;
  if (iprint >= 0 && run != nullptr && run->stop == StopReason::evaluation_error) {
    std::printf("\nWith evalerrors=1 a point at which the objective cannot be evaluated counts as infeasible, "
                "and the run goes on\n");
  }
  const ExitCode exit = outcome.result != nullptr ? outcome.result->exit : run->exit_code;
  const char* last_line = outcome.result != nullptr ? outcome.result->last_line : exit_message(exit);
  if (iprint >= 0) std::printf("\n%s\n", last_line);
  return static_cast<int>(exit);
}

int report_outcome(SolutionFile& solution, const Summary& summary, const double* x, int iprint) {
  return report(solution, {nullptr, &summary, x}, iprint);
}

int end_as_infeasible(SolutionFile& solution, const std::string& why, int iprint) {
  std::printf("%s\n", why.c_str());
  return report(solution, {&infeasible_problem, nullptr, nullptr}, iprint);
}

}  // namespace ostrel
