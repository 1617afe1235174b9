#include "pattern/cone.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/lapack.h"

namespace ostrel {
namespace {

std::size_t sz(int count) { return static_cast<std::size_t>(count); }

// The point and the constraints the cone is built for.
struct Site {
  const Constraints& c;
  const double* x;
};

enum class Normal { row, lower, upper };

// Visits the constraints whose slack is at most h in the order their normals
// are stored: the linear rows, then per variable its lower and then its upper
// bound. A NaN slack fails the test, so it never counts as nearly active.
template <class Visit>
void visit_nearly_active(const Site& p, const double* s, double h, Visit visit) {
  for (int j = 0; j < p.c.m; ++j) {
    if (s[j] <= h) visit(Normal::row, j);
  }
  for (int i = 0; i < p.c.n; ++i) {
    if (p.x[i] - p.c.lb[i] <= h) visit(Normal::lower, i);
    if (p.c.ub[i] - p.x[i] <= h) visit(Normal::upper, i);
  }
}

int count_nearly_active(const Site& p, const double* s, double h) {
  int k = 0;
  visit_nearly_active(p, s, h, [&k](Normal, int) { ++k; });
  return k;
}

// Shrinks the radius eps by halves until at most n constraints are nearly
// active and returns their count with h = scale * eps set for it. Returns 0
// when nothing is nearly active, or when the radius falls below eps_lo first.
// A radius of zero stops the search as well: halving cannot shrink it any more,
// which happens when eps_lo is zero (eps squared underflows, or eps is zero).
int settle_radius(const Site& p, const double* s, double scale, double eps, double eps_lo,
                  double& h) {
  for (;;) {
    h = scale * eps;
    const int k = count_nearly_active(p, s, h);
    if (k <= p.c.n) return k;
    eps *= 0.5;
    if (eps < eps_lo || eps <= 0.0) return 0;
  }
}

// The outward normals of the k nearly active constraints, one per column (n x k).
Buffer<double> normals(const Site& p, const double* s, double h, int k) {
  const int n = p.c.n;
  Buffer<double> N(sz(n) * sz(k), 0.0);
  double* column = N.data();
  visit_nearly_active(p, s, h, [&](Normal kind, int index) {
    if (kind == Normal::row) {
      for (int i = 0; i < n; ++i) column[i] = p.c.coefficient(index, i);
    } else {
      column[index] = kind == Normal::lower ? -1.0 : 1.0;
    }
    column += n;
  });
  return N;
}

// Puts row r of M (leading dimension ld, n columns) and its negation into the
// cone, unless it is shorter than tol: a NaN length drops it too.
void add_row_if_long(int n, const Buffer<double>& M, int ld, int r, double tol, Buffer<double>& v,
                     DirectionList& cone) {
  for (int i = 0; i < n; ++i) v[i] = M[sz(i) * sz(ld) + sz(r)];
  if (la::nrm2(n, v.data()) >= tol) add_direction_pair(n, v.data(), cone);
}

// Fills the cone from the normals N (n x k, 1 <= k <= n). The directions go in
// only once every factorisation has succeeded, so a reported failure leaves
// the cone empty.
void add_cone_directions(int n, int k, const Buffer<double>& N, double tol, DirectionList& cone) {
  const int lwork = 2 * n;
  Buffer<double> Q(N), R(sz(k) * sz(k), 0.0), B(sz(k) * sz(n));
  Buffer<double> P(sz(n) * sz(n), 0.0), tau(sz(n)), work(sz(lwork)), v(sz(n));
  Buffer<int> pivot(sz(n));

  if (la::geqrf(n, k, Q.data(), n, tau.data(), work.data(), lwork) != 0) return;
  for (int c = 0; c < k; ++c) {
    for (int r = 0; r <= c; ++r) R[sz(c) * sz(k) + sz(r)] = Q[sz(c) * sz(n) + sz(r)];
  }
  if (la::orgqr(n, k, k, Q.data(), n, tau.data(), work.data(), lwork) != 0) return;

  // B = R^-1 Q1^T = (N^T N)^-1 N^T; an exactly singular R (dependent normals,
  // such as both bounds of one variable) is reported by a zero pivot.
  for (int c = 0; c < k; ++c) {
    for (int i = 0; i < n; ++i) B[sz(i) * sz(k) + sz(c)] = Q[sz(c) * sz(n) + sz(i)];
  }
  if (la::gesv(k, n, R.data(), k, pivot.data(), B.data(), k) != 0) return;

  // P = I - B^T N^T = I - Q1 Q1^T, the projector onto the directions parallel
  // to every nearly active constraint.
  for (int i = 0; i < n; ++i) P[sz(i) * sz(n) + sz(i)] = 1.0;
  la::gemm('T', 'T', n, n, k, -1.0, B.data(), k, N.data(), n, 1.0, P.data(), n);

  // Row c of B moves nearly active constraint c alone (N^T v = e_c).
  for (int c = 0; c < k; ++c) add_row_if_long(n, B, k, c, tol, v, cone);
  for (int c = 0; c < n; ++c) add_row_if_long(n, P, n, c, tol, v, cone);
}


// The nearly active constraints as the block build reads them: the rows, the
// bounds with the sign of their outward normal, and the coordinates whose
// bounds are not nearly active, each in the order of their normals.
struct ActiveSplit {
  std::vector<int> rows, bounds, free;
  std::vector<double> signs;  // per bound: -1 for a lower one, 1 for an upper one
  bool both_bounds = false;   // some coordinate has both: the normals are dependent
};

ActiveSplit split_nearly_active(int n, int m, const std::vector<int>& codes) {
  ActiveSplit split;
  std::vector<char> bounded(sz(n), 0);
  for (int code : codes) {
    if (code < m) {
      split.rows.push_back(code);
      continue;
    }
    const int i = (code - m) / 2;
    if (bounded[sz(i)] != 0) split.both_bounds = true;
    bounded[sz(i)] = 1;
    split.bounds.push_back(i);
    split.signs.push_back((code - m) % 2 == 1 ? 1.0 : -1.0);
  }
  for (int i = 0; i < n; ++i) {
    if (bounded[sz(i)] == 0) split.free.push_back(i);
  }
  return split;
}

int count_bounds(int m, const std::vector<int>& codes) {
  return static_cast<int>(std::count_if(codes.begin(), codes.end(), [m](int code) { return code >= m; }));
}

// The thin QR of A_RF^T (|F| x p): the nearly active rows restricted to the
// free coordinates. Q (|F| x p) spans the part of the row normals that the
// bounds leave free, and R^-T maps row moves onto it.
struct FreeRowsQR {
  int f = 0, p = 0;
  Buffer<double> Q, R;
};

bool factor_free_rows(const Site& site, const ActiveSplit& split, FreeRowsQR& qr) {
  qr.f = static_cast<int>(split.free.size());
  qr.p = static_cast<int>(split.rows.size());
  if (qr.p == 0) return true;
  const int f = qr.f, p = qr.p, lwork = 2 * f;
  qr.Q = Buffer<double>(sz(f) * sz(p));
  qr.R = Buffer<double>(sz(p) * sz(p), 0.0);
  Buffer<double> tau(sz(p)), work(sz(lwork));
  for (int r = 0; r < p; ++r) {
    for (int t = 0; t < f; ++t) {
      qr.Q[sz(r) * sz(f) + sz(t)] = site.c.coefficient(split.rows[sz(r)], split.free[sz(t)]);
    }
  }
  if (la::geqrf(f, p, qr.Q.data(), f, tau.data(), work.data(), lwork) != 0) return false;
  for (int c = 0; c < p; ++c) {
    for (int r = 0; r <= c; ++r) qr.R[sz(c) * sz(p) + sz(r)] = qr.Q[sz(c) * sz(f) + sz(r)];
    // Dependent rows on the free coordinates: the cone fails as the dense one does.
    if (qr.R[sz(c) * sz(p) + sz(c)] == 0.0) return false;
  }
  return la::orgqr(f, p, p, qr.Q.data(), f, tau.data(), work.data(), lwork) == 0;
}

// v = Q R^-T y on the free coordinates, v_i = own on coordinate `own` (none
// when own < 0) and zero elsewhere: the least move on F that changes the
// nearly active rows by y.
void spread_row_move(const ActiveSplit& split, const FreeRowsQR& qr, Buffer<double>& y, int own,
                     double own_value, Buffer<double>& vf, Buffer<double>& v) {
  std::fill(v.begin(), v.end(), 0.0);
  if (qr.p != 0) {
    la::trsv('U', 'T', 'N', qr.p, qr.R.data(), qr.p, y.data());
    la::gemv('N', qr.f, qr.p, 1.0, qr.Q.data(), qr.f, y.data(), 0.0, vf.data());
    for (int t = 0; t < qr.f; ++t) v[sz(split.free[sz(t)])] = vf[sz(t)];
  }
  if (own >= 0) v[sz(own)] = own_value;
}

void add_if_long(int n, const Buffer<double>& v, double tol, DirectionList& cone) {
  if (la::nrm2(n, v.data()) >= tol) add_direction_pair(n, v.data(), cone);
}

// The same cone as add_cone_directions, the directions in the same order, from the QR of the p x |F| block
// alone: with many nearly active bounds that block is all that couples the
// normals, so the rebuild costs O(n p^2) plus the directions themselves.
void add_cone_directions_by_blocks(const Site& site, const std::vector<int>& codes, double tol,
                                   DirectionList& cone) {
  const int n = site.c.n;
  const ActiveSplit split = split_nearly_active(n, site.c.m, codes);
  FreeRowsQR qr;
  if (split.both_bounds || !factor_free_rows(site, split, qr)) return;
  const int p = qr.p;
  Buffer<double> y(sz(p)), vf(sz(qr.f)), v(sz(n));

  // A row's direction moves it alone: A_RF v_F = e_r, with v_F in the span of A_RF^T.
  for (int r = 0; r < p; ++r) {
    std::fill(y.begin(), y.end(), 0.0);
    y[sz(r)] = 1.0;
    spread_row_move(split, qr, y, -1, 0.0, vf, v);
    add_if_long(n, v, tol, cone);
  }
  // A bound's direction steps off it and keeps the rows: A_RF v_F = -s A_Ri.
  for (std::size_t b = 0; b < split.bounds.size(); ++b) {
    const int i = split.bounds[b];
    const double s = split.signs[b];
    for (int r = 0; r < p; ++r) y[sz(r)] = -s * site.c.coefficient(split.rows[sz(r)], i);
    spread_row_move(split, qr, y, i, s, vf, v);
    add_if_long(n, v, tol, cone);
  }
  // P e_j: zero on the bounds' coordinates, e_j - Q Q^T e_j on the free ones.
  std::vector<int> free_position(sz(n), -1);
  for (int t = 0; t < qr.f; ++t) free_position[sz(split.free[sz(t)])] = t;
  for (int j = 0; j < n; ++j) {
    std::fill(v.begin(), v.end(), 0.0);
    const int t = free_position[sz(j)];
    if (t >= 0) {
      for (int r = 0; r < p; ++r) y[sz(r)] = qr.Q[sz(r) * sz(qr.f) + sz(t)];
      if (p != 0) la::gemv('N', qr.f, p, -1.0, qr.Q.data(), qr.f, y.data(), 0.0, vf.data());
      else std::fill(vf.begin(), vf.end(), 0.0);
      vf[sz(t)] += 1.0;
      for (int u = 0; u < qr.f; ++u) v[sz(split.free[sz(u)])] = vf[sz(u)];
    }
    add_if_long(n, v, tol, cone);
  }
}

}  // namespace

namespace {

// The constraints nearly active at x for the cone's radius, in the order of
// their normals; none when nothing is, or the radius fails.
std::vector<int> nearly_active_set(const Site& p, const double* slacks, const ConeRadius& radius,
                                   double& h) {
  std::vector<int> codes;
  double eps = 10.0 * radius.delta;
  if (radius.active_eps_max < eps) eps = radius.active_eps_max;
  double eps_lo = eps * eps;
  if (eps_lo > 0.1) eps_lo = 0.1;
  if (!(eps_lo <= eps)) return codes;  // also a NaN radius
  if (settle_radius(p, slacks, radius.scale, eps, eps_lo, h) == 0) return codes;
  const int m = p.c.m;
  visit_nearly_active(p, slacks, h, [&codes, m](Normal kind, int index) {
    codes.push_back(kind == Normal::row ? index : m + 2 * index + (kind == Normal::upper ? 1 : 0));
  });
  return codes;
}

bool same_cone(const ConeMemo& memo, const Constraints& c, const std::vector<int>& codes,
               double tol, const DirectionList& cone) {
  return memo.built && memo.nonempty == !cone.empty() && memo.A == c.A && memo.n == c.n &&
         memo.m == c.m && memo.tol == tol && memo.nearly_active == codes;
}

}  // namespace

namespace {

void fill_cone(const Site& p, const double* slacks, double h, const std::vector<int>& codes,
               double tol, ConeFactoring factoring, DirectionList& cone) {
  const int k = static_cast<int>(codes.size());
  if (k == 0) return;
  const bool by_blocks = factoring == ConeFactoring::blocks ||
                         (factoring == ConeFactoring::by_count &&
                          cone_by_blocks_pays(count_bounds(p.c.m, codes)));
  if (by_blocks) {
    add_cone_directions_by_blocks(p, codes, tol, cone);
  } else {
    add_cone_directions(p.c.n, k, normals(p, slacks, h, k), tol, cone);
  }
}

bool refresh_cone(const Constraints& c, const double* x, const double* slacks,
                  const ConeRadius& radius, ConeFactoring factoring, ConeMemo& memo,
                  DirectionList& cone) {
  const Site p{c, x};
  double h = 0.0;
  std::vector<int> codes = nearly_active_set(p, slacks, radius, h);
  if (same_cone(memo, c, codes, radius.tol, cone)) return false;
  cone.clear();
  fill_cone(p, slacks, h, codes, radius.tol, factoring, cone);
  memo = {std::move(codes), radius.tol, c.A, c.n, c.m, true, !cone.empty()};
  return true;
}

}  // namespace

bool cone_by_blocks_pays(int nearly_active_bounds) {
  return nearly_active_bounds >= kConeBlocksFromBounds;
}

bool update_cone(const Constraints& c, const double* x, const double* slacks,
                 const ConeRadius& radius, ConeMemo& memo, DirectionList& cone) {
  return refresh_cone(c, x, slacks, radius, ConeFactoring::by_count, memo, cone);
}

void build_cone(const Constraints& c, const double* x, const double* slacks,
                const ConeRadius& radius, DirectionList& cone, ConeFactoring factoring) {
  ConeMemo fresh;
  refresh_cone(c, x, slacks, radius, factoring, fresh, cone);
}

}  // namespace ostrel
