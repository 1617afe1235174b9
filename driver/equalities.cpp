#include "driver/equalities.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/interrupt.h"
#include "driver/infeasible.h"
#include "driver/integers.h"
#include "driver/outcome.h"
#include "driver/solution_file.h"
#include "driver/solve_results.h"
#include "optimizer/optimize.h"
#include "reduction/mapping.h"
#include "reduction/report.h"

// ASL's headers come last: their lower-case macros clash with the standard ones.
#include "asl.h"

namespace ostrel {
namespace {

std::string name_of(const EqualityProblem& p, const RowRef& row) {
  ASL* asl = p.asl;
  if (row.origin == RowRef::Origin::variable) return std::string("variable ") + var_name(row.index);
  return constraint_name(asl, p.ranges.constraint[static_cast<std::size_t>(row.index)]);
}

void announce(const EqualityProblem& p, const Reduction& red) {
  Printf("%s\n", start_line(red).c_str());
  for (const RowRef& row : red.dependent) {
    Printf("Equality %s depends on the others and is left out\n", name_of(p, row).c_str());
  }
}

std::string contradictions(const EqualityProblem& p, const Reduction& red) {
  std::string why;
  for (const Conflict& conflict : red.conflicts) {
    char residual[32];
    Snprintf(residual, sizeof residual, "%g", conflict.residual);
    if (!why.empty()) why += "\n";
    why += "Constraint " + name_of(p, conflict.row) + " cannot hold with the equalities: it misses by " +
           residual + " (scaled to unit norm)";
  }
  return why;
}

// The scaled residual is the one the reduction works to; the one as written
// is what a user who checks the answer finds.
void report_residuals(const EqualityProblem& p, const Reduction& red, const double* x) {
  Printf("Largest equality residual: %.3g scaled to unit norm, %.3g as written\n",
         equality_residual(red, x), written_equality_residual(p.model, red, x));
}

// The one point the equalities leave, evaluated once. A point whose
// evaluation fails, or gives no finite value, is no answer.
int solve_single_point(const EqualityProblem& p, const Reduction& red, int iprint,
                       SolutionFile& solution) {
  if (iprint >= 0) Printf("The equalities leave a single point: it is evaluated once\n");
  const Buffer<double> x = map_point(red.map, nullptr);
  double value = kNone;
  Summary failed;
  if (p.objective(p.model.n, 1, x.data(), &value) != 1) {
    failed.exit_code = ExitCode::abnormal;
    failed.stop = StopReason::evaluation_error;
  } else if (!(value < kNone)) {
    failed.exit_code = ExitCode::no_value;
  } else {
    if (iprint >= 0) {
      Printf("Its value: %.10g\n", value);
      report_residuals(p, red, x.data());
    }
    if (!solution.write(x.data(), single_point_problem.code)) return kNoSolutionFile;
    if (iprint >= 0) Printf("\n%s\n", single_point_problem.last_line);
    return 0;
  }
  return report_outcome(solution, failed, nullptr, iprint);
}

// Without rows and with a side of z's box open, the optimizer places free
// coordinates around a guess: z = 0, the least-norm point of the equalities,
// stands in for a missing one.
Buffer<double> guess_in_z(const EqualityProblem& p, const Reduction& red) {
  Buffer<double> z = map_guess(red.map, p.guess);
  const ReducedProblem& q = red.problem;
  const bool open = std::any_of(q.zlb.begin(), q.zlb.end(), [](double v) { return !has_lower(v); }) ||
                    std::any_of(q.zub.begin(), q.zub.end(), [](double v) { return !has_upper(v); });
  if (z.empty() && q.m == 0 && open) z.assign(static_cast<std::size_t>(q.dim), 0.0);
  return z;
}

Summary optimize_in_z(const EqualityProblem& p, const Reduction& red, const SolverOptions& settings) {
  const ReducedProblem& q = red.problem;
  // No equality touches an integer variable: each is carried into z as it is.
  const Buffer<char> integer_z =
      p.integer != nullptr ? integers_in_z(red.map, p.integer) : Buffer<char>{};
  const Constraints reduced{q.dim,    q.zlb.data(), q.zub.data(), q.m, q.A.data(), q.b.data(),
                            integer_z.empty() ? nullptr : integer_z.data()};
  ReducedObjective in_z{&red, p.objective, {}, {}};
  const Buffer<double> z0 = guess_in_z(p, red);
  Summary summary = optimize(settings, reduced, {evaluate_in_z, &in_z}, z0.empty() ? nullptr : z0.data());
  if (!summary.best_point.empty()) {
    const Buffer<double> x = map_point(red.map, summary.best_point.data());
    summary.best_point.assign(x.begin(), x.end());
  }
  return summary;
}

// The set-up of a large reduction takes seconds: it honours an interrupt and
// the time limit as the optimizer's iterations do. The limit counts from the
// start of the set-up, and the optimizer gets what is left of it.
struct SetupWatch {
  const SolverOptions& settings;
  double start;
  StopReason reason = StopReason::none;

  double elapsed() const { return settings.monotonic() - start; }
};

bool setup_must_stop(void* context) {
  auto* watch = static_cast<SetupWatch*>(context);
  if (interrupt_requested()) {
    watch->reason = StopReason::interrupted;
  } else if (watch->settings.maxtime > 0.0 && watch->elapsed() >= watch->settings.maxtime) {
    watch->reason = StopReason::time_limit;
  }
  return watch->reason != StopReason::none;
}

// Nothing was evaluated: no point, as a run stopped before its first evaluation.
int end_during_setup(SolutionFile& solution, StopReason reason, int iprint) {
  if (iprint >= 0) {
    Printf("\n\nStopping due to %s during the reduction of the equalities\n\n",
           reason == StopReason::interrupted ? "interrupt" : "time limit");
  }
  Summary stopped;
  stopped.exit_code = ExitCode::no_value;
  stopped.stop = reason;
  return report_outcome(solution, stopped, nullptr, iprint);
}

SolverOptions with_time_left(const SolverOptions& settings, const SetupWatch& watch) {
  SolverOptions left = settings;
  if (settings.maxtime > 0.0) left.maxtime = settings.maxtime - watch.elapsed();
  return left;
}

}  // namespace

int solve_with_equalities(const EqualityProblem& p, const SolverOptions& settings,
                          SolutionFile& solution) {
  // Without a limit the clock is never read, as in the optimizer.
  SetupWatch watch{settings, settings.maxtime > 0.0 ? settings.monotonic() : 0.0};
  const Reduction red = reduce(p.model, {setup_must_stop, &watch});
  if (red.status == ReductionStatus::stopped) {
    return end_during_setup(solution, watch.reason, settings.iprint);
  }
  if (settings.iprint >= 0) announce(p, red);
  if (red.status == ReductionStatus::infeasible) {
    return end_as_infeasible(solution, contradictions(p, red), settings.iprint);
  }
  if (red.status == ReductionStatus::single_point) {
    return solve_single_point(p, red, settings.iprint, solution);
  }
  // The optimizer forgets an interrupt asked for before it starts.
  if (setup_must_stop(&watch)) return end_during_setup(solution, watch.reason, settings.iprint);
  const Summary summary = optimize_in_z(p, red, with_time_left(settings, watch));
  const double* x = summary.best_point.empty() ? nullptr : summary.best_point.data();
  if (x != nullptr && settings.iprint >= 0) report_residuals(p, red, x);
  return report_outcome(solution, summary, x, settings.iprint);
}

}  // namespace ostrel
