#include "ellipsoid/low_rank_newton.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/lapack.h"

namespace ostrel {

namespace {

// Refinement: a step is kept when it shrinks the residual, and the next one
// is tried only while the last shrank it at least kWorthwhileGain times, at
// most the run's refinement steps in all, and not once the residual is at rounding level
// beside the right-hand side. Near the floor of d the first pass can lose
// most of its digits; one or two steps bring them back.
constexpr double kWorthwhileGain = 4.0;
constexpr double kRoundingLevel = 16.0 * DBL_EPSILON;

std::size_t cells(int rows, int cols) { return static_cast<std::size_t>(rows) * cols; }

void divide_rows(int m, int cols, const double* by, double* R) {
  for (int c = 0; c < cols; ++c)
    for (int i = 0; i < m; ++i) R[i + cells(m, c)] /= by[i];
}

double largest_magnitude(std::size_t size, const double* v) {
  double largest = 0.0;
  for (std::size_t e = 0; e < size; ++e) largest = std::max(largest, std::fabs(v[e]));
  return largest;
}

}  // namespace

int packed_size(int n) { return n * (n + 1) / 2; }

LowRankNewton::LowRankNewton(int m, int n, int refinement_steps)
    : m_(m),
      n_(n),
      p_(packed_size(n)),
      refinement_steps_(refinement_steps),
      V_(cells(m, p_)),
      S_(cells(p_, p_)),
      root_d_(m),
      rhs_(cells(m, n)),
      residual_(cells(m, n)),
      correction_(cells(m, n)),
      reduced_(cells(p_, n)) {}

bool LowRankNewton::factor(const double* B, const double* u, const double* d) {
  for (int i = 0; i < m_; ++i) root_d_[i] = std::sqrt(d[i]);
  const double root2 = std::sqrt(2.0);
  int column = 0;
  for (int j = 0; j < n_; ++j) {
    const double* bj = B + cells(m_, j);
    for (int l = j; l < n_; ++l, ++column) {
      const double* bl = B + cells(m_, l);
      const double weight = l == j ? 1.0 : root2;
      double* v = V_.data() + cells(m_, column);
      for (int i = 0; i < m_; ++i) v[i] = weight * bj[i] * bl[i] * (u[i] / root_d_[i]);
    }
  }
  std::fill(S_.begin(), S_.end(), 0.0);
  for (int k = 0; k < p_; ++k) S_[k + cells(p_, k)] = 1.0;
  la::syrk('U', 'T', p_, m_, 1.0, V_.data(), m_, 1.0, S_.data(), p_);
  return la::potrf('U', p_, S_.data(), p_) == 0;
}

void LowRankNewton::times_v(char trans, int nrhs, double alpha, const double* X, double beta,
                            double* C) {
  const int rows = trans == 'T' ? p_ : m_, inner = trans == 'T' ? m_ : p_;
  if (nrhs == 1) {
    la::gemv(trans, m_, p_, alpha, V_.data(), m_, X, beta, C);
  } else {
    la::gemm(trans, 'N', rows, nrhs, inner, alpha, V_.data(), m_, X, inner, beta, C, rows);
  }
}

void LowRankNewton::apply_inverse(int nrhs, double* Y) {
  times_v('T', nrhs, 1.0, Y, 0.0, reduced_.data());
  la::potrs('U', p_, nrhs, S_.data(), p_, reduced_.data(), p_);
  times_v('N', nrhs, -1.0, reduced_.data(), 1.0, Y);
}

double LowRankNewton::form_residual(int nrhs, const double* X) {
  const std::size_t size = cells(m_, nrhs);
  for (std::size_t e = 0; e < size; ++e) residual_[e] = rhs_[e] - X[e];
  times_v('T', nrhs, 1.0, X, 0.0, reduced_.data());
  times_v('N', nrhs, -1.0, reduced_.data(), 1.0, residual_.data());
  return largest_magnitude(size, residual_.data());
}

void LowRankNewton::solve(int nrhs, double* R) {
  const std::size_t size = cells(m_, nrhs);
  divide_rows(m_, nrhs, root_d_.data(), R);
  std::copy(R, R + size, rhs_.begin());
  apply_inverse(nrhs, R);
  double residual = form_residual(nrhs, R);
  const double rounding = kRoundingLevel * largest_magnitude(size, rhs_.data());
  for (int step = 0; step < refinement_steps_ && residual > rounding; ++step) {
    std::copy(residual_.begin(), residual_.begin() + size, correction_.begin());
    apply_inverse(nrhs, correction_.data());
    la::axpy(static_cast<int>(size), 1.0, correction_.data(), R);
    const double refined = form_residual(nrhs, R);
    if (!(refined < residual)) {  // no gain (or a NaN): the step is taken back
      la::axpy(static_cast<int>(size), -1.0, correction_.data(), R);
      break;
    }
    const bool worthwhile = kWorthwhileGain * refined <= residual;
    residual = refined;
    if (!worthwhile) break;
  }
  divide_rows(m_, nrhs, root_d_.data(), R);
}

}  // namespace ostrel
