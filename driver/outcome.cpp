#include "driver/outcome.h"

#include "driver/solution_file.h"
#include "driver/solve_results.h"

// ASL's headers come last: their lower-case macros clash with the standard ones.
#include "asl.h"

namespace ostrel {

int report_outcome(SolutionFile& solution, const Summary& summary, const double* x, int iprint) {
  // AMPL's solve_result, Pyomo's termination condition and JuMP's status are
  // read from this code in the solution file.
  if (!solution.write(x, solve_result_for(summary.exit_code, summary.stop))) return kNoSolutionFile;
  if (iprint >= 0 && summary.stop == StopReason::evaluation_error) {
    Printf("\nWith evalerrors=1 a point at which the objective cannot be evaluated counts as infeasible, "
           "and the run goes on\n");
  }
  if (iprint >= 0) Printf("\n%s\n", exit_message(summary.exit_code));
  // As for an infeasible problem, a client reads the code, not the status.
  if (summary.exit_code == ExitCode::no_integer_point) return 0;
  return static_cast<int>(summary.exit_code);
}

}  // namespace ostrel
