#include "ellipsoid/inscribed_ellipsoid.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/lapack.h"
#include "core/memory.h"
#include "core/messages.h"
#include "ellipsoid/low_rank_newton.h"
#include "ellipsoid/many_rows.h"
#include "ellipsoid/step_collapse.h"

namespace ostrel {

namespace {

constexpr double kMuFloor = 1e-8;
constexpr double kDiagonalFloor = 1e-12;
// With many rows the result keeps at least this share of every row's slack.
constexpr double kInsideMargin = 1e-9;
// A step this short has the iteration pinned: the centre has run into a
// row's face (its slack y_i shrinking by the damping factor each iteration
// while the reach h_i stays), and every further step is shorter still.
constexpr double kVanishedStep = 1e-8;

std::size_t at(int i, int j, int ld) { return i + static_cast<std::size_t>(j) * ld; }
std::size_t cells(int rows, int cols) { return static_cast<std::size_t>(rows) * cols; }

bool all_finite(std::size_t count, const double* v) {
  return std::all_of(v, v + count, [](double e) { return std::isfinite(e); });
}

// Largest magnitude in v; a NaN anywhere makes the result NaN, so a broken
// iterate cannot pass the stop test.
double max_abs(int count, const double* v) {
  double largest = 0.0;
  for (int i = 0; i < count; ++i) {
    const double e = std::fabs(v[i]);
    if (std::isnan(e)) return e;
    if (e > largest) largest = e;
  }
  return largest;
}

// The iterate in shifted and scaled coordinates (the polytope is Ahat x <= 1,
// the centre x lives in the caller's c) and the storage kept across
// iterations. The diagonal factors diag(u), diag(z + h) and diag(g) are
// applied as row scalings.
struct EllipsoidSearch {
  int m, n;
  Buffer<double> Ahat;  // A_ij / r_i (m x n)
  Buffer<double> UA;    // diag(u) Ahat, then W = diag(g) X - diag(u) Ahat (m x n)
  Buffer<double> X;     // M^-1 diag(z + h) diag(u) Ahat (m x n)
  Buffer<double> N;     // W^T Ahat (n x n)
  Buffer<int> pivots_n;
  Buffer<double> inverse_work;
  Buffer<double> y, u, z, h, zh, q, g, r2, r3, p, f, a, v, du, dz;  // m each
  Buffer<double> r1;                                                // n; holds dx after the solve

  EllipsoidSearch(int m_, int n_)
      : m(m_),
        n(n_),
        Ahat(cells(m, n)),
        UA(cells(m, n)),
        X(cells(m, n)),
        N(cells(n, n)),
        pivots_n(n),
        inverse_work(std::max(m, n)),
        y(m, 1.0),
        u(m, 1.0),
        z(m),
        h(m),
        zh(m),
        q(m),
        g(m),
        r2(m),
        r3(m),
        p(m),
        f(m),
        a(m),
        v(m),
        du(m),
        dz(m),
        r1(n) {}
};

void scale_rows(const EllipsoidSearch& w, const double* scale, const double* from, double* to) {
  for (int j = 0; j < w.n; ++j)
    for (int i = 0; i < w.m; ++i) to[at(i, j, w.m)] = scale[i] * from[at(i, j, w.m)];
}

// E2 = (Ahat^T diag(u) Ahat)^-1; false when that matrix is singular.
bool form_shape_matrix(EllipsoidSearch& w, double* E2) {
  scale_rows(w, w.u.data(), w.Ahat.data(), w.UA.data());
  la::gemm('T', 'N', w.n, w.n, w.m, 1.0, w.UA.data(), w.m, w.Ahat.data(), w.m, 0.0, E2, w.n);
  if (la::getrf(w.n, w.n, E2, w.n, w.pivots_n.data()) != 0) return false;
  la::getri(w.n, E2, w.n, w.pivots_n.data(), w.inverse_work.data(), std::max(w.m, w.n));
  return true;
}

// The reaches sqrt(a_i^T E2 a_i) of the ellipsoid along the m rows of G:
// with L L^T = E2 (L lower triangular, n x n), the row norms of GL = G L
// (m x n). False when E2 has no Cholesky factor.
bool form_row_reaches(int m, int n, const double* G, const double* E2, double* L, double* GL,
                      double* reach) {
  std::copy(E2, E2 + cells(n, n), L);
  if (la::potrf('L', n, L, n) != 0) return false;
  for (int j = 1; j < n; ++j) std::fill(L + cells(n, j), L + at(j, j, n), 0.0);
  la::gemm('N', 'N', m, n, n, 1.0, G, m, L, n, 0.0, GL, m);
  std::fill(reach, reach + m, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) reach[i] += GL[at(i, j, m)] * GL[at(i, j, m)];
  for (int i = 0; i < m; ++i) reach[i] = std::sqrt(reach[i]);
  return true;
}

// The Newton matrix M = (diag(u) H) .* (diag(u) H)^T + diag(max(z .* g, 1e-12))
// of the iteration, with H = Ahat E2 Ahat^T, in one of two forms.
class NewtonMatrix {
 public:
  NewtonMatrix() = default;
  NewtonMatrix(const NewtonMatrix&) = delete;
  NewtonMatrix& operator=(const NewtonMatrix&) = delete;
  virtual ~NewtonMatrix() = default;
  // The reaches h_i = sqrt(H_ii) of the ellipsoid towards each row; false
  // when E2 turned out not to be a shape matrix.
  virtual bool form_reaches(EllipsoidSearch& w, const double* E2) = 0;
  // H times theta^2, as the start scales u by 1 / theta^2.
  virtual void scale(double theta) = 0;
  // Forms M from u, z and g; false when it is singular.
  virtual bool factor(const EllipsoidSearch& w) = 0;
  // R = M^-1 R for the m x nrhs R (nrhs <= n).
  virtual void solve(int nrhs, double* R) = 0;
};

// H and M as m x m matrices, M solved by LU.
class DenseNewton final : public NewtonMatrix {
 public:
  DenseNewton(int m, int n) : m_(m), n_(n), H_(cells(m, m)), pivots_(m) {}

  bool form_reaches(EllipsoidSearch& w, const double* E2) override {
    la::gemm('N', 'N', m_, n_, n_, 1.0, w.Ahat.data(), m_, E2, n_, 0.0, w.X.data(), m_);
    la::gemm('N', 'T', m_, m_, n_, 1.0, w.X.data(), m_, w.Ahat.data(), m_, 0.0, H_.data(), m_);
    for (int i = 0; i < m_; ++i) w.h[i] = std::sqrt(H_[at(i, i, m_)]);
    return true;
  }
  void scale(double theta) override {
    const double theta2 = theta * theta;
    for (double& e : H_) e *= theta2;
  }
  // M is formed in H's place.
  bool factor(const EllipsoidSearch& w) override {
    for (int j = 0; j < m_; ++j)
      for (int i = 0; i <= j; ++i) {
        const double uh_ij = w.u[i] * H_[at(i, j, m_)];
        const double uh_ji = w.u[j] * H_[at(j, i, m_)];
        H_[at(i, j, m_)] = uh_ij * uh_ji;
        H_[at(j, i, m_)] = uh_ji * uh_ij;
      }
    for (int i = 0; i < m_; ++i) H_[at(i, i, m_)] += std::max(w.z[i] * w.g[i], kDiagonalFloor);
    return la::getrf(m_, m_, H_.data(), m_, pivots_.data()) == 0;
  }
  void solve(int nrhs, double* R) override {
    la::getrs('N', m_, nrhs, H_.data(), m_, pivots_.data(), R, m_);
  }

 private:
  int m_, n_;
  Buffer<double> H_;  // H, then M, then M's LU factors (m x m)
  Buffer<int> pivots_;
};

// H = B B^T kept as B = Ahat L with L L^T = E2 (m x n), and M as
// LowRankNewton's diagonal plus the square of a rank-n matrix.
class StructuredNewton final : public NewtonMatrix {
 public:
  StructuredNewton(int m, int n)
      : m_(m), n_(n), B_(cells(m, n)), L_(cells(n, n)), d_(m), solver_(m, n) {}

  bool form_reaches(EllipsoidSearch& w, const double* E2) override {
    return form_row_reaches(m_, n_, w.Ahat.data(), E2, L_.data(), B_.data(), w.h.data());
  }
  void scale(double theta) override {
    for (double& e : B_) e *= theta;
  }
  bool factor(const EllipsoidSearch& w) override {
    for (int i = 0; i < m_; ++i) d_[i] = std::max(w.z[i] * w.g[i], kDiagonalFloor);
    return solver_.factor(B_.data(), w.u.data(), d_.data());
  }
  void solve(int nrhs, double* R) override { solver_.solve(nrhs, R); }

 private:
  int m_, n_;
  Buffer<double> B_, L_, d_;
  LowRankNewton solver_;
};

// The dense form up to kManyRows rows, and beyond while its m x m system
// costs less than the structured form's O(m p^2), p = n(n+1)/2: m <= 2p,
// where they measure about alike.
std::unique_ptr<NewtonMatrix> newton_matrix(int m, int n, NewtonForm form) {
  const bool dense = form == NewtonForm::by_rows ? !many_rows(m) || m <= 2 * packed_size(n)
                                                 : form == NewtonForm::dense;
  if (dense) return std::make_unique<DenseNewton>(m, n);
  return std::make_unique<StructuredNewton>(m, n);
}

// Shrinks the first ellipsoid by theta until it touches the nearest row, and
// starts every row's slack z from what is left (at least 0.1).
void scale_start(EllipsoidSearch& w, NewtonMatrix& M) {
  double theta = w.y[0] / w.h[0];
  for (int i = 1; i < w.m; ++i) theta = std::min(theta, w.y[i] / w.h[i]);
  const double theta2 = theta * theta;
  for (double& e : w.u) e /= theta2;
  for (double& e : w.h) e *= theta;
  M.scale(theta);
  for (int i = 0; i < w.m; ++i) w.z[i] = std::max(w.y[i] - w.h[i], 0.1);
}

// The residuals r1, r2, r3 for the centring target mu, returned with their
// largest magnitude.
double form_residuals(EllipsoidSearch& w, double& mu) {
  double gap = 0.0;
  for (int i = 0; i < w.m; ++i) {
    w.q[i] = w.h[i] * w.u[i];
    gap += w.z[i] * w.u[i];
  }
  gap /= w.m;
  mu = std::max(gap * std::min(gap, 0.5), kMuFloor);
  la::gemv('T', w.m, w.n, -1.0, w.Ahat.data(), w.m, w.q.data(), 0.0, w.r1.data());
  std::copy(w.y.begin(), w.y.end(), w.r2.begin());
  la::axpy(w.m, -1.0, w.h.data(), w.r2.data());
  la::axpy(w.m, -1.0, w.z.data(), w.r2.data());
  for (int i = 0; i < w.m; ++i) w.r3[i] = mu - w.z[i] * w.u[i];
  const double parts[] = {max_abs(w.n, w.r1.data()), max_abs(w.m, w.r2.data()),
                          max_abs(w.m, w.r3.data())};
  return max_abs(3, parts);  // keeps a NaN, which std::max would drop
}

// The Newton step: dx in r1, du, dz, and a = Ahat dx for the next update of
// y. False when M or N is singular.
bool newton_direction(EllipsoidSearch& w, NewtonMatrix& M) {
  const int m = w.m, n = w.n;
  for (int i = 0; i < m; ++i) w.g[i] = 2.0 * w.q[i];
  if (!M.factor(w)) return false;
  scale_rows(w, w.u.data(), w.Ahat.data(), w.UA.data());
  for (int i = 0; i < m; ++i) w.zh[i] = w.z[i] + w.h[i];
  scale_rows(w, w.zh.data(), w.UA.data(), w.X.data());
  M.solve(n, w.X.data());
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) w.UA[at(i, j, m)] = w.g[i] * w.X[at(i, j, m)] - w.UA[at(i, j, m)];
  for (int i = 0; i < m; ++i) {
    w.p[i] = w.r3[i] / w.u[i];
    w.f[i] = w.r2[i] - w.p[i];
  }
  la::gemm('T', 'N', n, n, m, 1.0, w.UA.data(), m, w.Ahat.data(), m, 0.0, w.N.data(), n);
  la::gemv('T', m, n, 1.0, w.UA.data(), m, w.f.data(), 1.0, w.r1.data());
  if (la::gesv(n, 1, w.N.data(), n, w.pivots_n.data(), w.r1.data(), n) != 0) return false;
  la::gemv('N', m, n, 1.0, w.Ahat.data(), m, w.r1.data(), 0.0, w.a.data());
  for (int i = 0; i < m; ++i) w.v[i] = w.g[i] * (w.a[i] - w.f[i]);
  M.solve(1, w.v.data());
  for (int i = 0; i < m; ++i) {
    w.du[i] = w.u[i] * w.v[i];
    w.dz[i] = w.p[i] - w.z[i] * w.v[i];
  }
  return true;
}

// The damped step length that keeps y, u and z positive: no ratio of change
// below -0.5 is allowed to cost more than the ratio's own bound.
double step_length(const EllipsoidSearch& w, double res) {
  double q = -0.5;
  for (int i = 0; i < w.m; ++i) q = std::min({q, -w.a[i] / w.y[i], w.v[i], w.dz[i] / w.z[i]});
  const double a0 = std::min(-1.0 / q, 1.0);
  const double tau = std::max(1.0 - res, 0.75);
  return tau * a0;
}

// The row whose slack y_i bounds the step's length, -1 when none does (a
// ratio of u or z binds, or the full step fits).
int binding_slack_row(const EllipsoidSearch& w) {
  int row = -1;
  double slack_ratio = -1.0, other_ratio = 0.0;
  for (int i = 0; i < w.m; ++i) {
    const double ratio = -w.a[i] / w.y[i];
    if (ratio < slack_ratio) {
      slack_ratio = ratio;
      row = i;
    }
    other_ratio = std::min({other_ratio, w.v[i], w.dz[i] / w.z[i]});
  }
  return slack_ratio <= other_ratio ? row : -1;
}

void take_step(EllipsoidSearch& w, double alpha, double* c) {
  la::axpy(w.n, alpha, w.r1.data(), c);
  la::axpy(w.m, alpha, w.du.data(), w.u.data());
  la::axpy(w.m, alpha, w.dz.data(), w.z.data());
}

int breakdown(const Messages& messages) {
  messages.say("Singular or non-finite system in MVE\n");
  return 3;
}

// The stop test leaves the ellipsoid up to (1 + |b|) tol of a row's start
// slack across it, and the more rows the looser that gets: E2 is shrunk until
// the ellipsoid keeps kInsideMargin of every row's slack. False when the
// centre is not strictly inside every row.
bool fit_inside(EllipsoidSearch& w, const double* A, const double* b, const double* c, double* E2) {
  const int m = w.m, n = w.n;
  Buffer<double> L(cells(n, n));
  if (!form_row_reaches(m, n, A, E2, L.data(), w.X.data(), w.h.data())) return false;
  std::copy(b, b + m, w.f.begin());
  la::gemv('N', m, n, -1.0, A, m, c, 1.0, w.f.data());
  double room = 1.0 / (1.0 - kInsideMargin);
  for (int i = 0; i < m; ++i) {
    if (!(w.f[i] > 0.0)) return false;
    if (w.f[i] < room * w.h[i]) room = w.f[i] / w.h[i];
  }
  const double shrink = room * (1.0 - kInsideMargin);
  if (shrink < 1.0)
    for (std::size_t e = 0; e < cells(n, n); ++e) E2[e] *= shrink * shrink;
  return true;
}

// Shifts the centre back to the caller's coordinates and, with many rows,
// fits the ellipsoid inside; false when the result is not finite or not
// inside.
bool finish(EllipsoidSearch& w, const double* A, const double* b, const double* x0, double* c,
            double* E2) {
  la::axpy(w.n, 1.0, x0, c);
  if (!all_finite(w.n, c) || !all_finite(cells(w.n, w.n), E2)) return false;
  return !many_rows(w.m) || fit_inside(w, A, b, c, E2);
}

}  // namespace

int max_volume_ellipsoid(int m, int n, const double* A, const double* b, const double* x0,
                         double limit, double tol, double* c, double* E2, NewtonForm form,
                         const StopRequest& stop, const Messages& messages) {
  const double beta = la::nrm2(m, b);
  if (limit <= 0) limit = 50.0;
  if (tol <= 0) tol = 1e-4;
  Buffer<double> r(b, b + m);
  la::gemv('N', m, n, -1.0, A, m, x0, 1.0, r.data());
  if (!std::all_of(r.begin(), r.end(), [](double slack) { return slack > 0.0; })) {
    messages.say("x0 is not interior\n\nAborting\n\n");
    return 2;
  }

  EllipsoidSearch w(m, n);
  const std::unique_ptr<NewtonMatrix> M = newton_matrix(m, n, form);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) w.Ahat[at(i, j, m)] = A[at(i, j, m)] / r[i];
  std::fill(c, c + n, 0.0);
  const double tol2 = (1.0 + beta) * tol;
  double alpha = 0.0;
  bool pinned = false;
  StepCollapse collapse;

  for (int k = 0; static_cast<double>(k) < limit; ++k) {
    if (stop()) return kEllipsoidInterrupted;
    if (k > 0) la::axpy(m, -alpha, w.a.data(), w.y.data());
    if (!form_shape_matrix(w, E2) || !M->form_reaches(w, E2)) return breakdown(messages);
    if (k == 0) scale_start(w, *M);
    double mu = 0.0;
    const double res = form_residuals(w, mu);
    if (!std::isfinite(res)) return breakdown(messages);
    if (res < tol2 && mu <= kMuFloor) return finish(w, A, b, x0, c, E2) ? 0 : breakdown(messages);
    if (!newton_direction(w, *M)) return breakdown(messages);
    alpha = step_length(w, res);
    pinned = alpha < kVanishedStep || collapse.collapsed(alpha, binding_slack_row(w), kVanishedStep,
                                                         std::ceil(limit) - 1 - k);
    if (pinned) break;
    take_step(w, alpha, c);
  }
  if (!finish(w, A, b, x0, c, E2)) return breakdown(messages);
  messages.say(pinned ? "Step length in MVE vanished\n"
                      : "Maximum number of iterations in MVE reached\n");
  return 1;
}

}  // namespace ostrel
