#pragma once
// What keeping variables on the integer grid asks of the model's path: the
// reduction rotates the variables an equality couples into continuous
// directions, so it may take the equalities (stated, or found by the
// presolve) only when none of them touches an integer variable; otherwise
// every equality stays a pair of rows, which the grid's repair keeps exactly.
#include "core/memory.h"
#include "core/records.h"
#include "reduction/reduction.h"

namespace ostrel {

// The n flags the run keeps on the grid: the caller's mask when `integer=1`
// and some flag is set; else null, and every variable is continuous.
const char* grid_mask(const SolverOptions& settings, int n, const char* integer);

// Some equality row of the model has an integer variable among its terms.
bool equality_touches_integers(const LinearModel& model, const char* integer);

// The flags of z's coordinates: a carried integer variable is integer in z,
// the coupled block is continuous. Empty when no carried variable is integer.
Buffer<char> integers_in_z(const AffineMap& map, const char* integer);

}  // namespace ostrel
