#include "driver/equalities.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/interrupt.h"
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

// The model's name of the variable or constraint itself.
std::string model_name(const PresolvedProblem& p, const RowRef& row) {
  ASL* asl = p.asl;
  if (row.origin == RowRef::Origin::variable) return var_name(row.index);
  return constraint_name(asl, p.ranges.constraint[static_cast<std::size_t>(row.index)]);
}

std::string name_of(const PresolvedProblem& p, const RowRef& row) {
  return (row.origin == RowRef::Origin::variable ? "variable " : "") + model_name(p, row);
}

const char* side_name(const RowRef& row) {
  const bool variable = row.origin == RowRef::Origin::variable;
  switch (row.side) {
    case RowRef::Side::lower: return variable ? "lower bound" : "lower side";
    case RowRef::Side::upper: return variable ? "upper bound" : "upper side";
    case RowRef::Side::equal: break;
  }
  return "equality";
}

std::string side_of(const PresolvedProblem& p, const RowRef& row) {
  const bool variable = row.origin == RowRef::Origin::variable;
  return (variable ? "" : "constraint ") + name_of(p, row) + " (its " + side_name(row) + ")";
}

void announce_implicit(const PresolvedProblem& p) {
  for (const RowRef& row : p.presolved.implicit) {
    const bool lower = row.side == RowRef::Side::lower;
    if (row.origin == RowRef::Origin::variable) {
      Printf("Variable %s is at its %s bound at every feasible point: it is taken as fixed there\n",
             model_name(p, row).c_str(), lower ? "lower" : "upper");
    } else {
      Printf("Constraint %s holds its %s side as an equality at every feasible point: it is taken as one\n",
             model_name(p, row).c_str(), lower ? "lower" : "upper");
    }
  }
}

void announce(const PresolvedProblem& p, const Reduction& red) {
  announce_implicit(p);
  Printf("%s\n", start_line(red).c_str());
  for (const RowRef& row : red.dependent) {
    Printf("Equality %s depends on the others and is left out\n", name_of(p, row).c_str());
  }
}

std::string contradictions(const PresolvedProblem& p, const Reduction& red) {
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

// At most this many sides are named; the count of the others follows.
constexpr std::size_t kNamedSides = 8;

std::string sides_taking_part(const PresolvedProblem& p) {
  const Buffer<RowRef>& sides = p.presolved.taking_part;
  std::string names;
  for (std::size_t k = 0; k < sides.size() && k < kNamedSides; ++k) {
    names += (k == 0 ? "" : ", ") + side_of(p, sides[k]);
  }
  if (sides.size() > kNamedSides) names += " and " + std::to_string(sides.size() - kNamedSides) + " more";
  return names;
}

std::string why_infeasible(const PresolvedProblem& p) {
  ASL* asl = p.asl;
  const Presolve& pre = p.presolved;
  if (pre.crossed >= 0) {
    char bounds[80];
    Snprintf(bounds, sizeof bounds, "%g above its upper bound %g", pre.model.lb[pre.crossed],
             pre.model.ub[pre.crossed]);
    return std::string("Variable ") + var_name(pre.crossed) + " has its lower bound " + bounds;
  }
  if (pre.taking_part.empty()) return contradictions(p, pre.reduction);
  char miss[32];
  Snprintf(miss, sizeof miss, "%g", pre.miss);
  return std::string("No point satisfies the bounds and the linear constraints") +
         (pre.with_equalities ? " together with the equalities" : "") +
         ": every point misses one of these by at least " + miss + " (rows scaled to unit norm): " +
         sides_taking_part(p);
}

// The scaled residual is the one the reduction works to; the one as written
// is what a user who checks the answer finds.
void report_residuals(const PresolvedProblem& p, const Reduction& red, const double* x) {
  Printf("Largest equality residual: %.3g scaled to unit norm, %.3g as written\n",
         equality_residual(red, x), written_equality_residual(p.presolved.model, red, x));
}

// The one point the equalities leave, evaluated once. A point whose
// evaluation fails, or gives no finite value, is no answer.
int solve_single_point(const PresolvedProblem& p, const Reduction& red, int iprint,
                       SolutionFile& solution) {
  const LinearModel& model = p.presolved.model;
  if (iprint >= 0) Printf("The equalities leave a single point: it is evaluated once\n");
  const Buffer<double> x = map_point(red.map, nullptr);
  double value = kNone;
  Summary failed;
  if (p.objective(model.n, 1, x.data(), &value) != 1) {
    failed.exit_code = ExitCode::abnormal;
    failed.stop = StopReason::evaluation_error;
  } else if (!(value < kNone)) {
    failed.exit_code = ExitCode::no_value;
  } else {
    if (iprint >= 0) {
      Printf("Its value: %.10g\n", value);
      report_residuals(p, red, x.data());
    }
    return report(solution, {&single_point_problem, nullptr, x.data()}, iprint);
  }
  return report_outcome(solution, failed, nullptr, iprint);
}

// Without rows and with a side of z's box open, the optimizer places free
// coordinates around a guess: z = 0, the least-norm point of the equalities,
// stands in for a missing one.
Buffer<double> guess_in_z(const PresolvedProblem& p, const Reduction& red) {
  Buffer<double> z = map_guess(red.map, p.guess);
  const ReducedProblem& q = red.problem;
  const bool open = std::any_of(q.zlb.begin(), q.zlb.end(), [](double v) { return !has_lower(v); }) ||
                    std::any_of(q.zub.begin(), q.zub.end(), [](double v) { return !has_upper(v); });
  if (z.empty() && q.m == 0 && open) z.assign(static_cast<std::size_t>(q.dim), 0.0);
  return z;
}

Summary optimize_in_z(const PresolvedProblem& p, const Reduction& red, const SolverOptions& settings) {
  const ReducedProblem& q = red.problem;
  const Constraints reduced{q.dim, q.zlb.data(), q.zub.data(), q.m, q.A.data(), q.b.data()};
  ReducedObjective in_z{&red, p.objective, {}, {}};
  const Buffer<double> z0 = guess_in_z(p, red);
  Summary summary = optimize(settings, reduced, {evaluate_in_z, &in_z}, z0.empty() ? nullptr : z0.data());
  if (!summary.best_point.empty()) {
    const Buffer<double> x = map_point(red.map, summary.best_point.data());
    summary.best_point.assign(x.begin(), x.end());
  }
  return summary;
}

}  // namespace

bool setup_must_stop(void* context) {
  auto* watch = static_cast<SetupWatch*>(context);
  if (interrupt_requested()) {
    watch->reason = StopReason::interrupted;
  } else if (watch->settings.maxtime > 0.0 && watch->elapsed() >= watch->settings.maxtime) {
    watch->reason = StopReason::time_limit;
  }
  return watch->reason != StopReason::none;
}

int end_during_setup(SolutionFile& solution, const SetupWatch& watch, const char* stage, int iprint) {
  if (iprint >= 0) {
    Printf("\n\nStopping due to %s %s\n\n",
           watch.reason == StopReason::interrupted ? "interrupt" : "time limit", stage);
  }
  Summary stopped;
  stopped.exit_code = ExitCode::no_value;
  stopped.stop = watch.reason;
  return report_outcome(solution, stopped, nullptr, iprint);
}

SolverOptions with_time_left(const SolverOptions& settings, const SetupWatch& watch) {
  SolverOptions left = settings;
  if (settings.maxtime > 0.0) left.maxtime = settings.maxtime - watch.elapsed();
  return left;
}

int solve_presolved(const PresolvedProblem& p, const SolverOptions& settings, SetupWatch& watch,
                    SolutionFile& solution) {
  const Presolve& pre = p.presolved;
  const Reduction& red = pre.reduction;
  if (pre.status == PresolveStatus::stopped) {
    return end_during_setup(solution, watch, pre.has_reduction ? kDuringReduction : kDuringPhaseOne,
                            settings.iprint);
  }
  if (settings.iprint >= 0 && pre.has_reduction) announce(p, red);
  if (pre.status == PresolveStatus::infeasible) {
    return end_as_infeasible(solution, why_infeasible(p), settings.iprint);
  }
  if (pre.status == PresolveStatus::single_point) {
    return solve_single_point(p, red, settings.iprint, solution);
  }
  // The optimizer forgets an interrupt asked for before it starts.
  if (setup_must_stop(&watch)) {
    return end_during_setup(solution, watch, pre.has_reduction ? kDuringReduction : kDuringPhaseOne,
                            settings.iprint);
  }
  const SolverOptions left = with_time_left(settings, watch);
  if (pre.status == PresolveStatus::unchanged) {
    const Summary summary = optimize(left, p.as_read, p.objective, p.guess);
    return report_outcome(solution, summary, summary.best_point.empty() ? nullptr : summary.best_point.data(),
                          settings.iprint);
  }
  const Summary summary = optimize_in_z(p, red, left);
  const double* x = summary.best_point.empty() ? nullptr : summary.best_point.data();
  if (x != nullptr && settings.iprint >= 0) report_residuals(p, red, x);
  return report_outcome(solution, summary, x, settings.iprint);
}

}  // namespace ostrel
