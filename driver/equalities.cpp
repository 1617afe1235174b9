#include "driver/equalities.h"

#include <string>

#include "driver/outcome.h"
#include "driver/solution_file.h"
#include "driver/solve_results.h"
#include "solve/linear_model.h"

// ASL's headers come last: their lower-case macros clash with the standard ones.
#include "asl.h"

namespace ostrel {
namespace {

std::string name_of(void* context, const RowRef& row) {
  const ModelProblem& p = *static_cast<const ModelProblem*>(context);
  ASL* asl = p.asl;
  if (row.origin == RowRef::Origin::variable) return std::string("variable ") + var_name(row.index);
  return constraint_name(asl, p.ranges.constraint[static_cast<std::size_t>(row.index)]);
}

// The single point has a solve code of its own; a point without a value is
// reported as a run without one is.
int write_single_point(const Summary& summary, int iprint, SolutionFile& solution) {
  if (summary.best_point.empty()) return report_outcome(solution, summary, nullptr, iprint);
  return report(solution, {&single_point_problem, nullptr, summary.best_point.data()}, iprint);
}

}  // namespace

int solve_model(const ModelProblem& p, const SolverOptions& settings, const RunHooks& hooks,
                SolutionFile& solution) {
  const RowNames names{name_of, const_cast<ModelProblem*>(&p)};
  const ModelOutcome outcome =
      solve_linear_model(p.model, p.objective, p.guess, settings, hooks, names, p.integer);
  const Summary& summary = outcome.summary;
  switch (outcome.path) {
    case ModelPath::infeasible:
      return end_as_infeasible(solution, outcome.infeasibility, settings.iprint);
    case ModelPath::single_point:
      return write_single_point(summary, settings.iprint, solution);
    case ModelPath::direct:
    case ModelPath::reduced:
      break;
  }
  return report_outcome(solution, summary,
                        summary.best_point.empty() ? nullptr : summary.best_point.data(),
                        settings.iprint);
}

}  // namespace ostrel
