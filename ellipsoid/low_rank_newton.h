#pragma once
// The Newton matrix of the inscribed ellipsoid's iteration,
//   M = diag(d) + diag(u) (H .* H) diag(u),  H = B B^T  (B is m x n),
// solved through its structure instead of as a dense m x m matrix. With
// k_i = svec(b_i b_i^T), the p = n(n+1)/2 products b_ij b_il (j <= l) of row
// i, those with j < l times sqrt(2), the entries of H .* H are k_i . k_j, so
//   M = D^1/2 (I + V V^T) D^1/2,  V = diag(u ./ sqrt(d)) K  (m x p),
// and Woodbury's identity solves I + V V^T with the Cholesky factor of the
// p x p matrix S = I + V^T V. S's eigenvalues are at least 1 however small d
// gets, so the factorisation stays defined at the iteration's floor of d;
// there a row of V is large and y - V S^-1 V^T y loses digits to
// cancellation, which refinement against the product (I + V V^T) x wins
// back. Time O(m p^2) to factorise, O(m p) per right-hand side; memory m p.
#include "core/memory.h"

namespace ostrel {

int packed_size(int n);  // n(n+1)/2

class LowRankNewton {
 public:
  // Storage for m rows and up to n right-hand sides at a time; each solve
  // refines its first pass at most `refinement_steps` times.
  LowRankNewton(int m, int n, int refinement_steps = kRefinementSteps);

  static constexpr int kRefinementSteps = 3;

  // Forms and factorises S for B (m x n, column by column), u and d (m
  // values, d > 0). False when S is not numerically positive definite.
  bool factor(const double* B, const double* u, const double* d);

  // Overwrites R (m x nrhs, leading dimension m, nrhs <= n) with M^-1 R.
  void solve(int nrhs, double* R);

 private:
  // C = alpha op(V) X + beta C for nrhs columns of X (op(V) is V or V^T).
  void times_v(char trans, int nrhs, double alpha, const double* X, double beta, double* C);
  // Y = (I + V V^T)^-1 Y by Woodbury's identity, in one pass.
  void apply_inverse(int nrhs, double* Y);
  // residual_ = rhs_ - (I + V V^T) X; returns its largest magnitude.
  double form_residual(int nrhs, const double* X);

  int m_, n_, p_, refinement_steps_;
  Buffer<double> V_;           // m x p
  Buffer<double> S_;           // p x p, its Cholesky factor in the upper triangle
  Buffer<double> root_d_;      // sqrt(d)
  Buffer<double> rhs_;         // D^-1/2 R, the scaled right-hand sides (m x n)
  Buffer<double> residual_;    // m x n
  Buffer<double> correction_;  // m x n
  Buffer<double> reduced_;     // p x n
};

}  // namespace ostrel
