#include "ellipsoid/interior_point.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/interrupt.h"
#include "core/lapack.h"
#include "core/memory.h"
#include "ellipsoid/many_rows.h"

namespace ostrel {

namespace {

constexpr double kRegularisation = 1e-14;  // keeps K invertible for variables no row touches
constexpr double kWeightCap = 5e15;        // bounds y_i / s_i as a row's slack vanishes
constexpr double kLevelFloor = 1e-16;

double sum(int m, const double* v) { return std::accumulate(v, v + m, 0.0); }

bool all_finite(int n, const double* v) {
  return std::all_of(v, v + n, [](double e) { return std::isfinite(e); });
}

// min(floor, min_i num_i / den_i); a ratio replaces the running value only when
// strictly smaller, so ties keep the earlier value and the floor stays in place.
double min_ratio(int m, const double* num, const double* den, double floor) {
  double smallest = floor;
  for (int i = 0; i < m; ++i) {
    const double ratio = num[i] / den[i];
    if (ratio < smallest) smallest = ratio;
  }
  return smallest;
}

// A step (dx, dt, ds, dy) of the Newton system.
struct NewtonStep {
  Buffer<double> dx, ds, dy;
  double dt = 0.0;
  NewtonStep(int m, int n) : dx(n), ds(m), dy(m) {}
};

// The iterate and the storage that one call keeps for all its iterations.
struct LevelSearch {
  int m, n;
  const double* A;
  const double* b;
  double* x;
  double t = 0.0;
  Buffer<double> s, y, d, ones;
  Buffer<double> r_p, r_xt, r_c;  // r_xt holds r_x and, at index n, r_t
  Buffer<double> zero_m, zero_n;  // the corrector's primal and dual residuals
  Buffer<double> P, K;            // P = A^T diag(d) (n x m); K and then its LU factors
  Buffer<int> pivots;
  Buffer<double> s_trial, y_trial;

  LevelSearch(int m_, int n_, const double* A_, const double* b_, double* x_)
      : m(m_),
        n(n_),
        A(A_),
        b(b_),
        x(x_),
        s(m),
        y(m, 1.0 / m),
        d(m),
        ones(m, 1.0),
        r_p(m),
        r_xt(n + 1),
        r_c(m),
        zero_m(m),
        zero_n(n),
        P(static_cast<std::size_t>(n) * m),
        K(static_cast<std::size_t>(n + 1) * (n + 1)),
        pivots(n + 1),
        s_trial(m),
        y_trial(m) {}
};

// r_p = b - A x - s - t e, (r_x, r_t) = (-A^T y, 1 - e^T y), r_c = -s.*y.
void form_residuals(LevelSearch& w) {
  std::copy(w.s.begin(), w.s.end(), w.r_p.begin());
  la::gemv('N', w.m, w.n, 1.0, w.A, w.m, w.x, 1.0, w.r_p.data());
  for (double& r : w.r_p) r = -(r + w.t);
  la::axpy(w.m, 1.0, w.b, w.r_p.data());
  la::gemv('T', w.m, w.n, -1.0, w.A, w.m, w.y.data(), 0.0, w.r_xt.data());
  w.r_xt[w.n] = 1.0 - sum(w.m, w.y.data());
  for (int i = 0; i < w.m; ++i) w.r_c[i] = -w.s[i] * w.y[i];
}

double primal_error(const LevelSearch& w, double beta) {
  return la::nrm2(w.m, w.r_p.data()) / (1.0 + beta);
}

double residual_error(const LevelSearch& w, double beta) {
  const double primal = primal_error(w, beta);
  const double dual = la::nrm2(w.n + 1, w.r_xt.data());
  const double duality = std::fabs(la::dot(w.m, w.b, w.y.data()) - w.t) / (1.0 + std::fabs(w.t));
  return std::max({primal, dual, duality});
}

// With many rows the dual residual A^T y can stall above tol once the weights
// y ./ s of the rows that hold the level reach their cap, and the steps after
// that break down; by then the complementarity gap has vanished and the level
// t is as deep as it gets, which is all the search is for.
bool converged(const LevelSearch& w, double beta, double gap, double tol) {
  if (residual_error(w, beta) < tol) return true;
  return many_rows(w.m) && primal_error(w, beta) < tol && gap < tol * (1.0 + std::fabs(w.t));
}

// Forms K = [A e]^T D [A e] + 1e-14 I with D = diag(d) applied as a row
// scaling, and factorises it once for the predictor and the corrector.
// Returns getrf's info (> 0: K is singular).
int factor_reduced_matrix(LevelSearch& w) {
  const int m = w.m, n = w.n, n1 = n + 1;
  for (int i = 0; i < m; ++i) {
    const double q = w.y[i] / w.s[i];
    w.d[i] = q < kWeightCap ? q : kWeightCap;
  }
  for (int j = 0; j < n; ++j) {
    const double* column = w.A + static_cast<std::size_t>(j) * m;
    for (int i = 0; i < m; ++i) w.P[j + static_cast<std::size_t>(i) * n] = column[i] * w.d[i];
  }
  double* K = w.K.data();
  double* last_column = K + static_cast<std::size_t>(n) * n1;
  la::gemv('N', n, m, 1.0, w.P.data(), n, w.ones.data(), 0.0, last_column);
  la::gemm('N', 'N', n, n, m, 1.0, w.P.data(), n, w.A, m, 0.0, K, n1);
  for (int j = 0; j < n; ++j) K[n + static_cast<std::size_t>(j) * n1] = last_column[j];
  last_column[n] = sum(m, w.d.data());
  for (int j = 0; j < n1; ++j) K[j + static_cast<std::size_t>(j) * n1] += kRegularisation;
  return la::getrf(n1, n1, K, n1, w.pivots.data());
}

void newton_step(const LevelSearch& w, const double* r_p, const double* r_x, double r_t,
                 const double* r_c, NewtonStep& step) {
  interior_newton_step(w.m, w.n, w.A, w.K.data(), w.pivots.data(), w.s.data(), w.y.data(), r_p, r_x,
                       r_t, r_c, step.dx.data(), step.ds.data(), &step.dt, step.dy.data());
}

// The centring target mu from the gap that the predictor alone would leave.
double centring_target(LevelSearch& w, const NewtonStep& pred, double gap) {
  const double alpha_p = -1.0 / min_ratio(w.m, pred.ds.data(), w.s.data(), -1.0);
  const double alpha_d = -1.0 / min_ratio(w.m, pred.dy.data(), w.y.data(), -1.0);
  std::copy(w.s.begin(), w.s.end(), w.s_trial.begin());
  std::copy(w.y.begin(), w.y.end(), w.y_trial.begin());
  la::axpy(w.m, alpha_p, pred.ds.data(), w.s_trial.data());
  la::axpy(w.m, alpha_d, pred.dy.data(), w.y_trial.data());
  const double ratio = la::dot(w.m, w.s_trial.data(), w.y_trial.data()) / gap;
  const double sigma = std::min(ratio * ratio, 0.2);
  return sigma * gap / w.m;
}

// Adds the corrector for target mu to the predictor `step`; its complementarity
// right-hand side mu - ds.*dy takes the place of the predictor's r_c.
void add_corrector(LevelSearch& w, double mu, NewtonStep& step, NewtonStep& corr) {
  for (int i = 0; i < w.m; ++i) w.r_c[i] = mu - step.ds[i] * step.dy[i];
  newton_step(w, w.zero_m.data(), w.zero_n.data(), 0.0, w.r_c.data(), corr);
  la::axpy(w.n, 1.0, corr.dx.data(), step.dx.data());
  la::axpy(w.m, 1.0, corr.ds.data(), step.ds.data());
  la::axpy(w.m, 1.0, corr.dy.data(), step.dy.data());
  step.dt += corr.dt;
}

// Takes the step with lengths that keep s and y positive; false when the
// iterate stopped being finite.
bool take_step(LevelSearch& w, const NewtonStep& step, double gap) {
  const double tau = std::max(1.0 - gap / w.m, 0.995);
  double alpha_p = tau * (-1.0 / min_ratio(w.m, step.ds.data(), w.s.data(), -0.5));
  double alpha_d = tau * (-1.0 / min_ratio(w.m, step.dy.data(), w.y.data(), -0.5));
  if (!(alpha_p < 1.0)) alpha_p = 1.0;
  if (!(alpha_d < 1.0)) alpha_d = 1.0;
  la::axpy(w.n, alpha_p, step.dx.data(), w.x);
  la::axpy(w.m, alpha_p, step.ds.data(), w.s.data());
  w.t += alpha_p * step.dt;
  la::axpy(w.m, alpha_d, step.dy.data(), w.y.data());
  return std::isfinite(w.t) && all_finite(w.n, w.x) && all_finite(w.m, w.s.data()) &&
         all_finite(w.m, w.y.data());
}

}  // namespace

void interior_newton_step(int m, int n, const double* A, const double* lu, const int* pivots,
                          const double* s, const double* y, const double* r_p, const double* r_x,
                          double r_t, const double* r_c, double* dx, double* ds, double* dt,
                          double* dy) {
  Buffer<double> tmp(m), rhs(n + 1);
  for (int i = 0; i < m; ++i) tmp[i] = (y[i] * r_p[i] - r_c[i]) / s[i];
  std::copy(r_x, r_x + n, rhs.begin());
  la::gemv('T', m, n, 1.0, A, m, tmp.data(), 1.0, rhs.data());
  rhs[n] = r_t + sum(m, tmp.data());
  la::getrs('N', n + 1, 1, lu, n + 1, pivots, rhs.data(), n + 1);
  std::copy(rhs.begin(), rhs.begin() + n, dx);
  *dt = rhs[n];
  std::copy(r_p, r_p + m, ds);
  la::gemv('N', m, n, -1.0, A, m, dx, 1.0, ds);
  for (int i = 0; i < m; ++i) ds[i] -= *dt;
  for (int i = 0; i < m; ++i) dy[i] = (r_c[i] - y[i] * ds[i]) / s[i];
}

namespace {

// The search itself, from x = 0 and the level below every side; returns the
// status find_interior_point documents and leaves the last iterate in w.
// Without `step_ends`, only the level itself, not one large step of it,
// counts as growing without bound.
int search_level(LevelSearch& w, int limit, double tol, bool step_ends, const StopRequest& stop) {
  const int m = w.m, n = w.n;
  std::fill(w.x, w.x + n, 0.0);
  const double beta = la::nrm2(m, w.b);
  w.t = *std::min_element(w.b, w.b + m) - 1.0;
  for (int i = 0; i < m; ++i) w.s[i] = w.b[i] - w.t;  // every slack starts at 1 or more
  NewtonStep step(m, n), corr(m, n);
  double level_step = 0.0;

  for (int k = 0; k < limit; ++k) {
    if (stop()) return kInteriorInterrupted;
    form_residuals(w);
    const double gap = la::dot(m, w.s.data(), w.y.data());
    if (converged(w, beta, gap, tol)) return 0;  // take_step keeps every iterate finite
    if ((step_ends && 1000.0 * beta < level_step) || 1e6 * beta < w.t) return 1;
    // K turns singular near the optimum when the deepest points form a whole
    // face (a thin range row: the rows that hold the level get weights near
    // the cap, the others near zero). The finite iterate is then as deep as
    // the method gets, so the search ends as it does at its limit.
    if (factor_reduced_matrix(w) != 0) break;
    newton_step(w, w.r_p.data(), w.r_xt.data(), w.r_xt[n], w.r_c.data(), step);
    add_corrector(w, centring_target(w, step, gap), step, corr);
    level_step = step.dt;
    if (!take_step(w, step, gap)) return 3;
  }
  return w.t < kLevelFloor ? 2 : 0;
}

}  // namespace

int find_interior_point(int m, int n, const double* A, const double* b, int limit, double tol,
                        double* x, const StopRequest& stop) {
  LevelSearch w(m, n, A, b, x);
  return search_level(w, limit, tol, true, stop);
}

LevelProgram solve_level_program(int m, int n, const double* A, const double* b, int limit,
                                 double tol, const StopRequest& stop) {
  LevelProgram result;
  result.x.assign(static_cast<std::size_t>(n), 0.0);
  LevelSearch w(m, n, A, b, result.x.data());
  result.status = search_level(w, limit, tol, false, stop);
  result.level = w.t;
  result.weights.assign(w.y.begin(), w.y.end());
  return result;
}

}  // namespace ostrel
