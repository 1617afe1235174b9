#include "driver/outcome.h"

#include <cstdio>

#include "driver/solution_file.h"

namespace ostrel {

namespace {

// What the solution file and the last lines say.
struct Told {
  int code;
  ExitCode exit;
  const char* last_line;
  bool evaluation_error;
};

Told told(const Outcome& outcome) {
  if (outcome.result != nullptr) {
    return {outcome.result->code, outcome.result->exit, outcome.result->last_line, false};
  }
  const Summary& run = *outcome.summary;
  return {solve_result_for(run.exit_code, run.stop), run.exit_code, exit_message(run.exit_code),
          run.stop == StopReason::evaluation_error};
}

}  // namespace

int report(SolutionFile& solution, const Outcome& outcome, int iprint) {
  // AMPL's solve_result, Pyomo's termination condition and JuMP's status are
  // read from this code in the solution file.
  const Told t = told(outcome);
  if (!solution.write(outcome.x, t.code)) return kNoSolutionFile;
  if (iprint >= 0 && t.evaluation_error) {
    std::printf("\nWith evalerrors=1 a point at which the objective cannot be evaluated counts as infeasible, "
                "and the run goes on\n");
  }
  if (iprint >= 0) std::printf("\n%s\n", t.last_line);
  return exit_status(t.exit);
}

int report_outcome(SolutionFile& solution, const Summary& summary, const double* x, int iprint) {
  return report(solution, {nullptr, &summary, x}, iprint);
}

int end_as_infeasible(SolutionFile& solution, const std::string& why, int iprint) {
  std::printf("%s\n", why.c_str());
  return report(solution, {&infeasible_problem, nullptr, nullptr}, iprint);
}

}  // namespace ostrel
