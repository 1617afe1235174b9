#include "presolve/phase_one.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <numeric>

#include "core/lapack.h"
#include "core/records.h"
#include "ellipsoid/interior_point.h"
#include "reduction/mapping.h"

namespace ostrel {
namespace {

std::size_t sz(int count) { return static_cast<std::size_t>(count); }

// Enough iterations for the level to settle well below the tolerance on the
// problems of any size the driver sees; the method usually stops near 30.
constexpr int kLevelLimit = 200;
constexpr double kLevelTol = 1e-11;

using Side = RowRef::Side;

RowRef bound_side(int variable, Side side) { return {RowRef::Origin::variable, variable, side}; }

// The program's rows: the system's rows, then each present side of the box
// that stands for a bound of the model (the others the rows imply).
struct Program {
  int m = 0;
  Buffer<double> A, b;
};

Program level_rows(const SideSystem& s) {
  int box_rows = 0;
  for (int j = 0; j < s.n; ++j) {
    if (s.box_variable[j] < 0) continue;
    box_rows += has_lower(s.lb[j]) + has_upper(s.ub[j]);
  }
  Program p;
  p.m = s.m + box_rows;
  p.A.assign(sz(p.m) * sz(s.n), 0.0);
  p.b.assign(sz(p.m), 0.0);
  for (int j = 0; j < s.n; ++j) {
    std::copy(s.G.begin() + static_cast<std::ptrdiff_t>(sz(j) * s.m),
              s.G.begin() + static_cast<std::ptrdiff_t>(sz(j + 1) * s.m),
              p.A.begin() + static_cast<std::ptrdiff_t>(sz(j) * p.m));
  }
  std::copy(s.h.begin(), s.h.end(), p.b.begin());
  int r = s.m;
  for (int j = 0; j < s.n; ++j) {
    if (s.box_variable[j] < 0) continue;
    if (has_upper(s.ub[j])) {
      p.A[sz(r) + sz(j) * p.m] = 1.0;
      p.b[sz(r++)] = s.ub[j];
    }
    if (has_lower(s.lb[j])) {
      p.A[sz(r) + sz(j) * p.m] = -1.0;
      p.b[sz(r++)] = -s.lb[j];
    }
  }
  return p;
}

// What rounding leaves of a sum of `terms` terms that cancels in exact
// arithmetic, against the sum of their magnitudes.
double cancellation_level(int terms) { return 10.0 * std::max(terms, 1) * DBL_EPSILON; }

// The weights on the system's rows, checked against the box: g = G^T y, the
// excess y^T h - min over the box of g^T x, and the magnitudes it cancels.
struct Certificate {
  Buffer<double> y, g;
  double excess = 0.0, size = 0.0;
  bool bounded = true;  // false: g leans on a side the box lacks
};

Certificate certificate(const SideSystem& s, Buffer<double> y) {
  Certificate c;
  c.y = std::move(y);
  for (double& w : c.y) w = std::max(w, 0.0);
  c.g.assign(sz(s.n), 0.0);
  double yh = 0.0, lowest = 0.0;
  for (int i = 0; i < s.m; ++i) {
    yh += c.y[i] * s.h[i];
    c.size += c.y[i] * std::fabs(s.h[i]);
  }
  for (int j = 0; j < s.n; ++j) {
    double gj = 0.0, magnitude = 0.0;
    for (int i = 0; i < s.m; ++i) {
      const double term = c.y[i] * s.G[sz(i) + sz(j) * s.m];
      gj += term;
      magnitude += std::fabs(term);
    }
    c.g[j] = gj;
    const double bound = gj > 0.0 ? s.lb[j] : s.ub[j];
    if (has_lower(bound) && has_upper(bound)) {
      lowest += gj * bound;
      c.size += std::fabs(gj * bound);
    } else if (std::fabs(gj) > cancellation_level(s.m) * magnitude) {
      c.bounded = false;
    }
  }
  c.excess = yh - lowest;
  return c;
}

// Rows by decreasing weight, then the sides of the box that g leans on.
Buffer<RowRef> taking_part(const SideSystem& s, const Certificate& c) {
  const double largest = *std::max_element(c.y.begin(), c.y.end());
  const double floor = kTakesPart * largest;
  Buffer<int> rows;
  for (int i = 0; i < s.m; ++i) {
    if (c.y[i] >= floor) rows.push_back(i);
  }
  std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return c.y[a] > c.y[b]; });
  Buffer<RowRef> part;
  for (int i : rows) part.push_back(s.origin[i]);
  for (int j = 0; j < s.n; ++j) {
    if (s.box_variable[j] < 0 || !(std::fabs(c.g[j]) >= floor)) continue;
    const bool lower = c.g[j] > 0.0;
    if (lower ? !has_lower(s.lb[j]) : !has_upper(s.ub[j])) continue;
    part.push_back(bound_side(s.box_variable[j], lower ? Side::lower : Side::upper));
  }
  return part;
}

double weight_on_rows(const Certificate& c) { return std::accumulate(c.y.begin(), c.y.end(), 0.0); }

int best_lwork(double query) { return std::max(1, static_cast<int>(query)); }

// The method stops where its weights still lean a little on the rows that
// hold slack and on the box, so that g = G^T y is off zero by its own
// accuracy, far above rounding. The weights of the rows that take part,
// less their part in the span of those rows' coefficients, cancel to
// rounding: y_S - Q Q^T y_S, Q an orthonormal basis of the columns of G_S
// (pivoted QR, rank by rounding of unit rows).
Buffer<double> cancelled_weights(const SideSystem& s, const Buffer<double>& y) {
  const double largest = *std::max_element(y.begin(), y.end());
  Buffer<int> rows;
  for (int i = 0; i < s.m; ++i) {
    if (y[i] >= kTakesPart * largest) rows.push_back(i);
  }
  const int k = static_cast<int>(rows.size());
  Buffer<double> M(sz(k) * sz(s.n)), tau(sz(std::min(k, s.n)));
  Buffer<int> pivots(sz(s.n), 0);
  for (int j = 0; j < s.n; ++j) {
    for (int r = 0; r < k; ++r) M[sz(r) + sz(j) * k] = s.G[sz(rows[r]) + sz(j) * s.m];
  }
  double query = 0.0;
  la::geqp3(k, s.n, M.data(), k, pivots.data(), tau.data(), &query, -1);
  Buffer<double> work(sz(best_lwork(query)));
  la::geqp3(k, s.n, M.data(), k, pivots.data(), tau.data(), work.data(), static_cast<int>(work.size()));
  const double level = cancellation_level(std::max(k, s.n));
  int rank = 0;
  while (rank < std::min(k, s.n) && std::fabs(M[sz(rank) + sz(rank) * k]) > level) ++rank;
  Buffer<double> part(sz(k));
  for (int r = 0; r < k; ++r) part[sz(r)] = y[rows[r]];
  if (rank > 0) {
    la::orgqr(k, rank, rank, M.data(), k, tau.data(), &query, -1);
    work.resize(sz(best_lwork(query)));
    la::orgqr(k, rank, rank, M.data(), k, tau.data(), work.data(), static_cast<int>(work.size()));
    Buffer<double> coefficients(sz(rank));
    la::gemv('T', k, rank, 1.0, M.data(), k, part.data(), 0.0, coefficients.data());
    la::gemv('N', k, rank, -1.0, M.data(), k, coefficients.data(), 1.0, part.data());
  }
  Buffer<double> cancelled(sz(s.m), 0.0);
  for (int r = 0; r < k; ++r) cancelled[sz(rows[r])] = part[sz(r)];
  return cancelled;
}

// What one set of weights shows, with the sides it names.
struct Finding {
  Verdict verdict = Verdict::interior;
  double excess = 0.0, miss = 0.0;
  Buffer<RowRef> tight;
};

Finding examine(const SideSystem& s, Buffer<double> y) {
  Finding f;
  const Certificate c = certificate(s, std::move(y));
  f.excess = c.excess;
  if (!c.bounded || !(weight_on_rows(c) >= kTakesPart)) return f;
  const Verdict v = verdict_of(c.excess, kPhaseOneTolerance * std::max(c.size, kTakesPart));
  if (v == Verdict::interior) return f;
  f.tight = taking_part(s, c);
  if (!f.tight.empty()) f.verdict = v;
  // Every x in the box has sum_i y_i s_i <= excess, so some row's slack is
  // at most excess over the weights' sum.
  f.miss = -c.excess / weight_on_rows(c);
  return f;
}

// A proof of either kind stands whichever weights gave it; no point at all
// outranks a flat set.
int rank_of(Verdict v) { return v == Verdict::infeasible ? 2 : v == Verdict::flat ? 1 : 0; }

// A unit-norm copy of lo <= a x <= hi's present sides.
void add_model_sides(const LinearModel& model, int i, SideSystem& s, Buffer<double>& rows) {
  double sum = 0.0;
  for (int j = 0; j < model.n; ++j) sum += model.A[sz(j) * model.m + i] * model.A[sz(j) * model.m + i];
  const double norm = std::sqrt(sum);
  if (norm == 0.0) return;  // the driver has dealt with rows without coefficients
  auto add = [&](double sign, double rhs, Side side) {
    for (int j = 0; j < model.n; ++j) rows.push_back(sign * model.A[sz(j) * model.m + i] / norm);
    s.h.push_back(sign * rhs / norm);
    s.origin.push_back({RowRef::Origin::constraint, i, side});
  };
  if (has_lower(model.lo[i])) add(-1.0, model.lo[i], Side::lower);
  if (has_upper(model.hi[i])) add(1.0, model.hi[i], Side::upper);
}

// Rows gathered one after another (n values each) into G, column by column.
void store_rows(const Buffer<double>& rows, SideSystem& s) {
  s.m = static_cast<int>(s.h.size());
  s.G.assign(sz(s.m) * sz(s.n), 0.0);
  for (int r = 0; r < s.m; ++r) {
    for (int j = 0; j < s.n; ++j) s.G[sz(r) + sz(j) * s.m] = rows[sz(r) * s.n + sz(j)];
  }
}

// A point of the box's middle (a side's own value plus or minus one where
// only that side is present, 0 where neither is).
double middle(double lb, double ub) {
  if (has_lower(lb) && has_upper(ub)) return 0.5 * (lb + ub);
  if (has_lower(lb)) return lb + 1.0;
  if (has_upper(ub)) return ub - 1.0;
  return 0.0;
}

// True when x keeps every row and every side of the box with a slack beyond
// rounding: then there is an interior, and nothing for the program to prove.
bool strictly_inside(const SideSystem& s, const Buffer<double>& x) {
  for (int j = 0; j < s.n; ++j) {
    const double size = std::fabs(x[j]) + 1.0;
    if (has_lower(s.lb[j]) && !(x[j] - s.lb[j] > kPhaseOneTolerance * size)) return false;
    if (has_upper(s.ub[j]) && !(s.ub[j] - x[j] > kPhaseOneTolerance * size)) return false;
  }
  Buffer<double> slack(s.h.begin(), s.h.end()), size(sz(s.m), 1.0);
  for (int j = 0; j < s.n; ++j) {
    for (int i = 0; i < s.m; ++i) {
      const double term = s.G[sz(i) + sz(j) * s.m] * x[j];
      slack[sz(i)] -= term;
      size[sz(i)] += std::fabs(term);
    }
  }
  for (int i = 0; i < s.m; ++i) {
    if (!(slack[sz(i)] > kPhaseOneTolerance * (size[sz(i)] + std::fabs(s.h[i])))) return false;
  }
  return true;
}

// Most problems show their interior at once, at the middle of their box or
// at the system's own candidate.
bool plainly_interior(const SideSystem& s) {
  Buffer<double> x(sz(s.n));
  for (int j = 0; j < s.n; ++j) x[j] = middle(s.lb[j], s.ub[j]);
  if (strictly_inside(s, x)) return true;
  return s.candidate.size() == sz(s.n) && strictly_inside(s, s.candidate);
}

}  // namespace

SideSystem sides_of_model(const LinearModel& model) {
  SideSystem s;
  s.n = model.n;
  s.lb.assign(model.lb, model.lb + model.n);
  s.ub.assign(model.ub, model.ub + model.n);
  s.box_variable.resize(sz(model.n));
  std::iota(s.box_variable.begin(), s.box_variable.end(), 0);
  Buffer<double> rows;
  for (int i = 0; i < model.m; ++i) add_model_sides(model, i, s, rows);
  store_rows(rows, s);
  return s;
}

SideSystem sides_of_reduction(const Reduction& red) {
  const ReducedProblem& q = red.problem;
  SideSystem s;
  s.n = q.dim;
  s.lb = q.zlb;
  s.ub = q.zub;
  s.box_variable.assign(sz(q.dim), -1);
  const int dc = red.map.coupled_dim();
  for (int t = 0; t < static_cast<int>(red.map.carried.size()); ++t) s.box_variable[sz(dc + t)] = red.map.carried[t];
  s.m = q.m;
  s.G = q.A;
  s.h = q.b;
  s.origin = q.origin;
  Buffer<double> x(sz(red.map.n));
  for (int j = 0; j < red.map.n; ++j) x[sz(j)] = middle(red.map.lb[j], red.map.ub[j]);
  s.candidate = map_guess(red.map, x.data());
  return s;
}

Verdict verdict_of(double excess, double tolerance) {
  if (excess < -tolerance) return Verdict::infeasible;
  if (excess <= tolerance) return Verdict::flat;
  return Verdict::interior;
}

PhaseOne phase_one(const SideSystem& s, const StopRequest& stop) {
  PhaseOne result;
  if (s.m == 0 || plainly_interior(s)) return result;  // a box alone speaks for itself
  const Program p = level_rows(s);
  const LevelProgram level = solve_level_program(p.m, s.n, p.A.data(), p.b.data(), kLevelLimit, kLevelTol, stop);
  result.level = level.level;
  if (level.status == kInteriorInterrupted) {
    result.verdict = Verdict::stopped;
    return result;
  }
  // A breakdown shows nothing: the run goes on. A level said to grow without
  // end is judged by its weights like any other: near a flat optimum the
  // method's level step can blow up while its weights are already settled.
  if (level.status == 3) return result;
  Buffer<double> y(level.weights.begin(), level.weights.begin() + s.m);
  Finding f = examine(s, y);
  if (*std::max_element(y.begin(), y.end()) > 0.0) {
    Finding cancelled = examine(s, cancelled_weights(s, y));
    if (rank_of(cancelled.verdict) > rank_of(f.verdict)) f = std::move(cancelled);
  }
  result.verdict = f.verdict;
  result.excess = f.excess;
  result.miss = f.miss;
  result.tight = std::move(f.tight);
  return result;
}

}  // namespace ostrel
