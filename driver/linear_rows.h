#pragma once
// The linear constraints of the AMPL problem in the form the optimizer takes.
#include <string>
#include <vector>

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
  // Sides written as numbers yet taken as absent, one sentence each.
  std::vector<std::string> absent_sides;
  // Not empty when a constraint can hold at no point: why, in one sentence.
  std::string contradiction;
};

// Turns every finite side of the problem's linear constraints into one row:
// a lower side lo <= a.x becomes -a.x <= -lo, an upper side a.x <= hi stays,
// and the two rows of one constraint are adjacent, the lower one first. A side
// counts only when lo > -1e20 or hi < 1e20. A number in the constraint's body,
// which ASL adds to the linear terms, moves into the sides that count:
// lo <= a.x + c <= hi is lo - c <= a.x <= hi - c. A constraint with a side written
// at or beyond 1e20 in magnitude and a coefficient above 1 in magnitude is
// first divided by its largest coefficient magnitude (1e30 x <= 5e29 is
// x <= 0.5); every other keeps its numbers as they are. A constraint whose
// coefficients are all zero gives no row when its sides allow 0, and is the
// contradiction otherwise (then the rows are not assembled). The nonlinear
// constraints, which ASL numbers first, are left out. Needs a problem read by
// fg_read.
LinearConstraints assemble_linear_rows(ASL* asl);

// Prints the absent sides of `rows`, one line each.
void announce_absent_sides(const LinearConstraints& rows);

// The same constraints as ranges lo <= a x <= hi, one per constraint that has
// a nonzero coefficient, each scaled as above (an absent side is +-1e20): what
// the reduction of linear equalities reads. A is m x n column by column.
struct LinearRanges {
  int m = 0;
  Buffer<double> A;
  Buffer<double> lo, hi;
  Buffer<int> constraint;  // ASL's number of each range's constraint
};
LinearRanges assemble_linear_ranges(ASL* asl);

// The model's name of constraint i (ASL's numbering), or a name made from i.
std::string constraint_name(ASL* asl, int i);

// Ostrel tests the rows in its own arithmetic, ASL evaluates the objective in
// its own: a point on a row's boundary can lie just outside it by ASL's
// rounding. For the message of an evaluation that failed at x: the sentence
// (with its newline) that names the first linear constraint other than an
// equality on whose boundary x lies, its body within the rounding of its sum
// of a side or beyond it in ASL's arithmetic; empty when there is none.
std::string boundary_note(ASL* asl, const double* x);

}  // namespace ostrel
