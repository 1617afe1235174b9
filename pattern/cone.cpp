#include "pattern/cone.h"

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

bool update_cone(const Constraints& c, const double* x, const double* slacks,
                 const ConeRadius& radius, ConeMemo& memo, DirectionList& cone) {
  const Site p{c, x};
  double h = 0.0;
  std::vector<int> codes = nearly_active_set(p, slacks, radius, h);
  if (same_cone(memo, c, codes, radius.tol, cone)) return false;
  cone.clear();
  const int k = static_cast<int>(codes.size());
  if (k != 0) add_cone_directions(c.n, k, normals(p, slacks, h, k), radius.tol, cone);
  memo = {std::move(codes), radius.tol, c.A, c.n, c.m, true, !cone.empty()};
  return true;
}

void build_cone(const Constraints& c, const double* x, const double* slacks,
                const ConeRadius& radius, DirectionList& cone) {
  ConeMemo fresh;
  update_cone(c, x, slacks, radius, fresh, cone);
}

}  // namespace ostrel
