#pragma once
#include <vector>

#include "core/constraints.h"
#include "pattern/directions.h"

namespace ostrel {

// How far out a constraint still counts as nearly active.
struct ConeRadius {
  double delta;           // the current poll step
  double scale;           // the population scale
  double active_eps_max;  // cap on the radius
  double tol;             // directions shorter than this are left out
};

// How the cone's directions are formed from the nearly active normals:
// `dense` factors all k of them (n x k, O(n k^2)); `blocks` factors only the
// rows on the coordinates whose bounds are not nearly active (O(n p^2) for p
// rows), equal to the dense directions up to rounding; `by_count` takes the
// blocks where cone_by_blocks_pays, so a cone with few nearly active bounds
// keeps the dense build's directions bit for bit.
enum class ConeFactoring { by_count, dense, blocks };

// From this many nearly active bounds on, the dense factorisation costs far
// more than the rest of an evaluation, and the block build is used.
constexpr int kConeBlocksFromBounds = 64;
bool cone_by_blocks_pays(int nearly_active_bounds);

// Rebuilds `cone` at x from the linear rows (c.m >= 1) and the bounds that
// are nearly active there: for each a direction that moves that constraint
// alone, and the coordinate directions projected parallel to all of them, each
// followed by its negation. `slacks` holds b - A x (m values, as
// Constraints::slacks forms them). Leaves the cone empty when nothing is
// nearly active, too many are, or the factorisation fails (with the block
// build also when a coordinate has both bounds nearly active).
void build_cone(const Constraints& c, const double* x, const double* slacks,
                const ConeRadius& radius, DirectionList& cone,
                ConeFactoring factoring = ConeFactoring::by_count);

// The constraints a cone was built for, and what else it depends on. The
// directions follow from the normals of the nearly active constraints and
// the length below which they are left out, and from nothing else.
struct ConeMemo {
  std::vector<int> nearly_active;  // rows by index, then bounds as m + 2 i (+1 for upper)
  double tol = 0.0;
  const double* A = nullptr;
  int n = 0, m = 0;
  bool built = false;     // a cone has been built since the memo was made
  bool nonempty = false;  // and it had directions
};

// build_cone, except that `cone` is kept when the constraints nearly active
// at x are those `memo` says it was built for. Returns whether it was built.
bool update_cone(const Constraints& c, const double* x, const double* slacks,
                 const ConeRadius& radius, ConeMemo& memo, DirectionList& cone);

}  // namespace ostrel
