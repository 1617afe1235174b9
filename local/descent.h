#pragma once
// A quasi-Newton descent from one point on values alone: finite-difference
// gradients along directions that stay feasible, the inverse-Hessian update
// of Broyden, Fletcher, Goldfarb and Shanno, the gradient projection of Rosen
// for the bounds and rows that hold the point, and a backtracking line
// search that never leaves the feasible set. Along a curved valley its steps
// turn with the valley and lengthen where a coordinate poll crawls one axis
// at a time.
#include <vector>

#include "core/constraints.h"
#include "core/evaluator.h"
#include "core/memory.h"
#include "local/active_set.h"
#include "local/descent_rules.h"

namespace ostrel {

// The inverse Hessian is n x n: beyond this many variables it would cost
// more memory than the rest of the run.
constexpr int kMostDescentVariables = 1000;

// What a poll about `centre` (of value `value`) found along the coordinate
// axes: the values at centre + step e_j and centre - step e_j, kNone where
// it has none.
struct AxisValues {
  const double* centre = nullptr;
  double value = 0.0;
  double step = 0.0;
  const double* plus = nullptr;
  const double* minus = nullptr;
};

struct DescentSettings {
  int budget;         // evaluations it may spend
  double first_step;  // the longest first step
  bool blocks;        // the objective takes many points a call
  // The poll's values about the leader, whose curvatures along the axes
  // (found by the descent itself along axes the poll left untried) give
  // every fresh metric its diagonal; null: fresh metrics are the identity.
  const AxisValues* axes = nullptr;
};

class LocalDescent {
 public:
  // Descends from x, feasible with value fx, as `settings` say. Every point it
  // evaluates passes the exact feasibility test; x and fx end at the lowest
  // point it evaluated when that is lower than the start. It ends at a point
  // where no constraint holds it back for no reason and the gradient along the
  // others vanishes, when a line search finds no decrease, the budget is spent,
  // an evaluation fails and failures end the run, the time limit passes or an
  // interrupt is asked for. Returns the evaluations it made.
  int descend(const Constraints& c, Evaluator& evaluator, const DescentSettings& settings,
              double* x, double& fx);

 private:
  bool may_evaluate() const;
  int evaluate(int k, const double* points, double* values);
  bool gradient(const double* x, double fx);
  bool search_direction(double size, double longest);
  bool release_constraints(double along);
  bool crosses_released() const;
  void form_row_rates();
  int blocking_row(double size, double longest);
  double approach(int k) const;
  double row_limit();
  RowsAtPoint rows_at_x() const;
  RowsAtPoint rows_at(const double* point);
  bool line_search(double first, double slope, double* x, double& fx);
  void update_inverse_hessian();
  bool form_start_metric(const AxisValues& axes);
  bool queue_axis_point(const double* centre, int j, double offset);
  int evaluate_axis_points();
  void metric_from_identity();
  void start_metric_afresh();
  bool take_step(double* x, double& fx, double longest);
  bool start_metric_fits(double before, double after) const;

  const Constraints* c_ = nullptr;
  Evaluator* evaluator_ = nullptr;
  DescentSettings settings_{};
  int budget_ = 0;
  int spent_ = 0;
  bool scaled_ = false;  // the inverse Hessian has had its first scaling
  // The inverse curvatures along the axes that fresh metrics start from,
  // when `start_metric_on_`; `on_start_metric_`: the current direction
  // comes from it unchanged.
  std::vector<double> curvatures_, start_metric_;
  Buffer<double> plus_, minus_;  // the values along +e_j and -e_j, kNone: none
  Buffer<double> plus_at_, minus_at_;  // their offsets from the centre
  bool start_metric_on_ = false;
  bool on_start_metric_ = false;
  ActiveSet active_;
  std::vector<int> released_;  // constraints released for the current direction
  std::vector<double> slopes_;  // along the leaving direction of each active constraint
  Buffer<double> h_;           // inverse Hessian, n x n
  Buffer<double> g_;           // the gradient at x
  Buffer<double> g_before_;    // at the point before the last step
  Buffer<double> lambda_;      // the multipliers of the independent active constraints
  Buffer<double> d_, s_, y_, hu_, u_, v_, qg_, trial_;
  Buffer<double> x_before_;    // the point before the current step
  // The gradient's leaving directions (after the free ones of the active
  // set), its difference points with their signed steps and directions, and
  // their values.
  Buffer<double> leaving_, points_, steps_, values_;
  Buffer<double> along_;         // x . v along each difference direction
  std::vector<int> owners_;
  Buffer<double> row_norms_;     // the largest |a_kj| of each row
  RowExtent row_extent_;         // how far a move can take the rows
  RowsAtPoint centre_rows_{};    // the rows at the centre of the axis points
  Buffer<double> row_rates_;     // a_k . d for the current d
  double reach_ = 0.0;           // the largest |d_j| of the current d
  Buffer<double> scratch_;       // the rows of the feasibility test
  Buffer<double> lowest_point_;  // the lowest point evaluated, and its value
  double lowest_ = 0.0;
};

}  // namespace ostrel
