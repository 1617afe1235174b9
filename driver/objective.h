#pragma once
// The two pieces through which the optimizer touches the AMPL problem while it
// runs: the objective bridge and the floating-point trap.

#include <memory>

struct ASL;

namespace ostrel {

// A run that goes on past failed evaluations (evalerrors=1) may fail at
// thousands of points: the first kFailuresShown say why, the others fail
// without a word once a line has said so (the report counts them all).
constexpr int kFailuresShown = 5;

struct FailureMessages {
  int shown = 0;
};

// The problem the bridge evaluates and the sign it applies: -1 when the first
// objective is maximised, +1 otherwise, so that the optimizer always minimises.
// The copies of a bridge share its count of failure messages; without one,
// every failure says why.
struct ObjectiveBridge {
  ASL* asl = nullptr;
  double sign = 1.0;
  std::shared_ptr<FailureMessages> messages;
};

// The bridge for `asl` (read by fg_read, with at least one objective); the
// floating-point trap reports where in this problem it struck.
ObjectiveBridge bind_objective(ASL* asl);

// *value = sign * (objective 0 at x). False when x cannot be evaluated, once
// ASL has said why (a log of a negative number, say) or "Floating point
// error." has been printed for a floating-point signal, up to the bridge's
// count of messages; *value is then left as it was.
bool objective_at(const ObjectiveBridge& bridge, const double* x, double* value);

// The same, saying nothing when x cannot be evaluated: for worker processes,
// whose failures this process evaluates again to say why.
bool objective_quietly(const ObjectiveBridge& bridge, const double* x, double* value);

// An ObjectiveFn over an ObjectiveBridge: values[p] = sign * (objective 0 at
// point p), for the k points of n doubles stored one after another. Stops at
// the first point that cannot be evaluated and returns its position: ASL's
// message says why (a log of a negative number, say), or "Floating point
// error." when a floating-point signal struck the evaluation.
int eval_objective(void* bridge, int n, int k, const double* points, double* values);

// Traps SIGFPE until the process ends: a signal during an evaluation fails
// that evaluation; one sent by another process fails the next evaluation; one
// raised by the optimizer's own arithmetic is reported and ends the process
// with status 1, without a solution file.
void arm_fpe_trap();

}  // namespace ostrel
