#include "solve/linear_model.h"

#include <algorithm>
#include <cstdio>

#include "presolve/presolve.h"
#include "reduction/mapping.h"
#include "reduction/report.h"
#include "solve/integers.h"

namespace ostrel {
namespace {

std::size_t cell(int row, int column, int m) {
  return static_cast<std::size_t>(column) * m + static_cast<std::size_t>(row);
}

bool has_coefficients(const LinearModel& model, int i) {
  for (int j = 0; j < model.n; ++j) {
    if (model.A[cell(i, j, model.m)] != 0.0) return true;
  }
  return false;
}

// A row without coefficients holds everywhere or nowhere: 0 against its sides.
std::string zero_row_contradictions(const LinearModel& model, const RowNames& names) {
  std::string why;
  for (int i = 0; i < model.m; ++i) {
    if (has_coefficients(model, i)) continue;
    const bool below = has_lower(model.lo[i]) && model.lo[i] > 0.0;
    const bool above = has_upper(model.hi[i]) && model.hi[i] < 0.0;
    if (!below && !above) continue;
    if (!why.empty()) why += "\n";
    why += "Constraint " + names({RowRef::Origin::constraint, i, RowRef::Side::equal}) +
           " has no nonzero coefficient, and its sides exclude 0";
  }
  return why;
}

std::string contradictions(const Reduction& red, const RowNames& names) {
  std::string why;
  for (const Conflict& conflict : red.conflicts) {
    char residual[32];
    std::snprintf(residual, sizeof residual, "%g", conflict.residual);
    if (!why.empty()) why += "\n";
    why += "Constraint " + names(conflict.row) +
           " cannot hold with the equalities: it misses by " + residual + " (scaled to unit norm)";
  }
  return why;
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

std::string side_of(const RowRef& row, const RowNames& names) {
  const bool variable = row.origin == RowRef::Origin::variable;
  return (variable ? "" : "constraint ") + names(row) + " (its " + side_name(row) + ")";
}

// At most this many sides are named; the count of the others follows.
constexpr std::size_t kNamedSides = 8;

std::string sides_taking_part(const Buffer<RowRef>& sides, const RowNames& names) {
  std::string list;
  for (std::size_t k = 0; k < sides.size() && k < kNamedSides; ++k) {
    list += (k == 0 ? "" : ", ") + side_of(sides[k], names);
  }
  if (sides.size() > kNamedSides) list += " and " + std::to_string(sides.size() - kNamedSides) + " more";
  return list;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string why_infeasible(const Presolve& pre, const RowNames& names) {
  if (pre.crossed >= 0) {
    const RowRef variable{RowRef::Origin::variable, pre.crossed, RowRef::Side::lower};
    return "The lower bound " + number(pre.model.lb[pre.crossed]) + " of " + names(variable) +
           " lies above its upper bound " + number(pre.model.ub[pre.crossed]);
  }
  if (pre.taking_part.empty()) return contradictions(pre.reduction, names);
  return std::string("No point satisfies the bounds and the linear constraints") +
         (pre.with_equalities ? " together with the equalities" : "") +
         ": every point misses one of these by at least " + number(pre.miss) +
         " (rows scaled to unit norm): " + sides_taking_part(pre.taking_part, names);
}

// The scaled residual is the one the reduction works to; the one as written
// is what a user who checks the answer finds.
void report_residuals(const LinearModel& model, const Reduction& red, const double* x,
                      const Messages& say) {
  say.say("Largest equality residual: %.3g scaled to unit norm, %.3g as written\n",
          equality_residual(red, x), written_equality_residual(model, red, x));
}

// A side the presolve found without slack anywhere, and what became of it.
void announce_implicit(const RowRef& side, const RowNames& names, const Messages& say) {
  const char* which = side.side == RowRef::Side::lower ? "lower" : "upper";
  if (side.origin == RowRef::Origin::variable) {
    say.say("The %s bound of %s holds at every feasible point: it is taken as fixed there\n", which,
            names(side).c_str());
  } else {
    say.say("Constraint %s holds its %s side as an equality at every feasible point: it is taken as one\n",
            names(side).c_str(), which);
  }
}

void announce(const Presolve& pre, const RowNames& names, const Messages& say) {
  for (const RowRef& side : pre.implicit) announce_implicit(side, names, say);
  const Reduction& red = pre.reduction;
  say.say("%s\n", start_line(red).c_str());
  for (const RowRef& row : red.dependent) {
    say.say("Equality %s depends on the others and is left out\n", names(row).c_str());
  }
}

// The one point the equalities leave, evaluated once. A point whose
// evaluation fails, or gives no finite value, is no answer.
Summary evaluate_single_point(const LinearModel& model, const Reduction& red,
                              const Objective& objective, int iprint, const Messages& say) {
  if (iprint >= 0) say.say("The equalities leave a single point: it is evaluated once\n");
  const Buffer<double> x = map_point(red.map, nullptr);
  Summary summary;
  summary.stats.evals = 1;
  double value = kNone;
  if (objective(red.n(), 1, x.data(), &value) != 1) {
    summary.exit_code = ExitCode::abnormal;
    summary.stop = StopReason::evaluation_error;
    return summary;
  }
  if (!(value < kNone)) {
    summary.exit_code = ExitCode::no_value;
    return summary;
  }
  if (iprint >= 0) {
    say.say("Its value: %.10g\n", value);
    report_residuals(model, red, x.data(), say);
  }
  summary.exit_code = ExitCode::normal;
  summary.best_point.assign(x.begin(), x.end());
  summary.best_value = value;
  return summary;
}

// Without rows and with a side of z's box open, the optimizer places free
// coordinates around a guess: z = 0, the least-norm point of the equalities,
// stands in for a missing one.
Buffer<double> guess_in_z(const Reduction& red, const double* guess) {
  Buffer<double> z = map_guess(red.map, guess);
  const ReducedProblem& q = red.problem;
  const bool open = std::any_of(q.zlb.begin(), q.zlb.end(), [](double v) { return !has_lower(v); }) ||
                    std::any_of(q.zub.begin(), q.zub.end(), [](double v) { return !has_upper(v); });
  if (z.empty() && q.m == 0 && open) z.assign(static_cast<std::size_t>(q.dim), 0.0);
  return z;
}

// The caller's progress hook hears of the best point in the model's
// variables, as the outcome hands it back, not in the directions the
// equalities leave free.
struct ProgressInModel {
  const Reduction& red;
  const RunHooks& hooks;
  int n;
};

double progress_in_model(void* context, const ProgressReport& at) {
  const auto& in = *static_cast<const ProgressInModel*>(context);
  const Buffer<double> x = map_point(in.red.map, at.best_point);
  ProgressReport in_x = at;
  in_x.n = in.n;
  in_x.best_point = x.data();
  return in.hooks.progress(in.hooks.progress_context, in_x);
}

// No equality touches an integer variable: each is carried into z as it is.
Summary optimize_in_z(const LinearModel& model, const Reduction& red, const Objective& objective,
                      const double* guess, const SolverOptions& settings, const RunHooks& caller_hooks,
                      const char* integer) {
  ProgressInModel in_model{red, caller_hooks, model.n};
  RunHooks hooks = caller_hooks;
  if (hooks.progress != nullptr) {
    hooks.progress = progress_in_model;
    hooks.progress_context = &in_model;
  }
  const ReducedProblem& q = red.problem;
  const Buffer<char> integer_z = integer != nullptr ? integers_in_z(red.map, integer) : Buffer<char>{};
  const Constraints reduced{q.dim,    q.zlb.data(), q.zub.data(), q.m, q.A.data(), q.b.data(),
                            integer_z.empty() ? nullptr : integer_z.data()};
  ReducedObjective reduced_objective{&red, objective, {}, {}};
  const Buffer<double> z0 = guess_in_z(red, guess);
  Summary summary = optimize(settings, reduced, in_z(reduced_objective),
                             z0.empty() ? nullptr : z0.data(), hooks);
  if (summary.best_point.empty()) return summary;
  const Buffer<double> x = map_point(red.map, summary.best_point.data());
  summary.best_point.assign(x.begin(), x.end());
  if (settings.iprint >= 0) report_residuals(model, red, x.data(), hooks.messages);
  return summary;
}

// The set-up of a large reduction takes seconds: it honours the stop flag and
// the time limit as the optimizer's iterations do. The limit counts from the
// start of the set-up, and the optimizer gets what is left of it.
struct SetupWatch {
  const SolverOptions& settings;
  const RunHooks& hooks;
  double start;
  StopReason reason = StopReason::none;

  double elapsed() const { return settings.monotonic() - start; }
};

bool setup_must_stop(void* context) {
  auto* watch = static_cast<SetupWatch*>(context);
  if (watch->hooks.stop_requested()) {
    watch->reason = StopReason::interrupted;
  } else if (watch->settings.maxtime > 0.0 && watch->elapsed() >= watch->settings.maxtime) {
    watch->reason = StopReason::time_limit;
  }
  return watch->reason != StopReason::none;
}

// Nothing was evaluated: no point, as a run stopped before its first
// evaluation. The reduction's set-up and the phase one are what take long.
Summary stopped_during_setup(StopReason reason, bool in_reduction, int iprint, const Messages& say) {
  if (iprint >= 0) {
    say.say("\n\nStopping due to %s %s\n\n", reason == StopReason::interrupted ? "interrupt" : "time limit",
            in_reduction ? "during the reduction of the equalities" : "while the linear rows were examined");
  }
  Summary stopped;
  stopped.exit_code = ExitCode::no_value;
  stopped.stop = reason;
  return stopped;
}

SolverOptions with_time_left(const SolverOptions& settings, const SetupWatch& watch) {
  SolverOptions left = settings;
  if (settings.maxtime > 0.0) left.maxtime = settings.maxtime - watch.elapsed();
  return left;
}

// The presolve's equalities, stated or implicit, rotate what they couple
// into continuous directions: when one of them has an integer variable, the
// run takes the rows as they were read instead (an equality as two rows),
// and the grid's repair keeps them exactly. Its proof that no point exists
// holds on the grid too.
bool presolve_taken(const Presolve& pre, const char* integer) {
  switch (pre.status) {
    case PresolveStatus::unchanged: return false;
    case PresolveStatus::reduced:
    case PresolveStatus::single_point: return !equality_touches_integers(pre.model, integer);
    case PresolveStatus::infeasible:
    case PresolveStatus::stopped: break;
  }
  return true;
}

// What the presolve left to do: the reduced run or the single point, with
// what the console solver prints about the equalities first. No equality
// touches an integer variable of `integer`.
ModelOutcome solve_presolved(const Presolve& pre, const Objective& objective, const double* guess,
                             const SolverOptions& settings, const RunHooks& hooks, const RowNames& names,
                             SetupWatch& watch, const char* integer) {
  ModelOutcome outcome;
  outcome.path = ModelPath::reduced;
  if (settings.iprint >= 0 && pre.has_reduction) announce(pre, names, hooks.messages);
  if (pre.status == PresolveStatus::infeasible) {
    outcome.path = ModelPath::infeasible;
    outcome.infeasibility = why_infeasible(pre, names);
    return outcome;
  }
  if (pre.status == PresolveStatus::single_point) {
    outcome.path = ModelPath::single_point;
    outcome.summary = evaluate_single_point(pre.model, pre.reduction, objective, settings.iprint, hooks.messages);
    return outcome;
  }
  if (setup_must_stop(&watch)) {
    outcome.summary = stopped_during_setup(watch.reason, true, settings.iprint, hooks.messages);
    return outcome;
  }
  outcome.summary =
      optimize_in_z(pre.model, pre.reduction, objective, guess, with_time_left(settings, watch), hooks,
                    integer);
  return outcome;
}

}  // namespace

std::string RowNames::operator()(const RowRef& row) const {
  if (fn != nullptr) return fn(context, row);
  const bool variable = row.origin == RowRef::Origin::variable;
  return (variable ? "variable " : "") + std::to_string(row.index);
}

OneSidedRows one_sided_rows(const LinearModel& model) {
  OneSidedRows rows;
  for (int i = 0; i < model.m; ++i) {
    if (has_coefficients(model, i)) rows.m += has_lower(model.lo[i]) + has_upper(model.hi[i]);
  }
  rows.A.assign(static_cast<std::size_t>(rows.m) * model.n, 0.0);
  rows.b.assign(static_cast<std::size_t>(rows.m), 0.0);
  int r = 0;
  const auto write_row = [&](int i, double sign, double side) {
    for (int j = 0; j < model.n; ++j) rows.A[cell(r, j, rows.m)] = sign * model.A[cell(i, j, model.m)];
    rows.b[r++] = sign * side;
  };
  for (int i = 0; i < model.m; ++i) {
    if (!has_coefficients(model, i)) continue;
    if (has_lower(model.lo[i])) write_row(i, -1.0, model.lo[i]);
    if (has_upper(model.hi[i])) write_row(i, 1.0, model.hi[i]);
  }
  return rows;
}

ModelOutcome solve_linear_model(const LinearModel& model, const Objective& objective,
                                const double* guess, const SolverOptions& settings,
                                const RunHooks& hooks, const RowNames& names,
                                const char* integer) {
  ModelOutcome outcome;
  outcome.infeasibility = zero_row_contradictions(model, names);
  if (!outcome.infeasibility.empty()) {
    outcome.path = ModelPath::infeasible;
    return outcome;
  }
  // Without a limit the clock is never read, as in the optimizer.
  SetupWatch watch{settings, hooks, settings.maxtime > 0.0 ? settings.monotonic() : 0.0};
  const Presolve pre =
      presolve(model, {setup_must_stop, &watch}, static_cast<ReductionRule>(settings.reduction));
  if (pre.status == PresolveStatus::stopped) {
    outcome.path = pre.has_reduction ? ModelPath::reduced : ModelPath::direct;
    outcome.summary = stopped_during_setup(watch.reason, pre.has_reduction, settings.iprint, hooks.messages);
    return outcome;
  }
  const char* grid = grid_mask(settings, model.n, integer);
  if (presolve_taken(pre, grid)) {
    return solve_presolved(pre, objective, guess, settings, hooks, names, watch, grid);
  }
  const OneSidedRows rows = one_sided_rows(model);
  const Constraints problem{model.n,       model.lb,      model.ub, rows.m,
                            rows.A.data(), rows.b.data(), grid};
  outcome.summary = optimize(with_time_left(settings, watch), problem, objective, guess, hooks);
  return outcome;
}

}  // namespace ostrel
