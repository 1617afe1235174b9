#pragma once
// What the front end does with a problem's bounds and linear rows before the
// optimizer sees them: bounds that cross, equalities and fixed variables (the
// reduction), the implicit equalities of a flat polytope, and the proof that
// no point exists. A problem without any of these is a presolve that changed
// nothing: the optimizer gets it as it was read.
#include "core/interrupt.h"
#include "core/memory.h"
#include "presolve/phase_one.h"
#include "reduction/reduction.h"

namespace ostrel {

enum class PresolveStatus {
  unchanged,     // optimize the model as it is
  reduced,       // optimize over the reduction's z
  single_point,  // evaluate the reduction's one point
  infeasible,    // no point: crossed, conflicts or taking_part says why
  stopped,       // the caller's stop request ended the reduction or the phase one
};

// Rounds of implicit equalities: each round finds all that the polytope of
// the round before has, so a second one only meets what rounding hid.
constexpr int kImplicitRounds = 3;

// `model` points into the record's own arrays: it moves, it is not copied.
struct Presolve {
  Presolve() = default;
  Presolve(Presolve&&) = default;
  Presolve& operator=(Presolve&&) = default;
  Presolve(const Presolve&) = delete;
  Presolve& operator=(const Presolve&) = delete;

  PresolveStatus status = PresolveStatus::unchanged;
  // The model the run solves: the one read, with each implicit equality's
  // constraint side made both sides and each of its bounds made both bounds.
  Buffer<double> lb, ub, lo, hi;
  LinearModel model;            // views of the above and of the model's A
  Reduction reduction;          // reduced, single_point, or infeasible by the equalities
  bool has_reduction = false;   // `reduction` holds the model's
  Buffer<RowRef> implicit;      // the sides found to hold at every feasible point
  // Infeasible: a variable whose lower bound lies above its upper one (-1:
  // none); else the reduction's conflicts; else the sides of the phase one's
  // proof, with the distance by which every point misses one of them.
  int crossed = -1;
  Buffer<RowRef> taking_part;
  double miss = 0.0;
  bool with_equalities = false;  // the proof is in the directions the equalities leave free
};

// `model` (and the arrays it points to) must outlive the result. `stop` is
// asked where the reduction and the phase one's iterations look at the
// interrupt request; `rule` is the reduction's (reduction/reduction.h).
Presolve presolve(const LinearModel& model, const StopRequest& stop = {},
                  ReductionRule rule = ReductionRule::orthonormal);

}  // namespace ostrel
