#pragma once
// The linear constraints of the AMPL problem in the form the optimizer takes.
#include "core/memory.h"

struct ASL;

namespace ostrel {

// A x <= b with A of m rows and n columns stored column by column (row r,
// column j at A[j*m + r]). With no linear constraint at all, m is 0 and both
// arrays are empty.
struct LinearConstraints {
  int m = 0;
  Buffer<double> A;
  Buffer<double> b;
};

// Turns every finite side of the problem's linear constraints into one row:
// a lower side lo <= a.x becomes -a.x <= -lo, an upper side a.x <= hi stays,
// and the two rows of one constraint are adjacent, the lower one first. A side
// counts only when lo > -1e20 or hi < 1e20. The nonlinear constraints, which
// ASL numbers first, are left out. Needs a problem read by fg_read.
LinearConstraints assemble_linear_rows(ASL* asl);

}  // namespace ostrel
