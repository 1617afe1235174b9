#pragma once
// Constraints whose coefficients are multiples of one another bound the same
// quantity u x (u the unit normal they share, its first nonzero coefficient
// positive) from both sides: lo_i <= u x <= hi_i each, after dividing by
// the row's norm and turning the sides of a negative multiple round. Their
// intersection [L, U] settles the simple case of a flat or empty polytope
// without a linear program: x + y >= 1 beside x + y <= 1 is an equality,
// x + y >= 3 beside x + y <= 1 holds nowhere.
#include "core/memory.h"
#include "reduction/reduction.h"

namespace ostrel {

struct ParallelRows {
  // Sides found to hold as equalities, one for each group of rows whose L
  // and U (from two different rows) meet within kPhaseOneTolerance of
  // max(1, |L|, |U|): the side that gives L.
  Buffer<RowRef> equal;
  // The two sides that give L and U of a group whose L lies above U by more
  // than that, unless both are stated equalities (the reduction names those
  // with their miss); empty when there is none. `gap` is U - L, in the unit normal's
  // scale.
  Buffer<RowRef> contradiction;
  double gap = 0.0;
};

ParallelRows parallel_rows(const LinearModel& model);

}  // namespace ostrel
