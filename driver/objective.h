#pragma once
// The two pieces through which the optimizer touches the AMPL problem while it
// runs: the objective bridge and the floating-point trap.

#include <memory>
#include <vector>

#include "core/records.h"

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
// every failure says why. With kept_rows > 0 the first kept_rows constraints
// (ASL puts the nonlinear ones first) are evaluated with the objective, and
// the value handed on is the ranked value of core/barrier.h.
struct ObjectiveBridge {
  ASL* asl = nullptr;
  double sign = 1.0;
  std::shared_ptr<FailureMessages> messages;
  int kept_rows = 0;
  double feastol = 0.0;
};

// The bridge for `asl` (read by fg_read, with at least one objective); the
// floating-point trap reports where in this problem it struck.
ObjectiveBridge bind_objective(ASL* asl);

// The bridge that also keeps the problem's nonlinear constraints, each
// within feastol of its sides.
ObjectiveBridge keep_nonlinear_constraints(ObjectiveBridge bridge, double feastol);

// The violation of the kept constraints at x: the sum of the squared scaled
// misses beyond feastol, the largest scaled miss and its constraint. Not
// evaluated when a constraint cannot be evaluated at x.
struct Violation {
  bool evaluated = false;
  double h = 0.0;
  double largest = 0.0;
  int row = -1;
};
Violation violation_at(const ObjectiveBridge& bridge, const double* x);

// *value = sign * (objective 0 at x). False when x cannot be evaluated, once
// ASL has said why (a log of a negative number, say) or "Floating point
// error." has been printed for a floating-point signal, up to the bridge's
// count of messages; *value is then left as it was.
bool objective_at(const ObjectiveBridge& bridge, const double* x, double* value);

// The same, saying nothing when x cannot be evaluated: for worker processes,
// whose failures this process evaluates again to say why.
bool objective_quietly(const ObjectiveBridge& bridge, const double* x, double* value);

// The point's parts instead of its value (Objective::parts): parts_width()
// values, the ranked value, the signed objective and the kept constraints'
// bodies.
bool parts_at(const ObjectiveBridge& bridge, const double* x, double* parts);
bool parts_quietly(const ObjectiveBridge& bridge, const double* x, double* parts);
int parts_width(const ObjectiveBridge& bridge);
// Either of the two, as `parts` asks.
bool evaluated_here(const ObjectiveBridge& bridge, const double* x, double* value, bool parts);
bool evaluated_quietly(const ObjectiveBridge& bridge, const double* x, double* value, bool parts);

// An ObjectiveFn over an ObjectiveBridge: values[p] = sign * (objective 0 at
// point p), for the k points of n doubles stored one after another. Stops at
// the first point that cannot be evaluated and returns its position: ASL's
// message says why (a log of a negative number, say), or "Floating point
// error." when a floating-point signal struck the evaluation.
int eval_objective(void* bridge, int n, int k, const double* points, double* values);
// Its parts (Objective::parts), parts_width() values a point.
int eval_parts(void* bridge, int n, int k, const double* points, double* parts);

// The sides of the kept constraints, which the optimizer's constrained local
// step reads; they live as long as the objective that points at them.
struct KeptSides {
  std::vector<double> lo, hi;
};
KeptSides kept_sides(const ObjectiveBridge& bridge);
// `objective`, whose parts evaluate the bridge's, with the bridge's kept
// constraints; without parts when the bridge keeps none.
Objective keeping(const ObjectiveBridge& bridge, const KeptSides& sides, Objective objective);

// Traps SIGFPE until the process ends: a signal during an evaluation fails
// that evaluation; one sent by another process fails the next evaluation; one
// raised by the optimizer's own arithmetic is reported and ends the process
// with status 1, without a solution file.
void arm_fpe_trap();

}  // namespace ostrel
