#pragma once
// One run of one of NLopt's constrained algorithms on a .nl problem with
// nonlinear constraints, every value through ASL as `ostrel` evaluates it.
#include <string>
#include <vector>

namespace ostrel::bench {

struct ConstrainedAlgorithm {
  const char* name;   // as the reports' columns and --solvers name it
  const char* label;  // as the reports' totals name it
  int code;           // the nlopt_algorithm
  int local = -1;    // the subsidiary algorithm of an augmented Lagrangian; -1: none
};

// LN_COBYLA, AUGLAG with LN_BOBYQA, GN_ISRES.
const std::vector<ConstrainedAlgorithm>& nlopt_constrained_algorithms();

// Minimises the problem of `stub` from a start drawn at random in its box,
// with its nonlinear constraints (each as (c(x) - side) / max(1, |side|),
// at most 0 or equal to 0) and its linear rows, for at most `budget` passes:
// a pass evaluates the objective and every nonlinear constraint at one point,
// and NLopt's asking for the objective and the constraints at the same point
// costs one. Prints "passes N", "starts 1" and "x" with the best feasible
// point among those evaluated ("x none" when there was none): every nonlinear
// constraint within 1e-6 of max(1, |side|), the rows to rounding, the box
// exactly. The best point stands however NLopt ended the run, as a caller
// that kept it would have it: AUGLAG's subsidiary BOBYQA, called from a point
// where it finds too little room between the bounds, ends the run with
// "invalid arguments" midway, its best point found. Prints NLopt's result
// first.
void run_nlopt_constrained(const std::string& stub, const ConstrainedAlgorithm& algorithm, long budget,
                           int seed);

}  // namespace ostrel::bench
