#pragma once
// The variables AMPL declares integer or binary, which integer=1 keeps on the
// grid (solve/integers.h says what that asks of the equalities).
#include "core/memory.h"

struct ASL;

namespace ostrel {

// n flags, 1 for an integer or binary variable; empty when none is. ASL
// orders the variables so that the integer ones close each of its groups:
// those nonlinear in both objectives and constraints, in constraints only, in
// objectives only, and, at the very end, the linear binary then the linear
// integer ones.
Buffer<char> integer_variables(ASL* asl, int n);

}  // namespace ostrel
