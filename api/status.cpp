/*
 * Translates the optimizer's exit code and stop reason into the public status, success flag and
 * message. Endings that the path or the exit code settles alone are tested first, in an order that
 * matters; the rest are looked up as a pair in a constant table. The messages are string literals,
 * so a StatusOf can be copied and kept freely.
 */
#include "api/status.h"

namespace ostrel {
namespace {

struct RunEnding {
  ExitCode exit;
  StopReason stop;
  StatusOf outcome;
};

// The pairs are all different, so the order of the rows does not matter. Running into a limit
// counts as success; being stopped by the caller does not.
constexpr RunEnding kEndings[] = {
    {ExitCode::normal, StopReason::velocity,
     {Status::converged, true, "The swarm's velocities and the poll step fell below tol"}},
    {ExitCode::normal, StopReason::single_particle,
     {Status::converged, true, "One particle was left and the poll step fell below tol"}},
    {ExitCode::normal, StopReason::grid,
     {Status::converged, true,
      "The velocities and the poll step fell below tol, the poll at one unit on the integer grid"}},
    {ExitCode::normal, StopReason::evaluations,
     {Status::evaluation_limit, true, "The evaluation limit maxf was reached"}},
    {ExitCode::normal, StopReason::iterations,
     {Status::iteration_limit, true, "The iteration limit maxit was reached"}},
    {ExitCode::normal, StopReason::time_limit,
     {Status::time_limit, true, "The time limit maxtime was reached"}},
    {ExitCode::normal, StopReason::output_fn,
     {Status::stopped, false, "The progress callback asked to stop"}},
    {ExitCode::normal, StopReason::interrupted, {Status::stopped, false, "The run was asked to stop"}},
    {ExitCode::abnormal, StopReason::evaluation_error,
     {Status::evaluation_error, false, "The objective could not be evaluated at a point"}},
};

constexpr StatusOf kNoValue = {Status::no_value, false,
                               "No point with a finite value below 1e20 was found"};
constexpr StatusOf kNoPopulation = {
    Status::no_population, false,
    "The first swarm could not be drawn: the linear rows leave no interior, or a variable "
    "without two bounds has no x0"};
constexpr StatusOf kNoIntegerPoint = {
    Status::no_integer_point, false,
    "No point on the integer grid satisfying the bounds and linear rows was found"};
constexpr StatusOf kRefused = {Status::invalid_input, false,
                               "The optimizer refused the problem or its settings"};

}  // namespace

// Infeasibility is decided from the path alone, before the summary is looked at.
StatusOf status_of(ModelPath path, const Summary& summary) {
  if (path == ModelPath::infeasible) {
    return {Status::infeasible, false, "No point satisfies the linear constraints"};
  }
  const bool asked_to_stop =
      summary.stop == StopReason::interrupted || summary.stop == StopReason::output_fn;
  // This has to precede the plain no_value test, or a run the caller stopped early would be
  // reported as one that found no finite value.
  if (summary.exit_code == ExitCode::no_value && asked_to_stop) {
    return {Status::stopped, false, "The run was asked to stop before it found a point with a value"};
  }
  if (summary.exit_code == ExitCode::no_value) return kNoValue;
  if (summary.exit_code == ExitCode::no_population) return kNoPopulation;
  if (summary.exit_code == ExitCode::no_integer_point) return kNoIntegerPoint;
  // Tested before the table, where the stop reason would otherwise choose the message although no
  // swarm had to come to rest.
  if (path == ModelPath::single_point && summary.exit_code == ExitCode::normal) {
    return {Status::converged, true,
            "The linear equalities leave a single point: it was evaluated once"};
  }
  for (const RunEnding& ending : kEndings) {
    if (ending.exit == summary.exit_code && ending.stop == summary.stop) return ending.outcome;
  }
  // A pair without a row in the table ends up here as invalid_input, so a new stop reason needs a
  // row of its own.
  return kRefused;
}

}  // namespace ostrel
