#include "driver/outcome.h"

#include "driver/linear_rows.h"
#include "driver/objective.h"

#include "driver/solution_file.h"
#include "driver/solve_results.h"

// ASL's headers come last: their lower-case macros clash with the standard ones.
#include "asl.h"

namespace ostrel {

namespace {

// The point of a run that keeps nonlinear constraints is checked against
// them as written: a point that misses one beyond feastol is no solution.
bool misses_kept_constraints(const SolutionFile& solution, const double* x, int iprint) {
  const ObjectiveBridge* kept = solution.kept_constraints();
  if (kept == nullptr || x == nullptr) return false;
  const Violation v = violation_at(*kept, x);
  if (!v.evaluated) {
    if (iprint >= 0) Printf("\nThe nonlinear constraints cannot be evaluated at the point found\n");
    return true;
  }
  if (iprint >= 0) {
    Printf("\nLargest nonlinear constraint violation: %.3g (scaled by max(1, |side|))", v.largest);
    if (v.row >= 0 && v.largest > 0.0) Printf(", constraint %s", constraint_name(kept->asl, v.row).c_str());
    Printf("\n");
  }
  return !(v.largest <= kept->feastol);
}

}  // namespace

int report_outcome(SolutionFile& solution, const Summary& summary, const double* x, int iprint) {
  // AMPL's solve_result, Pyomo's termination condition and JuMP's status are
  // read from this code in the solution file.
  const bool violated = misses_kept_constraints(solution, x, iprint);
  const int code = honest_code(solve_result_for(summary.exit_code, summary.stop), violated);
  const bool reported_violated = code == nonlinear_violated.code;
  if (!solution.write(x, code, reported_violated ? nonlinear_violated.last_line : nullptr)) {
    return kNoSolutionFile;
  }
  if (iprint >= 0 && summary.stop == StopReason::evaluation_error) {
    Printf("\nWith evalerrors=1 a point at which the objective cannot be evaluated counts as infeasible, "
           "and the run goes on\n");
  }
  const char* last_line = reported_violated ? nonlinear_violated.last_line : exit_message(summary.exit_code);
  if (iprint >= 0) Printf("\n%s\n", last_line);
  return static_cast<int>(summary.exit_code);
}

}  // namespace ostrel
