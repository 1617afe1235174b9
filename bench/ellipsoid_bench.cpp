// The first swarm inside linear rows: the whole set-up (interior point,
// inscribed ellipsoid, Cholesky factor) for n = 10 and 20 and a growing
// number of rows, with its peak memory; and, where the dense m x m Newton
// system still runs, the ellipsoid by each form of the system beside the
// Dikin ellipsoid of the analytic centre, the cheap inscribed ellipsoid that
// needs only n x n systems.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/lapack.h"
#include "core/records.h"
#include "ellipsoid/inscribed_ellipsoid.h"
#include "ellipsoid/interior_point.h"
#include "core/constraints.h"
#include "population/inscribed_draw.h"
#include "tests/support/random_polytope.h"

namespace {

using ostrel::testing_polytopes::Polytope;
using ostrel::testing_polytopes::random_polytope;

// A field of /proc/self/status in MiB ("VmHWM" the peak resident set since
// the last reset, "VmRSS" the current one).
double status_mib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, field.size() + 1, field + ":") == 0)
      return std::stod(line.substr(field.size() + 1)) / 1024.0;
  return std::nan("");
}

// Free heap memory goes back to the system, so that what the set-up takes
// shows in the resident set, and the peak restarts from the current one
// (Linux's clear_refs).
void reset_peak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_SetupInscribedDraw(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), m = static_cast<int>(state.range(1));
  std::mt19937 gen(42);
  const Polytope p = random_polytope(gen, n, m);
  const ostrel::Constraints c{n, p.lb.data(), p.ub.data(), m, p.A.data(), p.b.data()};
  bool measured = false;
  for (auto _ : state) {
    state.PauseTiming();
    reset_peak();
    const double before = status_mib("VmRSS");
    state.ResumeTiming();
    ostrel::InscribedDraw draw;
    const int status = ostrel::setup_inscribed_draw(c, -1, draw);
    if (status != 0) state.SkipWithError("setup failed");
    benchmark::DoNotOptimize(draw.c.data());
    if (!measured) {
      state.PauseTiming();
      state.counters["peak_mib"] = status_mib("VmHWM");
      state.counters["own_mib"] = status_mib("VmHWM") - before;
      measured = true;
      state.ResumeTiming();
    }
  }
}

// Rows G x <= h of a random polytope and an interior point x0 from which
// every ellipsoid here starts.
struct Start {
  int rows, n;
  std::vector<double> G, h, x0;
};

Start random_start(int n, int m) {
  std::mt19937 gen(7);
  const Polytope p = random_polytope(gen, n, m);
  Start s{p.rows(), n, p.stacked_matrix(), p.stacked_rhs(), std::vector<double>(n)};
  ostrel::find_interior_point(s.rows, n, s.G.data(), s.h.data(), 80, 1e-8, s.x0.data());
  return s;
}

// log det of the symmetric positive definite E2 (NaN otherwise).
double log_det(int n, std::vector<double> E2) {
  if (ostrel::la::potrf('U', n, E2.data(), n) != 0) return std::nan("");
  double sum = 0.0;
  for (int j = 0; j < n; ++j) sum += 2.0 * std::log(E2[j + j * n]);
  return sum;
}

// Forms 0 (dense) and 1 (structured), from the same start.
void BM_EllipsoidForm(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), m = static_cast<int>(state.range(1));
  const auto form =
      state.range(2) == 0 ? ostrel::NewtonForm::dense : ostrel::NewtonForm::structured;
  const Start s = random_start(n, m);
  std::vector<double> c(n), E2(static_cast<std::size_t>(n) * n);
  for (auto _ : state) {
    const int status = ostrel::max_volume_ellipsoid(s.rows, n, s.G.data(), s.h.data(), s.x0.data(),
                                                    80.0, 1e-6, c.data(), E2.data(), form);
    if (status != 0) state.SkipWithError("no ellipsoid");
  }
  state.counters["log_det"] = log_det(n, E2);
}

// Damped Newton on the barrier -sum log(h - G x) from x0 to the analytic
// centre, where the Dikin ellipsoid { x : (x - c)^T H (x - c) <= 1 }, H the
// barrier's Hessian G^T diag(s)^-2 G, lies inside every row. Then the same
// ellipsoid grown until it touches a row.
void BM_DikinEllipsoid(benchmark::State& state) {
  namespace la = ostrel::la;
  const int n = static_cast<int>(state.range(0)), m = static_cast<int>(state.range(1));
  const Start s = random_start(n, m);
  const int rows = s.rows;
  std::vector<double> x, slack(rows), inverse(rows), scaled(static_cast<std::size_t>(rows) * n),
      H(static_cast<std::size_t>(n) * n), step(n);
  auto form_slack = [&](const std::vector<double>& at) {
    slack = s.h;
    la::gemv('N', rows, n, -1.0, s.G.data(), rows, at.data(), 1.0, slack.data());
  };
  for (auto _ : state) {
    x = s.x0;
    for (int k = 0; k < 100; ++k) {
      form_slack(x);
      for (int i = 0; i < rows; ++i) inverse[i] = 1.0 / slack[i];
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < rows; ++i)
          scaled[i + static_cast<std::size_t>(j) * rows] =
              s.G[i + static_cast<std::size_t>(j) * rows] * inverse[i];
      la::gemm('T', 'N', n, n, rows, 1.0, scaled.data(), rows, scaled.data(), rows, 0.0, H.data(),
               n);
      la::gemv('T', rows, n, -1.0, s.G.data(), rows, inverse.data(), 0.0, step.data());
      const std::vector<double> gradient = step;  // minus the gradient
      if (la::potrf('U', n, H.data(), n) != 0) break;
      la::potrs('U', n, 1, H.data(), n, step.data(), n);
      const double decrement2 = la::dot(n, gradient.data(), step.data());
      if (decrement2 < 1e-12) break;
      double t = decrement2 > 0.0625 ? 1.0 / (1.0 + std::sqrt(decrement2)) : 1.0;
      std::vector<double> trial(n);
      for (;; t /= 2) {  // the damped step stays inside; halving guards rounding
        for (int j = 0; j < n; ++j) trial[j] = x[j] + t * step[j];
        form_slack(trial);
        if (std::all_of(slack.begin(), slack.end(), [](double e) { return e > 0.0; })) break;
      }
      x = trial;
    }
    benchmark::DoNotOptimize(x.data());
  }
  // E2 = H^-1 from the factor left in H at the centre.
  std::vector<double> E2(static_cast<std::size_t>(n) * n, 0.0);
  for (int j = 0; j < n; ++j) E2[j + j * n] = 1.0;
  la::potrs('U', n, n, H.data(), n, E2.data(), n);
  const double dikin = log_det(n, E2);
  // Grown by the smallest ratio slack_i / sqrt(g_i^T E2 g_i) over the rows.
  form_slack(x);
  double grow = INFINITY;
  for (int i = 0; i < rows; ++i) {
    double q = 0.0;
    for (int j = 0; j < n; ++j)
      for (int l = 0; l < n; ++l)
        q += s.G[i + static_cast<std::size_t>(j) * rows] * E2[j + l * n] *
             s.G[i + static_cast<std::size_t>(l) * rows];
    grow = std::min(grow, slack[i] / std::sqrt(q));
  }
  state.counters["log_det"] = dikin;
  state.counters["log_det_grown"] = dikin + 2.0 * n * std::log(grow);
}

}  // namespace

// m linear rows (the set-up adds 2n bound rows). The largest sizes run fewer
// repetitions: n = 20 at 50,000 rows takes seconds a run.
BENCHMARK(BM_SetupInscribedDraw)
    ->ArgsProduct({{10, 20}, {1000, 2000, 5000, 10000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetupInscribedDraw)
    ->ArgsProduct({{10, 20}, {20000, 50000}})
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
// The dense form costs seconds at 2000 rows and more than a minute at 5000.
BENCHMARK(BM_EllipsoidForm)
    ->ArgsProduct({{10, 20}, {500, 1000, 2000, 3000}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DikinEllipsoid)
    ->ArgsProduct({{10, 20}, {500, 1000, 2000, 3000}})
    ->Unit(benchmark::kMillisecond);
