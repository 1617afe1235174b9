#pragma once
// A problem after its presolve: as it was read when the presolve changed
// nothing; in the directions its equalities (stated, or implicit in its rows)
// leave free, so that every point the objective sees keeps them to rounding
// and the bounds exactly; or answered without the optimizer, as a single
// point or as infeasible.
#include "core/constraints.h"
#include "core/records.h"
#include "driver/linear_rows.h"
#include "presolve/presolve.h"

struct ASL;

namespace ostrel {

class SolutionFile;

struct PresolvedProblem {
  ASL* asl;                     // for the names of rows and variables
  const Presolve& presolved;    // what the presolve made of the model
  const LinearRanges& ranges;   // the ranges' constraints, for their names
  const Constraints& as_read;   // the bounds and rows as read: what an unchanged problem solves
  const Objective& objective;   // in x
  const double* guess;          // n values, or null
};

// The presolve of a large model takes seconds (the reduction's set-up, the
// phase one): it honours an interrupt and the time limit as the optimizer's
// iterations do. The limit counts from the start of the presolve, and the
// optimizer gets what is left of it.
struct SetupWatch {
  const SolverOptions& settings;
  double start;  // on settings.monotonic; without a limit the clock is never read
  StopReason reason = StopReason::none;

  explicit SetupWatch(const SolverOptions& s) : settings(s), start(s.maxtime > 0.0 ? s.monotonic() : 0.0) {}
  double elapsed() const { return settings.monotonic() - start; }
};

// The presolve's StopRequest: true, with the reason recorded, once an
// interrupt was asked for or the time limit passed. Asked once more before
// the optimizer, which forgets an interrupt asked for before it starts.
bool setup_must_stop(void* context);

// The end of a run stopped before its first evaluation: no point.
inline constexpr const char* kDuringReduction = "during the reduction of the equalities";
inline constexpr const char* kDuringPhaseOne = "while the linear rows were examined";
int end_during_setup(SolutionFile& solution, const SetupWatch& watch, const char* stage, int iprint);

// `settings` with the time limit less what the presolve took.
SolverOptions with_time_left(const SolverOptions& settings, const SetupWatch& watch);

// Says what the presolve found and solves: the problem as read or the
// reduced one by the optimizer, a single point by evaluating it, an
// infeasible problem by naming what takes part. Writes the solution file and
// returns the exit status.
int solve_presolved(const PresolvedProblem& problem, const SolverOptions& settings, SetupWatch& watch,
                    SolutionFile& solution);

}  // namespace ostrel
