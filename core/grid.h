#pragma once
// Integer coordinates: the grid every evaluated point lies on, the poll's
// granular step, and the repair of a point that rounding took outside a bound
// or a linear row. A point is never pushed off the grid to satisfy a row; a
// point that cannot be repaired within a bounded number of moves is not
// evaluated.
#include <cmath>

#include "core/constraints.h"
#include "core/memory.h"

namespace ostrel {

// The poll's step in the integer components of a direction: round(u d_j)
// units with u = max(1, delta) / reach, delta never below one unit. A
// direction that moves integer coordinates alone passes its largest integer
// component's magnitude as `reach`, so that this component moves at least a
// unit however far delta has shrunk; one that moves continuous coordinates
// too passes 1, and its integer components stay put once delta d_j rounds
// to 0 (its continuous components move delta d_j). Without integer
// components (reach 0) there is nothing to move: 0.
inline double granular_units(double delta, double reach) {
  if (!(reach > 0.0)) return 0.0;
  return (delta < 1.0 ? 1.0 : delta) / reach;
}

// A problem whose every coordinate is integer has nothing finer than one
// unit to poll: a poll that fails at a step that rounds to one unit has
// spent the mesh.
constexpr bool mesh_spent(double delta) { return delta < 1.5; }

// The integer coordinates of x are whole numbers (NaN is not).
bool on_grid(const Constraints& c, const double* x);
// How many coordinates are integer.
int integer_count(const Constraints& c);

// The moves a repair may make: twice the integer coordinates, and a few
// more, enough to bring a rounded sum of binaries back to its cardinality.
constexpr int repair_tries(int integers) { return 2 * integers + 4; }

// Places points on the grid. Rounds each integer coordinate to the nearest
// whole number inside its bounds (ceil(lb) to floor(ub)). When a row then
// fails, it repairs the point one move at a time: a unit move of an integer
// coordinate, or a move of a continuous coordinate onto the most violated
// row (clamped to its bounds), whichever lowers the total violation of the
// rows (each row's excess over its side, in units of its largest
// coefficient) the most, among moves that keep the bounds. A move that takes
// a coordinate back towards `base` (the point the candidate was made from)
// is taken only when no other lowers the violation; ties go to the
// continuous moves by index, then to the integer ones, the lower index first
// and upward before downward. It gives up after repair_tries moves, or when
// no move lowers the violation.
class GridPlacement {
 public:
  // True when x ends on the grid and satisfies every bound and row exactly;
  // x is then the repaired point. `base` may be null (a drawn point).
  bool place(const Constraints& c, const double* base, double* x);

 private:
  bool round_into_bounds(const Constraints& c, double* x) const;
  double violation(const Constraints& c) const;
  double violation_after(const Constraints& c, int j, double unit) const;
  int most_violated_row(const Constraints& c) const;
  bool repair_once(const Constraints& c, const double* base, double* x);

  Buffer<double> slack_;      // b - A x
  Buffer<double> row_scale_;  // the largest |a_kj| of each row (1 for an empty row)
  const double* scaled_for_ = nullptr;  // the A that row_scale_ was formed for
};

// The view of c in which every integer coordinate is held at its value in x
// by equal bounds (lb and ub are filled here): what a method that moves
// continuously, such as the descent, may move.
Constraints with_integers_held(const Constraints& c, const double* x, Buffer<double>& lb,
                               Buffer<double>& ub);

// Two adjacent rows that are each other's negation (an equality kept as two
// rows) pin the polytope to a face: it has no interior for an ellipsoid.
bool has_opposite_rows(const Constraints& c);

}  // namespace ostrel
