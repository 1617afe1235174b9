#pragma once
// The variables AMPL declares integer or binary, kept on the grid when
// integer=1, and what that asks of the equalities: the reduction rotates the
// variables an equality couples into continuous directions, so it may take
// only equalities over continuous variables.
#include <string>

#include "core/memory.h"
#include "driver/linear_rows.h"
#include "reduction/reduction.h"

struct ASL;

namespace ostrel {

// n flags, 1 for an integer or binary variable; empty when none is. ASL
// orders the variables so that the integer ones close each of its groups:
// those nonlinear in both objectives and constraints, in constraints only, in
// objectives only, and, at the very end, the linear binary then the linear
// integer ones.
Buffer<char> integer_variables(ASL* asl, int n);

// How the equality rows of a model meet its integer variables.
enum class EqualityKind {
  continuous,  // no equality touches an integer variable: the reduction may take them all
  integer,     // every equality is over integer variables alone: they stay rows
  mixed,       // an equality couples both kinds, or both kinds of equality occur
};
// `row` is the first equality that makes the model mixed (-1 otherwise).
EqualityKind equality_kind(const LinearModel& model, const Buffer<char>& integer, int& row);

// The flags of z's coordinates: a carried integer variable is integer in z,
// the coupled block is continuous. Empty when no carried variable is integer.
Buffer<char> integers_in_z(const AffineMap& map, const char* integer);

class SolutionFile;

// Says that equality `row` of the ranges cannot be kept with integer=1, and
// ends as a problem the optimizer refuses (solve code 500, exit status 1).
int refuse_mixed_equalities(ASL* asl, const LinearRanges& ranges, int row, SolutionFile& solution,
                            int iprint);

}  // namespace ostrel
