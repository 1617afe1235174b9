#include "ellipsoid/analytic_centre.h"

#include <algorithm>
#include <cmath>

#include "core/lapack.h"
#include "core/memory.h"

namespace ostrel {

namespace {

constexpr int kDefaultLimit = 100;
constexpr double kDefaultTol = 1e-8;
// Below this Newton decrement the full step stays inside (the barrier is
// self-concordant) and converges quadratically; above it the step is damped
// by 1 / (1 + decrement), which also stays inside and lowers phi by a fixed
// amount.
constexpr double kQuadraticRegion = 0.25;

struct CentreSearch {
  int m, n;
  const double* A;
  const double* b;
  Buffer<double> s, inverse, W, H, step, row_step;

  CentreSearch(int m_, int n_, const double* A_, const double* b_)
      : m(m_),
        n(n_),
        A(A_),
        b(b_),
        s(m),
        inverse(m),
        W(static_cast<std::size_t>(m) * n),
        H(static_cast<std::size_t>(n) * n),
        step(n),
        row_step(m) {}
};

// s = b - A x; false when some slack is not positive (a NaN included).
bool form_slacks(CentreSearch& w, const double* x) {
  std::copy(w.b, w.b + w.m, w.s.begin());
  la::gemv('N', w.m, w.n, -1.0, w.A, w.m, x, 1.0, w.s.data());
  return std::all_of(w.s.begin(), w.s.end(), [](double slack) { return slack > 0.0; });
}

// step = -H^-1 g with g = A^T S^-1 e and H = A^T S^-2 A; returns the Newton
// decrement sqrt(g^T H^-1 g), or -1 when H is not positive definite.
double newton_step(CentreSearch& w) {
  const int m = w.m, n = w.n;
  for (int i = 0; i < m; ++i) w.inverse[i] = 1.0 / w.s[i];
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) {
      const std::size_t e = i + static_cast<std::size_t>(j) * m;
      w.W[e] = w.A[e] * w.inverse[i];
    }
  la::syrk('U', 'T', n, m, 1.0, w.W.data(), m, 0.0, w.H.data(), n);
  if (la::potrf('U', n, w.H.data(), n) != 0) return -1.0;
  la::gemv('T', m, n, -1.0, w.A, m, w.inverse.data(), 0.0, w.step.data());
  const Buffer<double> gradient(w.step.begin(), w.step.end());  // -g
  la::potrs('U', n, 1, w.H.data(), n, w.step.data(), n);
  return std::sqrt(std::max(la::dot(n, gradient.data(), w.step.data()), 0.0));
}

// The longest of the lengths length, length/2, ... that keeps every slack
// positive; 0 when none of 60 halvings does.
double interior_length(CentreSearch& w, double length) {
  la::gemv('N', w.m, w.n, 1.0, w.A, w.m, w.step.data(), 0.0, w.row_step.data());
  for (int halving = 0; halving < 60; ++halving, length *= 0.5) {
    bool inside = true;
    for (int i = 0; i < w.m && inside; ++i) inside = w.s[i] - length * w.row_step[i] > 0.0;
    if (inside) return length;
  }
  return 0.0;
}

}  // namespace

int analytic_centre(int m, int n, const double* A, const double* b, int limit, double tol,
                    double* x, const StopRequest& stop) {
  if (limit <= 0) limit = kDefaultLimit;
  if (tol <= 0) tol = kDefaultTol;
  CentreSearch w(m, n, A, b);
  if (!form_slacks(w, x)) return kCentreUnusable;
  for (int k = 0; k < limit; ++k) {
    if (stop()) return kCentreInterrupted;
    const double decrement = newton_step(w);
    if (decrement < 0.0) return kCentreUnusable;
    if (decrement < tol) return 0;
    const double damped = decrement < kQuadraticRegion ? 1.0 : 1.0 / (1.0 + decrement);
    const double length = interior_length(w, damped);
    if (length == 0.0) return 0;
    la::axpy(n, length, w.step.data(), x);
    if (!form_slacks(w, x)) {  // rounding only: take the step back
      la::axpy(n, -length, w.step.data(), x);
      form_slacks(w, x);
      return 0;
    }
  }
  return 2;
}

}  // namespace ostrel
