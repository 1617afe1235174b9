#include "population/inscribed_draw.h"

namespace ostrel {

// Placeholder until the inscribed ellipsoid lands: problems with linear rows
// end through the failed-population path.
int setup_inscribed_draw(int, int, const double*, const double*, const double*, const double*,
                         InscribedDraw&) {
  return 1;
}

void draw_inscribed(int, InscribedDraw&, double*) {}

}  // namespace ostrel
