#pragma once
// A problem that the presolve changed: solved in the directions its
// equalities (stated, or implicit in its rows) leave free, so that every point
// the objective sees keeps them to rounding and the bounds exactly; or
// answered without the optimizer, as a single point or as infeasible.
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
  const Objective& objective;   // in x
  const double* guess;          // n values, or null
};

// Says what the presolve found and solves: the reduced problem by the
// optimizer, a single point by evaluating it, an infeasible problem by
// naming what takes part. Writes the solution file and returns the exit status.
int solve_presolved(const PresolvedProblem& problem, const SolverOptions& settings, SolutionFile& solution);

}  // namespace ostrel
