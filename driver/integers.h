#pragma once
// The variables AMPL declares integer or binary, kept on the grid when
// integer=1, and what that asks of the equalities: the reduction rotates the
// variables an equality couples into continuous directions, so it may take
// the equalities only when none of them touches an integer variable.
#include "core/memory.h"
#include "reduction/reduction.h"

struct ASL;

namespace ostrel {

// n flags, 1 for an integer or binary variable; empty when none is. ASL
// orders the variables so that the integer ones close each of its groups:
// those nonlinear in both objectives and constraints, in constraints only, in
// objectives only, and, at the very end, the linear binary then the linear
// integer ones.
Buffer<char> integer_variables(ASL* asl, int n);

// Some equality row of the model has an integer variable among its terms:
// the reduction would rotate it into continuous directions.
bool equality_touches_integers(const LinearModel& model, const Buffer<char>& integer);

// The flags of z's coordinates: a carried integer variable is integer in z,
// the coupled block is continuous. Empty when no carried variable is integer.
Buffer<char> integers_in_z(const AffineMap& map, const char* integer);

}  // namespace ostrel
