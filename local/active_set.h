#pragma once
// The constraints that hold a point of the local descent: the bounds it
// rests on and the rows without slack, with an orthonormal basis of their
// normals, a basis of the directions along all of them, and the directions
// that leave one of them while keeping the others.
#include <vector>

#include "core/constraints.h"
#include "core/memory.h"

namespace ostrel {

class ActiveSet {
 public:
  // The bounds x rests on (to a negligible share of x) and the rows whose
  // slack is negligible beside the size of their terms; then factor().
  // Returns whether they differ from those the last find() gave, or there
  // was none since forget().
  bool find(const Constraints& c, const double* x);
  void forget() { found_any_ = false; }
  // Row k joins the set (a direction would cross it at once); then factor().
  void add_row(int k);
  // The constraint of independent normal p leaves the set; then factor().
  // Returns its code, for outward_rate.
  int release(int p);
  // How fast d moves out of the constraint of `code` (its outward normal . d).
  double outward_rate(int code, const double* d) const;
  // Gram-Schmidt on the normals in the order they joined (the bounds before
  // the rows): N = Q R over the normals independent of those before them
  // (the others are implied by them). The basis Z of the directions along
  // every active constraint is the free axes when no row is active, else
  // the coordinate axes orthogonalised against Q and each other.
  void factor();

  bool has_row(int k) const;
  bool has_rows() const;
  // A row is among the active constraints.
  bool holds_rows() const;
  int independent() const { return static_cast<int>(kept_.size()); }
  int free_directions() const { return static_cast<int>(z_.size() / un()); }
  const double* free_direction(int i) const { return z_.data() + i * un(); }
  const double* slacks() const { return slack_.data(); }

  // v = -Q R^-T e_p: the direction that leaves the constraint of independent
  // normal p at unit rate and keeps every other one.
  void leaving_direction(int p, double* v) const;
  // out = in less its components along the active normals.
  void project(const double* in, double* out) const;
  // The multipliers of g + N lambda = 0 from the projections Q'g; lambda[p]
  // < 0 says that leaving constraint p decreases f.
  void multipliers(const double* g, double* lambda) const;
  // Q'g from the multipliers: -R lambda.
  void normal_components(const double* lambda, double* qg) const;
  const double* normal(int p) const { return q_.data() + p * un(); }
  // Turns d a little into the interior of every active row, by `share` of its
  // length.
  void tilt_inward(double share, double* d) const;

 private:
  std::size_t un() const { return static_cast<std::size_t>(c_.n); }
  // The codes of active_.
  int row_code(int k) const { return c_.n + 1 + k; }
  bool is_row(int code) const { return code > c_.n; }
  int row_of(int code) const { return code - c_.n - 1; }
  static int variable_of(int code) { return (code < 0 ? -code : code) - 1; }
  void outward_normal(int code, double* v) const;
  std::vector<char> take_bound_axes();
  void take_row_normals();
  void take_free_axes(const std::vector<char>& held);
  void orthogonalise_free_axes(const std::vector<char>& held);

  Constraints c_;  // the view find() was given (it owns no storage)
  // -(j+1): the lower bound of x_j; j+1: its upper bound; n+1+k: row k.
  std::vector<int> active_;
  std::vector<int> found_;  // what the last find() gave, sorted
  bool found_any_ = false;
  Buffer<double> slack_;                // b - A x
  Buffer<double> term_size_;            // |b_k| + sum_j |a_kj x_j|
  Buffer<double> q_;                    // orthonormal normals, n each
  std::vector<std::vector<double>> r_;  // the columns of R
  std::vector<int> kept_;               // the active constraint of each column of Q
  Buffer<double> z_;                    // the free basis, n each
  Buffer<double> scratch_;
};

}  // namespace ostrel
