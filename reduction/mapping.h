#pragma once
// From the optimizer's z back to the model's x: for the objective, for the
// answer and for the initial guess on the way in.
#include "core/memory.h"
#include "core/records.h"
#include "reduction/reduction.h"

namespace ostrel {

// x = x_p + Z z for k points z (dim values each, one after another) into x (n
// values each). Each x_j is then clamped into its present bounds, so that a
// bound that limits the objective's domain (x >= 0 under a square root) is
// never crossed by rounding, and each fixed variable is set to its value.
// `scratch` grows as needed.
void map_points(const AffineMap& map, int k, const double* z, double* x, Buffer<double>& scratch);
Buffer<double> map_point(const AffineMap& map, const double* z);

// z = Z^T (x0 - x_p) for an initial guess x0 of n values; empty when x0 is
// null. A coupled coordinate of x0 that is NaN or infinite stands for x_p's,
// so that one unknown coordinate does not spoil all of z; a carried one is
// passed as it is, for the optimizer to treat as it treats any guess. Under
// the solved rule every coordinate of z is carried, and the basic variables'
// guesses give way to what the equalities make of the others.
Buffer<double> map_guess(const AffineMap& map, const double* x0);

// The largest |a x - c| over the equality rows scaled to unit norm, and over
// the fixed variables |x_j - lb_j|: how well x keeps the equalities. NaN when
// one of them is NaN; 0 when there are none.
double equality_residual(const Reduction& red, const double* x);
// The same over the equality rows as the model writes them, |a x - c| with
// its own coefficients: what a user who checks the answer computes. Beside
// the scaled residual it shows a row whose coefficients differ in size by
// many orders (x0 - 1e12 x1 = 0), which can hold to rounding when scaled and
// miss by far more as written.
double written_equality_residual(const LinearModel& model, const Reduction& red, const double* x);

// The context of evaluate_in_z: the reduction, the model's objective in x
// and room for the mapped points.
struct ReducedObjective {
  const Reduction* reduction = nullptr;
  Objective inner;
  Buffer<double> mapped, scratch;
};

// An ObjectiveFn in z (n is reduction->dim()): maps the block of k points to
// x and hands all of them to the inner objective in one call; as many are
// evaluated as the inner objective evaluated.
int evaluate_in_z(void* context, int n, int k, const double* points, double* values);
// Its parts (Objective::parts): the constraints the inner objective keeps
// are functions of z too.
int evaluate_parts_in_z(void* context, int n, int k, const double* points, double* parts);
// The objective in z, with parts when the inner objective has them.
Objective in_z(ReducedObjective& objective);

}  // namespace ostrel
