#include "reduction/reduction.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <numeric>

#include "core/lapack.h"
#include "core/records.h"

namespace ostrel {
namespace {

std::size_t sz(int count) { return static_cast<std::size_t>(count); }
int count_of(const Buffer<int>& list) { return static_cast<int>(list.size()); }

// What rounding leaves of a quantity that is zero in exact arithmetic, when it
// is formed from `size` terms of unit-norm vectors: a diagonal entry of R of a
// dependent row, a coefficient row that the equalities cancel.
double rounding_level(int size) { return 10.0 * std::max(size, 1) * DBL_EPSILON; }

// Data rounded in its last digits leaves residuals far above rounding_level;
// beyond this share of their size an equality or a vanished row fails.
constexpr double kConsistency = 1e-9;
bool holds(double violation, double size) {
  return violation <= kConsistency * std::max(1.0, size);
}

double entry(const LinearModel& model, int i, int j) { return model.A[sz(j) * model.m + i]; }

double row_norm(const LinearModel& model, int i) {
  double sum = 0.0;
  for (int j = 0; j < model.n; ++j) sum += entry(model, i, j) * entry(model, i, j);
  return std::sqrt(sum);
}

bool has_side(const LinearModel& model, int i) {
  return has_lower(model.lo[i]) || has_upper(model.hi[i]);
}

// The rows and the variables by the part they play.
struct Split {
  Buffer<int> equality, inequality;  // rows: equalities, rows with a present side
  Buffer<int> fixed, coupled, carried;
};

bool touched_by_equality(const LinearModel& model, const Buffer<int>& equality, int j) {
  return std::any_of(equality.begin(), equality.end(),
                     [&](int i) { return entry(model, i, j) != 0.0; });
}

Split split(const LinearModel& model) {
  Split s;
  for (int i = 0; i < model.m; ++i) {
    if (is_equality_row(model.lo[i], model.hi[i])) {
      s.equality.push_back(i);
    } else if (has_side(model, i)) {
      s.inequality.push_back(i);
    }
  }
  for (int j = 0; j < model.n; ++j) {
    if (is_fixed_variable(model.lb[j], model.ub[j])) {
      s.fixed.push_back(j);
    } else if (touched_by_equality(model, s.equality, j)) {
      s.coupled.push_back(j);
    } else {
      s.carried.push_back(j);
    }
  }
  return s;
}

// Each equality a x = c as a x / |a| = c / |a|, c the middle of its sides. A
// row without coefficients stays as it is.
EqualityRows scale_equalities(const LinearModel& model, const Buffer<int>& rows) {
  EqualityRows eq;
  eq.p = count_of(rows);
  eq.row = rows;
  eq.a.assign(sz(eq.p) * sz(model.n), 0.0);
  eq.target.assign(sz(eq.p), 0.0);
  for (int k = 0; k < eq.p; ++k) {
    const int i = rows[k];
    const double norm = row_norm(model, i);
    const double unit = norm > 0.0 ? norm : 1.0;
    for (int j = 0; j < model.n; ++j) eq.a[sz(j) * eq.p + k] = entry(model, i, j) / unit;
    eq.target[k] = 0.5 * (model.lo[i] + model.hi[i]) / unit;
  }
  return eq;
}

// The equalities restricted to the coupled variables: one column per row of
// the coupled coefficients, and the targets less the fixed variables' share.
struct CoupledSystem {
  int c = 0, p = 0;
  Buffer<double> M;    // c x p
  Buffer<double> rhs;  // p
};

CoupledSystem coupled_system(const EqualityRows& eq, const Split& s, const double* lb) {
  CoupledSystem sys;
  sys.c = count_of(s.coupled);
  sys.p = eq.p;
  sys.M.assign(sz(sys.c) * sz(sys.p), 0.0);
  sys.rhs.assign(eq.target.begin(), eq.target.end());
  for (int k = 0; k < sys.p; ++k) {
    for (int j : s.fixed) sys.rhs[k] -= eq.a[sz(j) * eq.p + k] * lb[j];
    for (int t = 0; t < sys.c; ++t) sys.M[t + sz(k) * sys.c] = eq.a[sz(s.coupled[t]) * eq.p + k];
  }
  return sys;
}

// The pivoted QR of the coupled system, and what comes of it: the least-norm
// solution of the independent rows and an orthonormal basis of what they
// leave free, both in the coupled variables.
struct Factor {
  int rank = 0;
  Buffer<int> jpvt;       // p: 1-based positions of the rows in pivot order
  Buffer<double> tau;     // the reflectors' scalars
  Buffer<double> Q;       // c x c: the first `rank` columns span the independent rows
  Buffer<double> xp;      // c
  Buffer<double> basis;   // c x (c - rank), column by column
  Buffer<int> dependent;  // positions among the equality rows
};

int best_lwork(double query) { return std::max(1, static_cast<int>(query)); }

// M P = Q R in place, Householder reflectors below the diagonal of M.
void pivoted_qr(CoupledSystem& sys, Buffer<int>& jpvt, Buffer<double>& tau) {
  double query = 0.0;
  la::geqp3(sys.c, sys.p, sys.M.data(), sys.c, jpvt.data(), tau.data(), &query, -1);
  Buffer<double> work(sz(best_lwork(query)));
  la::geqp3(sys.c, sys.p, sys.M.data(), sys.c, jpvt.data(), tau.data(), work.data(),
            static_cast<int>(work.size()));
}

// The rows were scaled to unit norm, so a diagonal entry of R tells, against
// 1, how much of its row the rows pivoted before it leave unexplained; the
// pivoting puts those entries in decreasing order.
int numerical_rank(const CoupledSystem& sys) {
  const double level = rounding_level(std::max(sys.c, sys.p));
  const int most = std::min(sys.c, sys.p);
  int rank = 0;
  while (rank < most && std::fabs(sys.M[rank + sz(rank) * sys.c]) > level) ++rank;
  return rank;
}

Factor triangular_factor(CoupledSystem& sys) {
  Factor f;
  f.jpvt.assign(sz(sys.p), 0);  // 0: every row may be pivoted
  f.tau.assign(sz(std::min(sys.c, sys.p)), 0.0);
  if (sys.c > 0 && sys.p > 0) {
    pivoted_qr(sys, f.jpvt, f.tau);
    f.rank = numerical_rank(sys);
  } else {
    std::iota(f.jpvt.begin(), f.jpvt.end(), 1);  // nothing to factor: every row is dependent
  }
  for (int k = f.rank; k < sys.p; ++k) f.dependent.push_back(f.jpvt[k] - 1);
  return f;
}

// Q (c x c) from the reflectors of the first `rank` pivoted rows: its first
// `rank` columns span those rows, the others are orthogonal to them.
void orthogonal_factor(const CoupledSystem& sys, Factor& f) {
  f.Q.assign(sz(sys.c) * sz(sys.c), 0.0);
  if (sys.c == 0) return;
  std::copy(sys.M.begin(), sys.M.begin() + static_cast<std::ptrdiff_t>(sz(f.rank) * sys.c),
            f.Q.begin());
  double query = 0.0;
  la::orgqr(sys.c, sys.c, f.rank, f.Q.data(), sys.c, f.tau.data(), &query, -1);
  Buffer<double> work(sz(best_lwork(query)));
  la::orgqr(sys.c, sys.c, f.rank, f.Q.data(), sys.c, f.tau.data(), work.data(),
            static_cast<int>(work.size()));
}

// With P^T A_eq = R^T Q^T, the independent rows read R11^T (Q1^T x) = their
// targets: x = Q1 y with R11^T y = targets is their least-norm solution. The
// targets are one per equality row, in the rows' order.
Buffer<double> least_norm_solution(const CoupledSystem& sys, const Factor& f,
                                   const Buffer<double>& targets) {
  Buffer<double> x(sz(sys.c), 0.0);
  if (f.rank == 0) return x;
  Buffer<double> y(sz(f.rank));
  for (int k = 0; k < f.rank; ++k) y[k] = targets[sz(f.jpvt[k] - 1)];
  la::trsv('U', 'T', 'N', f.rank, sys.M.data(), sys.c, y.data());
  la::gemv('N', sys.c, f.rank, 1.0, f.Q.data(), sys.c, y.data(), 0.0, x.data());
  return x;
}

// The equality rows of the model, with its own coefficients, at the point
// whose coupled variables are `xc` and whose fixed ones are at their value:
// each row's residual c - a x divided by the row's norm (what the factored
// system reads), and the largest componentwise backward error
// |c - a x| / (|c| + |a| |x|) among the independent rows.
struct RowResiduals {
  Buffer<double> scaled;
  double backward_error = 0.0;
};

double componentwise(double residual, double size) {
  return residual == 0.0 ? 0.0 : std::fabs(residual) / size;
}

RowResiduals residuals_as_written(const LinearModel& model, const Split& s, const Factor& f,
                                  const Buffer<double>& xc) {
  const int p = count_of(s.equality);
  RowResiduals r;
  r.scaled.assign(sz(p), 0.0);
  Buffer<double> error(sz(p), 0.0);
  for (int k = 0; k < p; ++k) {
    const int i = s.equality[k];
    const double target = 0.5 * (model.lo[i] + model.hi[i]);
    double ax = 0.0, size = std::fabs(target);
    auto add = [&](int j, double xj) {
      ax += entry(model, i, j) * xj;
      size += std::fabs(entry(model, i, j) * xj);
    };
    for (int t = 0; t < count_of(s.coupled); ++t) add(s.coupled[t], xc[t]);
    for (int j : s.fixed) add(j, model.lb[j]);
    const double norm = row_norm(model, i);
    r.scaled[k] = (target - ax) / (norm > 0.0 ? norm : 1.0);
    error[k] = componentwise(target - ax, size);
  }
  for (int k = 0; k < f.rank; ++k) {
    r.backward_error = std::max(r.backward_error, error[sz(f.jpvt[k] - 1)]);
  }
  return r;
}

// Refinement in the working precision: each step solves for the residual of
// the model's rows with the same factors (`solve` maps one target per
// equality row to a correction of the coupled variables). It stops once the
// backward error is down to rounding, or a step no longer halves it; a step
// that does not lower it is not taken. At rounding, x_p is the solution as
// factored, so well-scaled rows keep it bit for bit.
constexpr int kMostRefinements = 4;

template <typename Solve>
void refine_particular(const LinearModel& model, const Split& s, const Factor& f,
                       Buffer<double>& xp, const Solve& solve) {
  const double level = rounding_level(count_of(s.coupled) + count_of(s.fixed));
  RowResiduals now = residuals_as_written(model, s, f, xp);
  for (int step = 0; step < kMostRefinements && now.backward_error > level; ++step) {
    Buffer<double> trial = solve(now.scaled);
    for (int t = 0; t < count_of(s.coupled); ++t) trial[t] += xp[t];
    RowResiduals next = residuals_as_written(model, s, f, trial);
    if (!(next.backward_error < now.backward_error)) return;
    const bool slow = next.backward_error > 0.5 * now.backward_error;
    xp = std::move(trial);
    now = std::move(next);
    if (slow) return;
  }
}

// x_p, refined, and the basis, the columns of Q after the first `rank`.
void solve_factored(const LinearModel& model, const Split& s, const CoupledSystem& sys,
                    Factor& f) {
  f.xp = least_norm_solution(sys, f, sys.rhs);
  refine_particular(model, s, f, f.xp,
                    [&](const Buffer<double>& targets) { return least_norm_solution(sys, f, targets); });
  f.basis.assign(f.Q.begin() + static_cast<std::ptrdiff_t>(sz(f.rank) * sys.c), f.Q.end());
  f.Q = Buffer<double>();
}

// The solved rule: the independent rows solved for `basic` (positions among
// the coupled variables), B being those rows over the basic columns.
struct SolvedFactor {
  Buffer<int> rows;      // positions among the equality rows of the independent ones
  Buffer<int> basic;     // ascending
  Buffer<int> nonbasic;  // the other positions, ascending
  Buffer<double> lu;     // B factored, r x r
  Buffer<int> ipiv;
  bool singular = false;
  Buffer<double> xp;     // c: the basic variables solved with the others at 0
  Buffer<double> T;      // r x (c - r): x_basic = xp + T x_nonbasic
};

int solved_rank(const SolvedFactor& g) { return count_of(g.basic); }

// The independent rows over the coupled columns `columns`, r x columns.size().
Buffer<double> independent_block(const CoupledSystem& sys, const SolvedFactor& g,
                                 const Buffer<int>& columns) {
  const int r = count_of(g.rows);
  Buffer<double> block(sz(r) * columns.size());
  for (int k = 0; k < count_of(columns); ++k) {
    for (int q = 0; q < r; ++q) block[q + sz(k) * r] = sys.M[columns[k] + sz(g.rows[q]) * sys.c];
  }
  return block;
}

// QR with column pivoting on the independent rows, each column weighted by
// its variable's preference: the first r pivots are the basic variables.
void choose_basic(const CoupledSystem& sys, const Split& s, const double* lb, const double* ub,
                  SolvedFactor& g) {
  const int r = count_of(g.rows);
  if (r == 0) {
    g.nonbasic.resize(sz(sys.c));
    std::iota(g.nonbasic.begin(), g.nonbasic.end(), 0);
    return;
  }
  Buffer<int> all(sz(sys.c));
  std::iota(all.begin(), all.end(), 0);
  Buffer<double> W = independent_block(sys, g, all);
  for (int t = 0; t < sys.c; ++t) {
    const double weight = pivot_preference(lb[s.coupled[t]], ub[s.coupled[t]]);
    for (int q = 0; q < r; ++q) W[q + sz(t) * r] *= weight;
  }
  Buffer<int> jpvt(sz(sys.c), 0);
  Buffer<double> tau(sz(std::min(r, sys.c)), 0.0);
  double query = 0.0;
  la::geqp3(r, sys.c, W.data(), r, jpvt.data(), tau.data(), &query, -1);
  Buffer<double> work(sz(best_lwork(query)));
  la::geqp3(r, sys.c, W.data(), r, jpvt.data(), tau.data(), work.data(),
            static_cast<int>(work.size()));
  Buffer<char> is_basic(sz(sys.c), 0);
  for (int q = 0; q < r; ++q) is_basic[sz(jpvt[q] - 1)] = 1;
  for (int t = 0; t < sys.c; ++t) (is_basic[t] ? g.basic : g.nonbasic).push_back(t);
}

// The basic variables' values that meet `targets` (one per equality row)
// with every other coupled variable at 0.
Buffer<double> solve_basic(const SolvedFactor& g, const Buffer<double>& targets, int c) {
  const int r = solved_rank(g);
  Buffer<double> y(sz(r)), x(sz(c), 0.0);
  for (int q = 0; q < r; ++q) y[q] = targets[sz(g.rows[q])];
  if (r > 0) la::getrs('N', r, 1, g.lu.data(), r, g.ipiv.data(), y.data(), r);
  for (int i = 0; i < r; ++i) x[sz(g.basic[i])] = y[i];
  return x;
}

// An entry of T that rounding leaves of a zero: below rounding of its
// column's largest, as for a variable that the equalities determine.
void drop_rounding(int r, int columns, Buffer<double>& T) {
  const double level = rounding_level(r);
  for (int k = 0; k < columns; ++k) {
    double* column = T.data() + sz(k) * r;
    double largest = 0.0;
    for (int i = 0; i < r; ++i) largest = std::max(largest, std::fabs(column[i]));
    for (int i = 0; i < r; ++i) {
      if (std::fabs(column[i]) <= level * largest) column[i] = 0.0;
    }
  }
}

// T = -B^-1 N, N the independent rows over the nonbasic columns.
void solve_nonbasic(const CoupledSystem& sys, SolvedFactor& g) {
  const int r = solved_rank(g), free = count_of(g.nonbasic);
  g.T = independent_block(sys, g, g.nonbasic);
  for (double& v : g.T) v = -v;
  if (r > 0 && free > 0) la::getrs('N', r, free, g.lu.data(), r, g.ipiv.data(), g.T.data(), r);
  drop_rounding(r, free, g.T);
}

SolvedFactor solved_factor(const LinearModel& model, const Split& s, const EqualityRows& eq,
                           const Factor& f) {
  const CoupledSystem sys = coupled_system(eq, s, model.lb);
  SolvedFactor g;
  for (int k = 0; k < f.rank; ++k) g.rows.push_back(f.jpvt[k] - 1);
  choose_basic(sys, s, model.lb, model.ub, g);
  const int r = solved_rank(g);
  g.lu = independent_block(sys, g, g.basic);
  g.ipiv.assign(sz(r), 0);
  g.singular = r > 0 && la::getrf(r, r, g.lu.data(), r, g.ipiv.data()) != 0;
  if (g.singular) return g;
  g.xp = solve_basic(g, sys.rhs, sys.c);
  refine_particular(model, s, f, g.xp,
                    [&](const Buffer<double>& targets) { return solve_basic(g, targets, sys.c); });
  solve_nonbasic(sys, g);
  return g;
}

// x_p and Z in the whole space under the solved rule: every variable neither
// basic nor fixed a coordinate of z in the model's order, the basic ones
// through the rows of T. Takes the variable lists of `s`.
AffineMap solved_map(const LinearModel& model, Split& s, const SolvedFactor& g) {
  AffineMap map;
  map.n = model.n;
  map.fixed = std::move(s.fixed);
  map.lb.assign(model.lb, model.lb + model.n);
  map.ub.assign(model.ub, model.ub + model.n);
  map.xp.assign(sz(model.n), 0.0);
  for (int j : map.fixed) map.xp[j] = model.lb[j];
  Buffer<int> coordinate(sz(model.n), -1);
  Buffer<char> basic(sz(model.n), 0);
  for (int t : g.basic) basic[sz(s.coupled[t])] = 1;
  for (int j = 0; j < model.n; ++j) {
    if (basic[j] || is_fixed_variable(model.lb[j], model.ub[j])) continue;
    coordinate[j] = count_of(map.carried);
    map.carried.push_back(j);
  }
  map.dim = count_of(map.carried);
  const int r = solved_rank(g);
  for (int i = 0; i < r; ++i) {
    const int j = s.coupled[g.basic[i]];
    map.solved.push_back(j);
    map.xp[j] = g.xp[g.basic[i]];
    for (int k = 0; k < count_of(g.nonbasic); ++k) {
      const double v = g.T[i + sz(k) * r];
      if (v == 0.0) continue;
      map.solved_rows.column.push_back(coordinate[sz(s.coupled[g.nonbasic[k]])]);
      map.solved_rows.value.push_back(v);
    }
    map.solved_rows.start.push_back(count_of(map.solved_rows.column));
  }
  return map;
}

// x_p and Z in the whole space: the coupled block as factored, the fixed
// variables at their value, the carried ones at 0 and moving with z. Takes
// the variable lists of `s` and the basis of `f`.
AffineMap affine_map(const LinearModel& model, Split& s, Factor& f) {
  AffineMap map;
  map.n = model.n;
  map.coupled = std::move(s.coupled);
  map.carried = std::move(s.carried);
  map.fixed = std::move(s.fixed);
  map.basis = std::move(f.basis);
  map.dim = count_of(map.coupled) - f.rank + count_of(map.carried);
  map.lb.assign(model.lb, model.lb + model.n);
  map.ub.assign(model.ub, model.ub + model.n);
  map.xp.assign(sz(model.n), 0.0);
  for (int j : map.fixed) map.xp[j] = model.lb[j];
  for (int t = 0; t < count_of(map.coupled); ++t) map.xp[sz(map.coupled[t])] = f.xp[t];
  return map;
}

// A coupled variable whose row of Z vanishes is determined by the equalities:
// its row is set to zero so that it stays at x_p exactly and so that an absent
// bound of it reaches no side of the box of z.
void pin_determined(AffineMap& map) {
  const int c = count_of(map.coupled), dc = map.coupled_dim();
  const double level = rounding_level(c);
  for (int t = 0; t < c; ++t) {
    double sum = 0.0;
    for (int k = 0; k < dc; ++k) sum += map.basis[t + sz(k) * c] * map.basis[t + sz(k) * c];
    if (std::sqrt(sum) > level) continue;
    for (int k = 0; k < dc; ++k) map.basis[t + sz(k) * c] = 0.0;
  }
}

// Every equality at x_p: the dependent rows must agree with the others, and
// the independent ones hold unless the system is too ill-conditioned to solve.
void check_equalities(const EqualityRows& eq, const AffineMap& map, Buffer<Conflict>& conflicts) {
  for (int k = 0; k < eq.p; ++k) {
    double ax = 0.0, size = std::fabs(eq.target[k]);
    for (int j = 0; j < map.n; ++j) {
      const double term = eq.a[sz(j) * eq.p + k] * map.xp[j];
      ax += term;
      size += std::fabs(term);
    }
    const double residual = std::fabs(ax - eq.target[k]);
    if (!holds(residual, size)) {
      conflicts.push_back({{RowRef::Origin::constraint, eq.row[k], RowRef::Side::equal}, residual});
    }
  }
}

// The rows of the reduced problem while they are gathered, one after another.
struct RowList {
  int n = 0, dim = 0;
  Buffer<double> coefficients;  // dim per row
  Buffer<double> b;
  Buffer<RowRef> origin;
};

// One side of a row of the model seen in z: sign * h z <= rhs, where h has
// `dim` values, `norm` is the norm of the model's row (1 for a bound) and
// `size` the magnitude that rounding in rhs is relative to. A side whose h
// vanishes beside `norm` is dropped when rhs allows it and is a conflict
// otherwise; any other is scaled to unit norm and kept.
struct SideInZ {
  const double* h;
  double sign, rhs, norm, size;
  RowRef ref;
};

void add_side(const SideInZ& side, RowList& rows, Buffer<Conflict>& conflicts) {
  double sum = 0.0;
  for (int k = 0; k < rows.dim; ++k) sum += side.h[k] * side.h[k];
  const double length = std::sqrt(sum);
  if (length <= rounding_level(rows.n) * side.norm) {
    const double unit = side.norm > 0.0 ? side.norm : 1.0;
    if (!holds(-side.rhs / unit, side.size / unit)) {
      conflicts.push_back({side.ref, -side.rhs / unit});
    }
    return;
  }
  for (int k = 0; k < rows.dim; ++k) rows.coefficients.push_back(side.sign * side.h[k] / length);
  rows.b.push_back(side.rhs / length);
  rows.origin.push_back(side.ref);
}

// h += weight (row i of the basic variables' rows), h dense over z.
void add_solved_row(const SparseRows& rows, int i, double weight, double* h) {
  if (weight == 0.0) return;
  for (int e = rows.start[i]; e < rows.start[sz(i) + 1]; ++e) h[rows.column[e]] += weight * rows.value[e];
}

// h = (a_coupled Z_coupled, a_carried) + a_solved T for each inequality row,
// row by row.
Buffer<double> rows_in_z(const LinearModel& model, const Buffer<int>& rows, const AffineMap& map) {
  const int mi = count_of(rows), c = count_of(map.coupled), dc = map.coupled_dim();
  Buffer<double> G(sz(mi) * sz(c)), H(sz(mi) * sz(dc), 0.0), h(sz(mi) * sz(map.dim));
  for (int t = 0; t < c; ++t) {
    for (int r = 0; r < mi; ++r) G[r + sz(t) * mi] = entry(model, rows[r], map.coupled[t]);
  }
  if (mi > 0 && c > 0 && dc > 0) {
    la::gemm('N', 'N', mi, dc, c, 1.0, G.data(), mi, map.basis.data(), c, 0.0, H.data(), mi);
  }
  for (int r = 0; r < mi; ++r) {
    double* row = h.data() + sz(r) * map.dim;
    for (int k = 0; k < dc; ++k) row[k] = H[r + sz(k) * mi];
    for (int t = 0; t < count_of(map.carried); ++t) row[dc + t] = entry(model, rows[r], map.carried[t]);
    for (int i = 0; i < count_of(map.solved); ++i) {
      add_solved_row(map.solved_rows, i, entry(model, rows[r], map.solved[i]), row);
    }
  }
  return h;
}

void add_inequalities(const LinearModel& model, const Buffer<int>& rows, const AffineMap& map,
                      RowList& list, Buffer<Conflict>& conflicts) {
  const Buffer<double> h = rows_in_z(model, rows, map);
  for (int r = 0; r < count_of(rows); ++r) {
    const int i = rows[r];
    double ax = 0.0, size = 0.0;
    for (int j = 0; j < model.n; ++j) {
      const double term = entry(model, i, j) * map.xp[j];
      ax += term;
      size += std::fabs(term);
    }
    const double* row = h.data() + sz(r) * map.dim;
    const double norm = row_norm(model, i);
    using S = RowRef::Side;
    if (has_lower(model.lo[i])) {
      add_side({row, -1.0, ax - model.lo[i], norm, size + std::fabs(model.lo[i]),
                {RowRef::Origin::constraint, i, S::lower}},
               list, conflicts);
    }
    if (has_upper(model.hi[i])) {
      add_side({row, 1.0, model.hi[i] - ax, norm, size + std::fabs(model.hi[i]),
                {RowRef::Origin::constraint, i, S::upper}},
               list, conflicts);
    }
  }
}

// x_j = xp_j + g z within the bounds of x_j.
void add_bounds(const AffineMap& map, int j, const double* g, RowList& list,
                Buffer<Conflict>& conflicts) {
  const double xp = map.xp[j], lb = map.lb[j], ub = map.ub[j];
  using S = RowRef::Side;
  if (has_lower(lb)) {
    add_side({g, -1.0, xp - lb, 1.0, std::fabs(xp) + std::fabs(lb),
              {RowRef::Origin::variable, j, S::lower}},
             list, conflicts);
  }
  if (has_upper(ub)) {
    add_side({g, 1.0, ub - xp, 1.0, std::fabs(xp) + std::fabs(ub),
              {RowRef::Origin::variable, j, S::upper}},
             list, conflicts);
  }
}

// The bounds of each coupled variable (g its row of Z), then of each basic one.
void add_coupled_bounds(const AffineMap& map, RowList& list, Buffer<Conflict>& conflicts) {
  const int c = count_of(map.coupled), dc = map.coupled_dim();
  Buffer<double> g(sz(map.dim), 0.0);
  for (int t = 0; t < c; ++t) {
    for (int k = 0; k < dc; ++k) g[k] = map.basis[t + sz(k) * c];
    add_bounds(map, map.coupled[t], g.data(), list, conflicts);
  }
  for (int i = 0; i < count_of(map.solved); ++i) {
    std::fill(g.begin(), g.end(), 0.0);
    add_solved_row(map.solved_rows, i, 1.0, g.data());
    add_bounds(map, map.solved[i], g.data(), list, conflicts);
  }
}

// One end of the range of z_k = sum over coupled t of Z_tk (x_j - xp_j) for
// x within its bounds: each term takes the bound of x_j that moves z_k that
// way, and a term without that bound takes the end away.
struct RangeEnd {
  double sum = 0.0, size = 0.0;
  bool present = true;

  void add(double z, double bound, double xp) {
    if (!has_lower(bound) || !has_upper(bound)) {
      present = false;
      return;
    }
    sum += z * (bound - xp);
    size += std::fabs(z * (bound - xp));
  }
  // Widened by the rounding of the sum of `terms` terms, so that the box
  // never cuts off a feasible z; `outward` is -1 for the low end, +1 for the high.
  double widened(int terms, double outward) const {
    if (!present) return outward * kNone;
    return sum + outward * (terms + 2) * DBL_EPSILON * size;
  }
};

void coupled_box_side(const AffineMap& map, int k, double& lo, double& hi) {
  const int c = count_of(map.coupled);
  RangeEnd low, high;
  for (int t = 0; t < c; ++t) {
    const double z = map.basis[t + sz(k) * c];
    if (z == 0.0) continue;
    const int j = map.coupled[t];
    low.add(z, z > 0.0 ? map.lb[j] : map.ub[j], map.xp[j]);
    high.add(z, z > 0.0 ? map.ub[j] : map.lb[j], map.xp[j]);
  }
  lo = low.widened(c, -1.0);
  hi = high.widened(c, 1.0);
}

ReducedProblem reduced_problem(const LinearModel& model, const Buffer<int>& inequality,
                               const AffineMap& map, Buffer<Conflict>& conflicts) {
  RowList list;
  list.n = map.n;
  list.dim = map.dim;
  add_inequalities(model, inequality, map, list, conflicts);
  add_coupled_bounds(map, list, conflicts);

  ReducedProblem problem;
  problem.dim = map.dim;
  problem.m = static_cast<int>(list.b.size());
  problem.b = std::move(list.b);
  problem.origin = std::move(list.origin);
  problem.A.assign(sz(problem.m) * sz(map.dim), 0.0);
  for (int r = 0; r < problem.m; ++r) {
    for (int k = 0; k < map.dim; ++k) {
      problem.A[r + sz(k) * problem.m] = list.coefficients[sz(r) * map.dim + k];
    }
  }
  problem.zlb.assign(sz(map.dim), 0.0);
  problem.zub.assign(sz(map.dim), 0.0);
  const int dc = map.coupled_dim();
  for (int k = 0; k < dc; ++k) coupled_box_side(map, k, problem.zlb[k], problem.zub[k]);
  for (int t = 0; t < count_of(map.carried); ++t) {
    problem.zlb[sz(dc + t)] = map.lb[sz(map.carried[t])];
    problem.zub[sz(dc + t)] = map.ub[sz(map.carried[t])];
  }
  return problem;
}

}  // namespace

bool is_equality_row(double lo, double hi) {
  if (!has_lower(lo) || !has_upper(hi)) return false;
  return std::fabs(hi - lo) <= 10.0 * DBL_EPSILON * std::max(1.0, std::fabs(lo) + std::fabs(hi));
}

bool is_fixed_variable(double lb, double ub) { return has_lower(lb) && has_upper(ub) && lb == ub; }

double pivot_preference(double lb, double ub) {
  return (has_lower(lb) ? 1.0 : 2.0) * (has_upper(ub) ? 1.0 : 2.0);
}

ReductionRule rule_for(ReductionRule rule, int coupled) {
  if (rule != ReductionRule::automatic) return rule;
  return coupled <= kOrthonormalUpTo ? ReductionRule::orthonormal : ReductionRule::solved;
}

bool needs_reduction(const LinearModel& model) {
  bool rows = false;
  for (int i = 0; i < model.m; ++i) {
    if (is_equality_row(model.lo[i], model.hi[i])) return true;
    rows = rows || has_side(model, i);
  }
  if (!rows) return false;
  for (int j = 0; j < model.n; ++j) {
    if (is_fixed_variable(model.lb[j], model.ub[j])) return true;
  }
  return false;
}

// Marks the set-up as stopped when the caller asks for it.
bool stop_here(const StopRequest& stop, Reduction& red) {
  if (!stop()) return false;
  red.status = ReductionStatus::stopped;
  return true;
}

// x_p and Z by the orthonormal rule; false when stopped.
bool orthonormal_map(const LinearModel& model, const StopRequest& stop, Split& s,
                     CoupledSystem& sys, Factor& f, Reduction& red) {
  orthogonal_factor(sys, f);
  if (stop_here(stop, red)) return false;
  solve_factored(model, s, sys, f);
  red.map = affine_map(model, s, f);
  pin_determined(red.map);
  return true;
}

Reduction reduce(const LinearModel& model, const StopRequest& stop, ReductionRule asked) {
  Reduction red;
  Split s = split(model);
  const ReductionRule rule = rule_for(asked, count_of(s.coupled));
  red.equalities = scale_equalities(model, s.equality);
  CoupledSystem sys = coupled_system(red.equalities, s, model.lb);
  if (stop_here(stop, red)) return red;
  Factor f = triangular_factor(sys);
  if (stop_here(stop, red)) return red;

  red.equality_rows = red.equalities.p;
  red.fixed = count_of(s.fixed);
  red.rank = f.rank + red.fixed;
  for (int k : f.dependent) {
    red.dependent.push_back({RowRef::Origin::constraint, red.equalities.row[k], RowRef::Side::equal});
  }
  // A basic block too ill-conditioned to factor leaves the orthonormal rule,
  // which needs no such block.
  SolvedFactor g;
  if (rule == ReductionRule::solved) g = solved_factor(model, s, red.equalities, f);
  if (rule == ReductionRule::solved && !g.singular) {
    red.map = solved_map(model, s, g);
  } else if (!orthonormal_map(model, stop, s, sys, f, red)) {
    return red;
  }

  check_equalities(red.equalities, red.map, red.conflicts);
  if (stop_here(stop, red)) return red;
  if (red.conflicts.empty()) red.problem = reduced_problem(model, s.inequality, red.map, red.conflicts);
  if (stop_here(stop, red)) return red;

  if (!red.conflicts.empty()) {
    red.status = ReductionStatus::infeasible;
  } else if (red.map.dim == 0) {
    red.status = ReductionStatus::single_point;
  }
  return red;
}

Buffer<double> null_space_basis(const AffineMap& map) {
  Buffer<double> Z(sz(map.n) * sz(map.dim), 0.0);
  const int c = count_of(map.coupled), dc = map.coupled_dim();
  for (int k = 0; k < dc; ++k) {
    for (int t = 0; t < c; ++t) Z[sz(map.coupled[t]) + sz(k) * map.n] = map.basis[t + sz(k) * c];
  }
  for (int t = 0; t < count_of(map.carried); ++t) Z[sz(map.carried[t]) + sz(dc + t) * map.n] = 1.0;
  const SparseRows& rows = map.solved_rows;
  for (int i = 0; i < count_of(map.solved); ++i) {
    for (int e = rows.start[i]; e < rows.start[sz(i) + 1]; ++e) {
      Z[sz(map.solved[i]) + sz(rows.column[e]) * map.n] = rows.value[e];
    }
  }
  return Z;
}

}  // namespace ostrel
