/*
 * Turns points of the reduced space into full points x and back, and wraps the model's objective
 * so that it can be called in z. map_points does the forward work for single points, for blocks
 * and for both evaluators, which share the buffers of one ReducedObjective. The two residual
 * functions measure a finished x against the equalities, once with scaled rows and once with the
 * model's own.
 */
#include "reduction/mapping.h"

#include <cmath>
#include <cstddef>

#include "core/lapack.h"
#include "core/records.h"

namespace ostrel {
namespace {

std::size_t sz(int count) { return static_cast<std::size_t>(count); }
int count_of(const Buffer<int>& list) { return static_cast<int>(list.size()); }

// A NaN fails both comparisons and comes back unchanged.
double clamped(double x, double lb, double ub) {
  if (has_lower(lb) && x < lb) return lb;
  if (has_upper(ub) && x > ub) return ub;
  return x;
}

// NaN wins, so that a residual that cannot be measured is not reported as small.
double worse(double worst, double r) { return (r > worst || std::isnan(r)) ? r : worst; }

// Reads z only, never another entry of x, so the solved variables can be filled in any order.
double solved_value(const AffineMap& map, int i, const double* z) {
  const SparseRows& rows = map.solved_rows;
  double x = map.xp[sz(map.solved[i])];
  for (int e = rows.start[i]; e < rows.start[sz(i) + 1]; ++e) x += rows.value[e] * z[rows.column[e]];
  return x;
}

}  // namespace

void map_points(const AffineMap& map, int k, const double* z, double* x, Buffer<double>& scratch) {
  const int c = count_of(map.coupled), dc = map.coupled_dim();
  scratch.resize(sz(c) * sz(k));
  // Each column of scratch starts as x_p's coupled part, to which the product below adds Z z
  // because its beta is 1.
  for (int p = 0; p < k; ++p) {
    for (int t = 0; t < c; ++t) scratch[t + sz(p) * c] = map.xp[sz(map.coupled[t])];
  }
  if (k > 0 && c > 0 && dc > 0) {
    // The leading dimension map.dim steps over whole points, while only their first dc values, the
    // coupled coordinates, enter the product.
    la::gemm('N', 'N', c, k, dc, 1.0, map.basis.data(), c, z, map.dim, 1.0, scratch.data(), c);
  }
  for (int p = 0; p < k; ++p) {
    double* xp = x + sz(p) * map.n;
    const double* zp = z + sz(p) * map.dim;
    for (int t = 0; t < c; ++t) xp[map.coupled[t]] = scratch[t + sz(p) * c];
    for (int t = 0; t < count_of(map.carried); ++t) xp[map.carried[t]] = zp[dc + t];
    for (int i = 0; i < count_of(map.solved); ++i) xp[map.solved[i]] = solved_value(map, i, zp);
    for (int j = 0; j < map.n; ++j) xp[j] = clamped(xp[j], map.lb[j], map.ub[j]);
    // Fixed variables are in none of the three lists above, so this is where they get their value.
    for (int j : map.fixed) xp[j] = map.lb[j];
  }
}

Buffer<double> map_point(const AffineMap& map, const double* z) {
  Buffer<double> x(sz(map.n)), scratch;
  map_points(map, 1, z, x.data(), scratch);
  return x;
}

Buffer<double> map_guess(const AffineMap& map, const double* x0) {
  if (x0 == nullptr) return {};
  const int c = count_of(map.coupled), dc = map.coupled_dim();
  Buffer<double> z(sz(map.dim), 0.0), offset(sz(c));
  for (int t = 0; t < c; ++t) {
    const int j = map.coupled[t];
    offset[t] = std::isfinite(x0[j]) ? x0[j] - map.xp[j] : 0.0;
  }
  // The basis columns are orthonormal, so the transpose projects the guess onto the equalities.
  // With x0 + x1 = 2, x_p = (1, 1) and basis (1, -1)/sqrt(2), the guess (3, 1) has offset (2, 0)
  // and z = sqrt(2), which maps back to (2, 0).
  if (c > 0 && dc > 0) la::gemv('T', c, dc, 1.0, map.basis.data(), c, offset.data(), 0.0, z.data());
  for (int t = 0; t < count_of(map.carried); ++t) z[sz(dc + t)] = x0[map.carried[t]];
  return z;
}

double equality_residual(const Reduction& red, const double* x) {
  const EqualityRows& eq = red.equalities;
  double worst = 0.0;
  for (int k = 0; k < eq.p; ++k) {
    double ax = 0.0;
    for (int j = 0; j < red.n(); ++j) ax += eq.a[sz(j) * eq.p + k] * x[j];
    worst = worse(worst, std::fabs(ax - eq.target[k]));
  }
  for (int j : red.map.fixed) worst = worse(worst, std::fabs(x[j] - red.map.lb[j]));
  return worst;
}

double written_equality_residual(const LinearModel& model, const Reduction& red, const double* x) {
  double worst = 0.0;
  for (int i : red.equalities.row) {
    double ax = 0.0;
    for (int j = 0; j < model.n; ++j) ax += model.A[sz(j) * model.m + i] * x[j];
    worst = worse(worst, std::fabs(ax - 0.5 * (model.lo[i] + model.hi[i])));
  }
  for (int j : red.map.fixed) worst = worse(worst, std::fabs(x[j] - red.map.lb[j]));
  return worst;
}

namespace {

// The returned pointer is into objective.mapped and holds only until the next call with the same
// objective overwrites it.
const double* mapped_to_x(ReducedObjective& objective, int k, const double* points) {
  const AffineMap& map = objective.reduction->map;
  objective.mapped.resize(sz(map.n) * sz(k));
  map_points(map, k, points, objective.mapped.data(), objective.scratch);
  return objective.mapped.data();
}

}  // namespace

int evaluate_in_z(void* context, int /*n*/, int k, const double* points, double* values) {
  auto& objective = *static_cast<ReducedObjective*>(context);
  const double* x = mapped_to_x(objective, k, points);
  return objective.inner(objective.reduction->map.n, k, x, values);
}

int evaluate_parts_in_z(void* context, int /*n*/, int k, const double* points, double* parts) {
  auto& objective = *static_cast<ReducedObjective*>(context);
  const double* x = mapped_to_x(objective, k, points);
  const Objective& inner = objective.inner;
  return inner.parts(inner.context, objective.reduction->map.n, k, x, parts);
}

// The result keeps the address of `objective`, which must stay in place and alive as long as the
// result is called.
Objective in_z(ReducedObjective& objective) {
  const Objective& inner = objective.inner;
  return {evaluate_in_z, &objective, inner.has_parts() ? evaluate_parts_in_z : nullptr, inner.kept};
}

}  // namespace ostrel
