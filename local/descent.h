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

struct DescentSettings {
  int budget;         // evaluations it may spend
  double first_step;  // the longest first step
  bool blocks;        // the objective takes many points a call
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
  bool line_search(double first, double slope, double* x, double& fx);
  void update_inverse_hessian();

  const Constraints* c_ = nullptr;
  Evaluator* evaluator_ = nullptr;
  DescentSettings settings_{};
  int budget_ = 0;
  int spent_ = 0;
  bool scaled_ = false;  // the inverse Hessian has had its first scaling
  ActiveSet active_;
  std::vector<int> released_;  // constraints released for the current direction
  std::vector<double> slopes_;  // along the leaving direction of each active constraint
  Buffer<double> h_;           // inverse Hessian, n x n
  Buffer<double> g_;           // the gradient at x
  Buffer<double> g_before_;    // at the point before the last step
  Buffer<double> lambda_;      // the multipliers of the independent active constraints
  Buffer<double> d_, s_, y_, hu_, u_, v_, qg_, trial_;
  // The gradient's leaving directions (after the free ones of the active
  // set), its difference points with their signed steps and directions, and
  // their values.
  Buffer<double> leaving_, points_, steps_, values_;
  Buffer<double> along_;         // x . v along each difference direction
  std::vector<int> owners_;
  Buffer<double> row_norms_;     // the largest |a_kj| of each row
  RowExtent row_extent_;         // how far a move can take the rows
  Buffer<double> row_rates_;     // a_k . d for the current d
  double reach_ = 0.0;           // the largest |d_j| of the current d
  Buffer<double> scratch_;       // the rows of the feasibility test
  Buffer<double> lowest_point_;  // the lowest point evaluated, and its value
  double lowest_ = 0.0;
};

}  // namespace ostrel
