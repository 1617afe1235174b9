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

// Rebuilds `cone` at x from the linear rows (c.m >= 1) and the bounds that
// are nearly active there: for each a direction that moves that constraint
// alone, and the coordinate directions projected parallel to all of them, each
// followed by its negation. `slacks` holds b - A x (m values, as
// Constraints::slacks forms them). Leaves the cone empty when nothing is
// nearly active, too many are, or the factorisation fails.
void build_cone(const Constraints& c, const double* x, const double* slacks,
                const ConeRadius& radius, DirectionList& cone);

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
