#pragma once
// The first swarm of a problem with linear rows is drawn inside the largest
// ellipsoid { c + L w : |w| <= 1 } that fits in the polytope formed by the rows
// and the present bounds.
#include "core/memory.h"

namespace ostrel {

struct InscribedDraw {
  Buffer<double> c;  // centre (n)
  Buffer<double> L;  // lower triangular, L L^T = E2 (n x n, column by column)
  Buffer<double> w;  // direction of the current draw (n)
  Buffer<double> y;  // L w (n)
};

// Builds `draw` for the polytope A x <= b (m >= 1 rows) and the present
// bounds, retrying once on invented bounds when a computation fails.
// Returns 0 on success, 1 on failure (messages printed, `draw` left empty).
int setup_inscribed_draw(int n, int m, const double* lb, const double* ub, const double* A,
                         const double* b, InscribedDraw& draw);

// Writes one point c + t L w into x (n values), taking n + 1 random draws.
void draw_inscribed(int n, InscribedDraw& draw, double* x);

}  // namespace ostrel
