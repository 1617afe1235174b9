#pragma once
// The AMPL console solver's run, from the command line to the solution file:
// it reads the problem through ASL, runs the optimizer once, and has ASL write
// the best point into stub.sol, with the solve code that tells how the run
// ended. Each executable supplies what evaluates the objective's blocks.
#include <memory>

#include "core/records.h"
#include "driver/objective.h"
#include "driver/options.h"

struct ASL;

namespace ostrel {

// The objective on blocks of points for a run, and the object its context
// points into. Without an owner the run evaluates its points one by one here.
// A vouch, when there is one, is asked (with the objective's context) before
// the solution file is written, and withholds it with why_not when it fails.
struct BlockObjective {
  Objective objective;
  std::shared_ptr<void> owner;
  bool (*vouch)(void* context) = nullptr;
  const char* why_not = "";
};

// Called once the problem has been read and checked, before the optimizer
// starts: n is the number of variables.
using StartEvaluation = BlockObjective (*)(const ObjectiveBridge& bridge,
                                           const SolverOptions& settings, int n);

// The evaluation of one machine: with threads > 1 the blocks go to worker
// processes; a machine that cannot start them runs the evaluations here,
// after saying so.
BlockObjective start_workers(const ObjectiveBridge& bridge, const SolverOptions& settings, int n);

// Opens the problem file of `stub` and reads it with the initial primal
// values, without derivatives. Returns the number of variables.
int read_problem(ASL* asl, char* stub);

// The bridge of the run's values: with nonlinear=1 it ranks each point by
// its objective and the violation of the nonlinear constraints; without any,
// it is the objective's.
ObjectiveBridge bridge_for(ASL* asl, const SolverOptions& settings);

// Called once the command line has been accepted and the solution file can
// be written, before the problem file is looked at.
using ArgumentsAccepted = void (*)();

// The whole run of `ostrel stub -AMPL key=value...`; returns its exit status.
// ASL ends the process itself on a missing stub or a bad option.
int run_solver(char** argv, StartEvaluation start, ArgumentsAccepted accepted = nullptr);

}  // namespace ostrel
