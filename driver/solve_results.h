#pragma once
// What a run's outcome tells AMPL. Before the solution file is written the
// front end sets ASL's solve code from this one table, so that AMPL's
// `solve_result`, Pyomo's termination condition and JuMP's status say what
// happened. The codes follow AMPL's ranges: 0-99 solved, 200-299 infeasible,
// 400-499 stopped by a limit with a feasible point, 500-599 failure. The README's table of exit
// statuses and solve codes is generated from it.
#include "core/records.h"

namespace ostrel {

struct SolveResult {
  ExitCode exit;
  StopReason stop;  // why the run stopped; none for a failure before iterating
  int code;         // solve_result_num
  const char* why;  // for the README, in a user's words
  // The last line of an outcome that the front end decides before the
  // optimizer runs; null for the optimizer's own, which end with its exit
  // message. solve_result_for never gives the code of the former.
  const char* last_line = nullptr;
};

// No point can satisfy the bounds and linear constraints, as the presolve
// finds before the optimizer runs. Exit status 0, so that a client such as Pyomo reads the
// code and reports the problem infeasible instead of raising an error.
inline constexpr SolveResult infeasible_problem = {
    ExitCode::normal, StopReason::none, 200,
    "the bounds and linear constraints admit no point: a lower bound above its upper bound, a "
    "constraint without coefficients whose sides exclude 0, equalities that contradict each "
    "other, or sides that a phase-one linear program proves cannot hold together (the message "
    "names the variable, or the constraints and bounds that take part); no point is written",
    "Infeasible problem"};

// With nonlinear=1, no point that the run found satisfies the nonlinear
// constraints within feastol: the point of least violation is written, and
// exit status 0 lets a client read the code as infeasible.
inline constexpr SolveResult nonlinear_violated = {
    ExitCode::normal, StopReason::none, 210,
    "with `nonlinear=1`, no point found satisfies the nonlinear constraints within `feastol`: "
    "the point of least violation is written and the report gives the largest violation",
    "no point found that satisfies the nonlinear constraints within feastol"};

// A code that hands back a point as a solution, or as the best one found
// before a limit, becomes nonlinear_violated's when that point misses a kept
// nonlinear constraint beyond feastol; failures keep theirs.
constexpr int honest_code(int code, bool violated) {
  return violated && code < 500 ? nonlinear_violated.code : code;
}

// The linear equalities, stated or implicit in the rows, leave one point,
// which the front end evaluates instead of running the optimizer.
inline constexpr SolveResult single_point_problem = {
    ExitCode::normal, StopReason::none, 0,
    "the linear equalities, stated or implicit in rows and bounds that leave no slack (an "
    "equality touching the box in a corner), leave a single point: it was evaluated once and is "
    "written",
    "Normal exit"};

inline constexpr SolveResult solve_results[] = {
    {ExitCode::normal, StopReason::velocity, 0,
     "converged: the swarm's velocities and the poll step fell below `tol`"},
    {ExitCode::normal, StopReason::single_particle, 0,
     "converged: one particle was left and the poll step fell below `tol`"},
    {ExitCode::normal, StopReason::grid, 0,
     "converged on the integer grid (`integer=1`): the velocities and the poll step fell below "
     "`tol`, the poll's step in integer variables resting at one unit"},
    single_point_problem,
    infeasible_problem,
    {ExitCode::no_integer_point, StopReason::none, 201,
     "`integer=1` and no point on the integer grid that satisfies the bounds and linear rows "
     "was found within the budget (rounding and its repair failed wherever tried); no point is "
     "written"},
    nonlinear_violated,
    {ExitCode::normal, StopReason::iterations, 400, "the iteration limit `maxit` was reached"},
    {ExitCode::normal, StopReason::evaluations, 401, "the evaluation limit `maxf` was reached"},
    {ExitCode::normal, StopReason::output_fn, 402,
     "the progress callback asked to stop (only when the optimizer is used as a library)"},
    {ExitCode::normal, StopReason::interrupted, 402, "interrupted by Ctrl-C (SIGINT), SIGTERM or SIGHUP"},
    {ExitCode::normal, StopReason::time_limit, 403, "the time limit `maxtime` was reached"},
    {ExitCode::abnormal, StopReason::none, 500,
     "the optimizer rejected its settings or the problem (no variables, or `size` below 1); no "
     "point is written"},
    {ExitCode::abnormal, StopReason::evaluation_error, 502,
     "the objective could not be evaluated at a point (ASL's message, such as \"can't evaluate "
     "log(...)\", or \"Floating point error.\", says why) and `evalerrors` is 0; the best point "
     "found before it is written"},
    {ExitCode::no_value, StopReason::none, 503,
     "no point with a finite value was found: the objective was NaN, infinite or at least 1e20 "
     "wherever it was evaluated, or the run stopped before its first evaluation; no point is "
     "written"},
    {ExitCode::no_population, StopReason::none, 501,
     "the first swarm could not be drawn: the polytope of the linear rows is too thin for its "
     "inscribed ellipsoid although the phase one neither proved it empty nor found its "
     "implicit equalities, or, without linear rows, a variable lacks a bound and the model "
     "gives no initial guess; no point is written"},
};

constexpr bool codes_within_ampls_ranges() {
  for (const SolveResult& result : solve_results) {
    if (result.code < 0 || result.code > 599) return false;
  }
  return true;
}
static_assert(codes_within_ampls_ranges(), "AMPL's solve codes run from 0 to 599");

// The solve code of a run that ended with `exit` after stopping for `stop`.
// An outcome the table does not know, such as a normal exit without a reason,
// counts as a failure: 500.
int solve_result_for(ExitCode exit, StopReason stop);

// The process's exit status after a run that ended with `exit`: its code,
// except that a run without an integer point exits with 0, as an infeasible
// problem does, so that a client reads the solve code instead of raising an
// error.
constexpr int exit_status(ExitCode exit) {
  return exit == ExitCode::no_integer_point ? 0 : static_cast<int>(exit);
}

}  // namespace ostrel
