#pragma once
// The end of every run in the front end, whoever decided it (the presolve,
// the single point's evaluation or the optimizer): the solution file with the
// point and the solve code, then the last line.
#include <string>

#include "core/records.h"
#include "driver/solve_results.h"
#include "optimizer/optimize.h"

namespace ostrel {

class SolutionFile;

// What a client is told: the solve code and exit status of `result`, the
// point x (the model's n variables, or null for none) and the last line.
struct Outcome {
  const SolveResult* result = nullptr;  // an entry of solve_results.h, or null: the optimizer's
  const Summary* summary = nullptr;     // the optimizer's run when `result` is null
  const double* x = nullptr;
};

// Writes the solution file, prints the last line when iprint >= 0 and
// returns the exit status, or kNoSolutionFile when the file could not be
// written.
int report(SolutionFile& solution, const Outcome& outcome, int iprint);

// The optimizer's run: its solve code, exit status and exit message.
int report_outcome(SolutionFile& solution, const Summary& summary, const double* x, int iprint);

// Prints `why` (whatever iprint says: it is the answer) and reports an
// infeasible problem, without a point.
int end_as_infeasible(SolutionFile& solution, const std::string& why, int iprint);

}  // namespace ostrel
