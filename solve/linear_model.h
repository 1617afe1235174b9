#pragma once
// A problem as its user states it, bounds and two-sided linear rows, solved
// along one path whoever asks (the console solver, the C++ and Python
// interfaces): first the presolve (presolve/presolve.h), which reduces the
// equalities and fixed variables, finds the implicit equalities of a flat
// polytope and proves a problem infeasible; then rows the presolve left as
// they were go to the optimizer as one-sided rows; otherwise the search runs
// in the directions the equalities leave free, or the single point they leave
// is evaluated once; bounds that cross, equalities or rows that cannot hold,
// and rows without coefficients whose sides exclude 0 make the problem
// infeasible.
#include <string>

#include "core/messages.h"
#include "core/records.h"
#include "optimizer/optimize.h"
#include "reduction/reduction.h"

namespace ostrel {

// The model's name of a constraint row or a variable, for the messages.
using RowNameFn = std::string (*)(void* context, const RowRef& row);
struct RowNames {
  RowNameFn fn = nullptr;  // null: "3" for a constraint, "variable 2" (0-based)
  void* context = nullptr;
  std::string operator()(const RowRef& row) const;
};

enum class ModelPath {
  direct,        // the optimizer ran on the rows as they are
  reduced,       // the optimizer ran in the directions the equalities leave free
  single_point,  // the equalities leave one point, evaluated once
  infeasible,    // no point can hold the rows; nothing was evaluated
};

struct ModelOutcome {
  ModelPath path = ModelPath::direct;
  // The run's, with its best point in the model's n variables. A single point
  // whose value is finite and below 1e20 comes back with a normal exit and no
  // stop reason; one whose evaluation failed or gave no value, without it.
  Summary summary;
  std::string infeasibility;  // why it is infeasible, a line a reason
};

// The rows lo <= A x <= hi of `model` as the optimizer's A x <= b: a row per
// present side, the lower one (-a x <= -lo) first, the two of one constraint
// adjacent. Rows whose coefficients are all zero give none.
struct OneSidedRows {
  int m = 0;
  Buffer<double> A;  // m x n, column by column
  Buffer<double> b;
};
OneSidedRows one_sided_rows(const LinearModel& model);

// Minimises the objective (in x) over the model. Says through `hooks` what
// the console solver prints about the equalities (the reduction's line, the
// dependent rows, the single point's value and every reduced run's largest
// equality residual), as `settings.iprint` asks, naming rows by `names`. A
// row without coefficients whose sides exclude 0 makes it infeasible too.
// With `integer=1`, the variables that `integer` (n flags, or null) marks stay
// on the integer grid (solve/integers.h).
ModelOutcome solve_linear_model(const LinearModel& model, const Objective& objective,
                                const double* guess, const SolverOptions& settings,
                                const RunHooks& hooks, const RowNames& names = {},
                                const char* integer = nullptr);

}  // namespace ostrel
