#include "pattern/cone.h"

#include "pattern/directions.h"

namespace ostrel {

// Placeholder until the tangent cone lands: the poll step then always uses
// the coordinate basis.
void build_cone(int, int, const double*, const double*, const double*, const double*,
                const double*) {
  free_cone();
}

}  // namespace ostrel
