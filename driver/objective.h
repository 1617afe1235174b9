#pragma once
// The two pieces through which the optimizer touches the AMPL problem while it
// runs: the objective bridge and the floating-point trap.

struct ASL;

namespace ostrel {

// -1.0 when the first objective is maximised, +1.0 otherwise: the bridge
// multiplies every value by it, so the optimizer always minimises.
extern double obj_sign;

// Makes `asl` (read by fg_read, with at least one objective) the problem that
// eval_objective and on_fpe work on, and sets obj_sign from the sense of its
// first objective.
void bind_objective(ASL* asl);

// An ObjectiveFn: values[p] = obj_sign * (objective 0 at point p), for the k
// points of n doubles stored one after another. The bounds are not used.
void eval_objective(int n, int k, const double* points, const double* lb, const double* ub,
                    double* values);

// Handler of the floating-point error signal: reports where ASL was, prints
// "Floating point error." and ends the process with status 1, without a
// solution file.
void on_fpe(int signal);

// Installs on_fpe for SIGFPE. The trap stays armed until the process ends.
void arm_fpe_trap();

}  // namespace ostrel
