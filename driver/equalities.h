#pragma once
// A problem whose linear constraints hold equalities, or fix variables among
// linear rows, solved in the directions they leave free: every point the
// objective sees keeps the equalities to rounding and the bounds exactly.
#include "core/records.h"
#include "driver/linear_rows.h"
#include "reduction/reduction.h"

struct ASL;

namespace ostrel {

class SolutionFile;

struct EqualityProblem {
  ASL* asl;                     // for the names of rows and variables
  const LinearModel& model;     // bounds and ranges of the model, in x
  const LinearRanges& ranges;   // the ranges' constraints, for their names
  const Objective& objective;   // in x
  const double* guess;          // n values, or null
  const char* integer = nullptr;  // n flags of integer variables kept on the grid, or null
};

// Reduces the equalities, says so, and solves: the reduced problem by the
// optimizer, a single point by evaluating it, contradicting equalities as an
// infeasible problem. Writes the solution file and returns the exit status.
int solve_with_equalities(const EqualityProblem& problem, const SolverOptions& settings,
                          SolutionFile& solution);

}  // namespace ostrel
