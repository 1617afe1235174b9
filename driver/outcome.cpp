#include "driver/outcome.h"

#include <cstdio>

#include "driver/linear_rows.h"
#include "driver/objective.h"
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

// The point of a run that keeps nonlinear constraints is checked against
// them as written: a point that misses one beyond feastol is no solution.
bool misses_kept_constraints(const SolutionFile& solution, const double* x, int iprint) {
  const ObjectiveBridge* kept = solution.kept_constraints();
  if (kept == nullptr || x == nullptr) return false;
  const Violation v = violation_at(*kept, x);
  if (!v.evaluated) {
    if (iprint >= 0) std::printf("\nThe nonlinear constraints cannot be evaluated at the point found\n");
    return true;
  }
  if (iprint >= 0) {
    std::printf("\nLargest nonlinear constraint violation: %.3g (scaled by max(1, |side|))", v.largest);
    if (v.row >= 0 && v.largest > 0.0) {
      std::printf(", constraint %s", constraint_name(kept->asl, v.row).c_str());
    }
    std::printf("\n");
  }
  return !(v.largest <= kept->feastol);
}

// A point that misses a kept constraint is told as one: the code, the
// message and the last line of nonlinear_violated, unless the run failed.
Told honest(Told t, bool violated) {
  if (honest_code(t.code, violated) != nonlinear_violated.code) return t;
  return {nonlinear_violated.code, nonlinear_violated.exit, nonlinear_violated.last_line, t.evaluation_error};
}

}  // namespace

int report(SolutionFile& solution, const Outcome& outcome, int iprint) {
  // AMPL's solve_result, Pyomo's termination condition and JuMP's status are
  // read from this code in the solution file.
  const bool violated = misses_kept_constraints(solution, outcome.x, iprint);
  const Told t = honest(told(outcome), violated);
  const bool told_violated = t.code == nonlinear_violated.code;
  if (!solution.write(outcome.x, t.code, told_violated ? t.last_line : nullptr)) return kNoSolutionFile;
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
