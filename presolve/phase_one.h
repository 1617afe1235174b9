#pragma once
// Whether the bounds and linear rows of a problem leave room for a swarm, by
// the level program maximise t subject to G x + t e <= h (ellipsoid/
// interior_point.h), every row of unit norm so that t is a distance: with
// t* > 0 there is an interior, with t* < 0 no point at all, with t* = 0 a
// flat set whose rows without slack anywhere are its implicit equalities.
//
// The program's point and level are only the method's last iterate; what
// decides is its dual weights y >= 0, checked on their own. With g = G^T y
// over the rows, every feasible x has
//   sum_i y_i (h_i - g_i x) = y^T h - g^T x <= y^T h - min over the box of g^T x,
// which is the excess. An excess below -tolerance proves that no point exists
// (the weighted rows cannot hold together inside the box); one within the
// tolerance proves that the weighted rows, and the sides of the box that
// g leans on, have no slack at any feasible point. The tolerance is
// kPhaseOneTolerance times the magnitudes that cancel in the excess, so that
// rounding in the data and in the method never decides either way.
//
// The program is solved only when neither the box's middle nor the system's
// candidate point is plainly inside: most problems with rows show their
// interior there, and cost O(m n).
#include "core/interrupt.h"
#include "core/memory.h"
#include "reduction/reduction.h"

namespace ostrel {

// Share of the magnitudes in the excess below which it counts as zero: the
// share the reduction allows equalities to miss by. A g_j of a coordinate
// without the bound it would lean on must vanish to rounding instead: any
// less would let a point far out along that coordinate escape the proof.
constexpr double kPhaseOneTolerance = 1e-9;
// A row, or a side of the box, takes part when its weight reaches this share
// of the largest weight; the weights of rows with slack fall with the
// method's complementarity gap, orders of magnitude below.
constexpr double kTakesPart = 1e-5;

// Rows G x <= h (m x n, column by column, each row of unit norm) and a box,
// with the side of the model each row and each side of the box stands for.
struct SideSystem {
  int n = 0;
  Buffer<double> lb, ub;  // n; at or beyond 1e20 in magnitude: absent
  Buffer<int> box_variable;  // n: the model's variable whose bounds the box holds,
                             // -1 for a side the rows imply (not a row of the program)
  int m = 0;
  Buffer<double> G, h;
  Buffer<RowRef> origin;  // m
  // A point to try before the program (n values, or empty): in z, the middle
  // of the model's box taken into the directions the equalities leave free.
  Buffer<double> candidate;
};

// The model's present constraint sides as rows (lower before upper), its
// bounds as the box.
SideSystem sides_of_model(const LinearModel& model);
// The reduced problem's rows; the box of the carried coordinates as their
// variables' bounds, that of the coupled ones as implied by the rows.
SideSystem sides_of_reduction(const Reduction& red);

enum class Verdict {
  interior,     // room for a swarm, or nothing shown otherwise: the run goes on as it would
  flat,         // `tight` holds the sides without slack at any feasible point
  infeasible,   // no point: `tight` holds the sides that take part
  stopped,      // an interrupt request or the caller's stop request ended the program
};

struct PhaseOne {
  Verdict verdict = Verdict::interior;
  double level = 0.0;     // the program's last t
  double excess = 0.0;    // y^T h - min over the box of g^T x
  double miss = 0.0;      // infeasible: every point in the box misses a row by at least this
  Buffer<RowRef> tight;   // rows first, by decreasing weight, then sides of the box
};

PhaseOne phase_one(const SideSystem& sides, const StopRequest& stop = {});

// The excess rule on its own: below -tolerance infeasible, within it flat,
// above it interior.
Verdict verdict_of(double excess, double tolerance);

}  // namespace ostrel
