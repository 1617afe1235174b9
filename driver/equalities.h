#pragma once
// The AMPL problem solved along the library's one path (solve/linear_model.h):
// as it is, or in the directions its equalities leave free, or as the single
// point they leave, or found infeasible; then the solution file.
#include "core/messages.h"
#include "core/records.h"
#include "driver/linear_rows.h"
#include "reduction/reduction.h"

struct ASL;

namespace ostrel {

class SolutionFile;

struct ModelProblem {
  ASL* asl;                     // for the names of rows and variables
  const LinearModel& model;     // bounds and ranges of the model, in x
  const LinearRanges& ranges;   // the ranges' constraints, for their names
  const Objective& objective;   // in x
  const double* guess;          // n values, or null
  const char* integer = nullptr;  // n flags of the integer variables (integer=1 keeps them), or null
};

// Solves, saying what the library says about the equalities with the model's
// names, writes the solution file and returns the exit status.
int solve_model(const ModelProblem& problem, const SolverOptions& settings, const RunHooks& hooks,
                SolutionFile& solution);

}  // namespace ostrel
