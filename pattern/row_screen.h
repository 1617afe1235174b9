#pragma once
// The linear rows of a coordinate poll's feasibility test, decided without
// forming A t where no rounding can change the answer.
//
// A trial point t of the coordinate basis differs from the leader's y in one
// coordinate, by a step of about delta. Its exact row test forms A t (a
// product of m x n) and passes when no slack b - A t comes out below 0. The
// slacks at y are known, and the slack of row k at t differs from the one at
// y by a_ki times the step, up to the rounding of both products, which is
// bounded whatever order the sums take. So when the smallest slack at y, less
// that bound, exceeds the largest |a_ki| times the step, every row of t comes
// out nonnegative: the exact test would pass, and the screen says so without
// forming A t. Anywhere near a row it says nothing, and the exact test runs.
#include "core/constraints.h"
#include "core/memory.h"

namespace ostrel {

// What the rows of a trial point will surely do in the exact test.
enum class RowVerdict { hold, fail, unsure };

class RowScreen {
 public:
  // Prepares for the trial points around y, whose slacks b - A y as
  // Constraints::slacks forms them are given (c has rows). The sizes of A's
  // rows and columns are found at the first call and kept: the problem of a
  // run does not change.
  void prepare(const Constraints& c, const double* y, const double* slacks);

  // True only when every row's slack at t is sure to come out >= 0 in the
  // exact test, t being y with coordinate `axis` replaced by `t_axis`, formed
  // as y_axis +- delta (every other coordinate is y's, as for delta finite).
  // False says nothing: then the exact test decides.
  bool rows_hold(int axis, double delta, double t_axis) const;

  // The verdict on the rows of t = y + step d, formed by trial_point, whose
  // row rates A d are in `rates`: d's column of A for a coordinate direction
  // (step = sign * delta), the product formed by the BLAS (core/lapack.h) for any
  // other (step = delta). `spread` is delta times the largest |d_j|. O(m).
  RowVerdict rows_along(const double* rates, double step, double spread) const;

 private:
  void measure_rows(const Constraints& c);
  void measure_margins(const double* slacks, double largest);

  Buffer<double> column_bound_;  // max_k |a_kj| for each column j
  Buffer<double> row_sum_;       // sum_j |a_kj| for each row k
  bool rows_moderate_ = false;   // every column bound and row sum far from overflow
  double rounding_ = 0.0;        // a bound on the relative rounding of a row's product
  double headroom_ = 0.0;        // the smallest slack at y less its rounding bound
  bool usable_ = false;          // every number finite and far from overflow
  // Row by row: the slack at y, the part of its rounding bound that does not
  // grow with the step, and the part that grows with the spread.
  Buffer<double> slack_, fixed_margin_, spread_margin_;
};

}  // namespace ostrel
