#include "driver/solver_run.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/barrier.h"
#include "core/memory.h"
#include "optimizer/optimize.h"
#include "core/records.h"
#include "driver/block_evaluator.h"
#include "driver/console.h"
#include "driver/equalities.h"
#include "driver/integers.h"
#include "driver/outcome.h"
#include "driver/interrupt_trap.h"
#include "driver/linear_rows.h"
#include "driver/nl_check.h"
#include "driver/objective.h"
#include "driver/options.h"
#include "driver/solution_file.h"
#include "driver/solve_results.h"
#include "driver/stub_files.h"

// ASL's headers come last: their lower-case macros clash with the standard ones.
#include "asl.h"
#include "getstub.h"

namespace ostrel {
namespace {

// Before ASL reads the file: ASL trusts the file's header and would read past
// its arrays, or solve what it found of a problem before the file ended.
void refuse_a_damaged_file(const std::string& path) {
  const ProblemFileCheck check = check_problem_file(path);
  if (check.fault.empty()) return;
  Printf("%s\n", check.fault.c_str());
  mainexit_ASL(1);
}

}  // namespace

int read_problem(ASL* asl, char* stub) {
  return_nofile = 1;
  fint constraints = 0, variables = 0, objectives = 0, nonzeros = 0, max_row = 0, max_col = 0;
  FILE* nl = jacdim(stub, &constraints, &variables, &objectives, &nonzeros, &max_row, &max_col,
                    static_cast<ftnlen>(std::strlen(stub)));
  if (nl == nullptr) {
    Printf("Can't read problem\n");
    mainexit_ASL(1);
  }
  want_derivs = 0;
  // 1: X0 when the file has an initial-value segment; 4: havex0 beside it,
  // which tells the variables the segment gives a value from those it does not.
  want_xpi0 = 1 | 4;
  fg_read(nl, 0);
  return static_cast<int>(variables);
}

namespace {

void check_objectives(ASL* asl) {
  if (n_obj < 1) {
    Printf("At least one objective is requested\n");
    mainexit_ASL(1);
  }
  if (n_obj > 1) {
    Printf("Current implementation only supports one objective function\n");
    Printf("Considering first objective\n");
  }
}

void report_nonlinear_constraints(ASL* asl, const SolverOptions& settings) {
  if (nlc == 0) return;
  if (settings.nonlinear == 0) {
    Printf("\nIgnoring %d nonlinear constraint%c\n", nlc, nlc == 1 ? ' ' : 's');
  } else {
    Printf("\nKeeping %d nonlinear constraint%s within feastol=%g\n", nlc, nlc == 1 ? "" : "s",
           settings.feastol);
  }
}


// ASL keeps the two bounds of variable j next to each other in LUv. Missing
// bounds are ASL's infinities, passed on as they are.
void copy_bounds(ASL* asl, int n, Buffer<double>& lb, Buffer<double>& ub) {
  lb.assign(static_cast<std::size_t>(n), 0.0);
  ub.assign(static_cast<std::size_t>(n), 0.0);
  for (int j = 0; j < n; ++j) {
    lb[j] = LUv[2 * j];
    ub[j] = LUv[2 * j + 1];
  }
}

// A segment that gives no variable a value (Pyomo writes one for every model)
// is no guess; one that gives some of them values is a guess, with 0, the
// value the file implies, for the others.
bool guess_given(ASL* asl, int n) {
  if (X0 == nullptr || havex0 == nullptr) return false;
  return std::any_of(havex0, havex0 + n, [](char given) { return given != 0; });
}

// A coordinate of the guess that is not a number, or infinite, is no guess:
// it takes the value a variable without a guess has in the file, 0.
const double* checked_guess(ASL* asl, int n) {
  if (!guess_given(asl, n)) return nullptr;
  for (int j = 0; j < n; ++j) {
    if (std::isfinite(X0[j])) continue;
    Printf("The initial guess of variable %d is %g: it is treated as having no guess\n", j, X0[j]);
    X0[j] = 0.0;
  }
  return X0;
}

}  // namespace

ObjectiveBridge bridge_for(ASL* asl, const SolverOptions& settings) {
  ObjectiveBridge bridge = bind_objective(asl);
  if (settings.nonlinear == 0 || nlc == 0) return bridge;
  return keep_nonlinear_constraints(bridge, settings.feastol);
}

// With threads > 1 the blocks of points go to worker processes; a machine
// that cannot start them runs the evaluations here, after saying so.
BlockObjective start_workers(const ObjectiveBridge& bridge, const SolverOptions& settings, int n) {
  if (settings.threads <= 1) return {};
  EvaluatorSettings workers;
  workers.workers = settings.threads;
  // The largest block: the swarm's, or a poll's trial points (a cone has at
  // most twice as many directions as the basis).
  workers.largest_block = std::max(settings.size, 4 * n);
  try {
    auto evaluator = std::make_shared<BlockEvaluator>(bridge, workers);
    if (settings.iprint >= 0) Printf("Evaluating on %d processes\n", evaluator->workers());
    return {Objective{BlockEvaluator::objective, evaluator.get(), BlockEvaluator::parts}, evaluator};
  } catch (const std::system_error& e) {
    Printf("Cannot start the worker processes (%s): evaluating in this process\n", e.what());
    return {};
  }
}

int run_solver(char** argv, StartEvaluation start, ArgumentsAccepted accepted) {
  ASL* asl = ASL_alloc(ASL_read_fg);
  SolverOptions settings;
  // getstops ends the process itself when there is no stub or an option is bad.
  char* stub = getstops(argv, solver_info(settings));
  const StubFiles files = stub_files(stub);
  SolutionFile solution(asl, solver_info(settings), files.solution);
  if (!solution.ready()) return kNoSolutionFile;
  if (accepted != nullptr) accepted();
  refuse_a_damaged_file(files.problem);
  const int n = read_problem(asl, stub);
  check_objectives(asl);
  report_nonlinear_constraints(asl, settings);
  dense_j();
  ObjectiveBridge bridge = bridge_for(asl, settings);
  if (bridge.kept_rows > 0) solution.keep_constraints(&bridge);
  {
    // Only for what it says: the library forms the optimizer's rows itself.
    const LinearConstraints rows = assemble_linear_rows(asl);
    announce_absent_sides(rows);
    if (!rows.contradiction.empty()) {
      return end_as_infeasible(solution, rows.contradiction, settings.iprint);
    }
  }

  arm_fpe_trap();
  StopFlag stop;
  arm_interrupt_trap(stop);
  RunHooks hooks = console_hooks(&stop);
  if (bridge.kept_rows > 0) show_objective_and_violation(hooks, bridge);
  Buffer<double> lb, ub;
  copy_bounds(asl, n, lb, ub);

  const double* guess = checked_guess(asl, n);
  // The integer and binary variables: the library keeps them on the grid when
  // integer=1 asks it to.
  const Buffer<char> integers = integer_variables(asl, n);
  const char* integers_or_null = integers.empty() ? nullptr : integers.data();
  // The run prints after ASL's banner: write_sol must not erase it.
  if (settings.iprint >= 0) need_nl = 0;
  const BlockObjective blocks = start(bridge, settings, n);
  const KeptSides sides = kept_sides(bridge);
  const Objective evaluated = keeping(
      bridge, sides, blocks.owner ? blocks.objective : Objective{eval_objective, &bridge, eval_parts});
  if (blocks.vouch != nullptr) solution.require(blocks.vouch, evaluated.context, blocks.why_not);
  BarredObjective barred{evaluated, {}};
  const Objective objective = bridge.kept_rows > 0 ? behind_barrier(barred) : evaluated;

  const LinearRanges ranges = assemble_linear_ranges(asl);
  const LinearModel model{n, lb.data(), ub.data(), ranges.m, ranges.A.data(), ranges.lo.data(),
                          ranges.hi.data()};
  return solve_model({asl, model, ranges, objective, guess, integers_or_null}, settings, hooks,
                     solution);
}

}  // namespace ostrel
