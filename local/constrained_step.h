#pragma once
// A sequential quadratic programming descent from one point, for an
// objective that keeps nonlinear constraints and hands on each point's parts
// (its objective and constraint bodies): forward differences along the
// coordinates give the gradient of f and the Jacobian of the bodies from the
// same n points; a damped BFGS update of Powell keeps a positive definite
// Hessian of the Lagrangian; each step solves a dense quadratic programme
// over the linearised constraints together with the exact bounds and linear
// rows; an l1 merit function decides the line search. Where the swarm and the
// poll see only the rank of a point, and stop where an active curved
// constraint or an equality bends away from every poll direction, this step
// follows the constraint.
#include <vector>

#include "core/constraints.h"
#include "core/evaluator.h"
#include "local/active_set.h"
#include "local/dense_qp.h"

namespace ostrel {

// The programme is dense and forms its projections afresh at each change of
// its active set, some n^3 operations each, up to 2n of them: beyond this
// many variables (at 100, with some 80 constraints active, a programme
// takes a few hundredths of a second) the quasi-Newton descent of
// local/descent.h takes over.
constexpr int kMostConstrainedVariables = 100;

struct ConstrainedStepSettings {
  int budget;         // evaluations it may spend
  double first_step;  // the length of the first step along the steepest descent
  bool blocks;        // the objective takes many points a call
};

class ConstrainedStep {
 public:
  // Descends from x, of ranked value fx, which keeps the bounds and rows
  // (the evaluator's objective has parts). Every point it evaluates keeps
  // them exactly; x and fx end at the point of the lowest ranked value it
  // evaluated when that is lower than fx. It ends when its steps gain next
  // to nothing, the programme has no solution, the line search finds no
  // decrease, the budget is spent, an evaluation fails and failures end the
  // run, the time limit passes or an interrupt is asked for. Returns the
  // evaluations it made.
  int descend(const Constraints& c, Evaluator& evaluator, const ConstrainedStepSettings& settings,
              double* x, double& fx);

 private:
  void start(const Constraints& c, Evaluator& evaluator, const ConstrainedStepSettings& settings,
             const double* x, double fx);
  bool take_step(double& gain);
  int evaluate(int k, const double* points, double* parts);
  bool differences();
  void gradient_from_slopes(const double* slopes, int free, double* gradient);
  void start_metric();
  void update_metric();
  void form_programme(double relax);
  void add_row(const double* normal, double sign, double side, int body);
  void add_kept_rows(double relax);
  void add_bounds();
  void add_linear_rows();
  bool solve_programme();
  // g - sum_i lambda_i (row i of the Jacobian), with the multipliers of the
  // last programme solved.
  void lagrangian_gradient(const double* g, const double* jacobian, double* out) const;
  double merit(const double* parts) const;
  bool line_search(double slope, double& gain);
  void update_weights();
  double miss(const double* parts) const;

  const Constraints* c_ = nullptr;
  Evaluator* evaluator_ = nullptr;
  KeptConstraints kept_;
  int n_ = 0;
  int width_ = 0;
  int budget_ = 0;
  int spent_ = 0;
  bool blocks_ = true;
  double first_step_ = 0.0;
  std::vector<double> weights_;     // of each constraint's miss in the merit function
  std::vector<double> x_, parts_;   // the iterate and its parts
  std::vector<double> before_, taken_;  // the iterate before the last step, and that step
  std::vector<double> g_, jac_;     // the gradient of f, the Jacobian (m x n)
  std::vector<double> b_;           // the Hessian approximation, n x n
  bool scaled_ = false;             // b_ has had its first scaling
  std::vector<double> lambda_;      // the kept constraints' multipliers
  std::vector<double> lagrangian_;  // its gradient at the iterate before, with the step's multipliers
  std::vector<double> rows_, sides_;  // the programme: normals (n each) and sides
  int equalities_ = 0;
  std::vector<int> body_of_;       // the kept constraint of each row of the programme, or -1
  std::vector<double> row_sign_;   // +1: the body's gradient is the row's normal; -1: its negation
  QpSolution step_;
  ActiveSet active_;                // the bounds and rows that hold the iterate
  std::vector<double> leaving_, steps_, lambda_rates_, normal_parts_;
  std::vector<int> owners_;         // the direction of each difference point
  std::vector<double> points_, point_parts_, trial_, scratch_;
  std::vector<double> lowest_point_;
  double lowest_ = 0.0;
};

}  // namespace ostrel
