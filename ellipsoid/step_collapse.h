#pragma once
// The inscribed ellipsoid's iteration, once its centre has run into a row's
// face, is pinned there: each step goes the damping factor tau's share of the
// way to that row, the row's slack y_i shrinks by 1 - tau (a quarter while the
// residual is large), and the next step is shorter by as much. From there the
// steps only shrink until they vanish, the run's failure, which takes a dozen
// more iterations of the full Newton system when the first few already show
// it. A StepCollapse watches the steps and says when they show it, so that
// the run fails at once instead. The rule is kept narrow, one row and three
// steps in a row each at most a third of the one before, since a run that
// would have recovered must not be cut short: a converging run's steps grow
// towards the full step, and none of the converging runs tried, random
// polytopes and boxes cut by slabs anywhere, showed such a collapse.
namespace ostrel {

class StepCollapse {
 public:
  // A collapse is this many steps in a row, each bound by the slack of the
  // same row and at most kRatio times the one before.
  static constexpr int kSteps = 3;
  static constexpr double kRatio = 1.0 / 3.0;

  // Records the step `alpha` bound by the slack of row `binding_row` (-1
  // when another ratio bound it). True when the steps so far have collapsed
  // and, shrinking by kRatio an iteration, fall below `vanished` within
  // `iterations_left` more iterations.
  bool collapsed(double alpha, int binding_row, double vanished, double iterations_left);

 private:
  double last_alpha_ = 0.0;
  int last_row_ = -1;
  int collapsed_steps_ = 0;
};

}  // namespace ostrel
