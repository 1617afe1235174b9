#include "local/dense_qp.h"

#include <cmath>
#include <limits>

#include "core/memory.h"
#include "local/vectors.h"

namespace ostrel {
namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();
// The step along z moves a constraint at z'a per unit; below this share of
// a'B^-1 a, a lies in the span of the active normals to rounding.
constexpr double kDependent = 1e-12;
// A side is missed when the miss exceeds this share of the size of its terms.
constexpr double kMissShare = 1e-12;

// The constraint set that holds the current point, each with its multiplier;
// `sign` -1 for an equality entered from above (its normal negated).
struct ActiveConstraint {
  int index;
  double sign;
  double multiplier;
};

class DualActiveSet {
 public:
  explicit DualActiveSet(const QuadraticProgramme& qp) : qp_(qp), n_(qp.n) {}
  QpSolution solve();

 private:
  const double* normal(int i) const { return qp_.normals + offset_of(i, n_); }
  bool is_active(int i) const;
  double miss(int i, double sign) const;
  double tolerance(int i) const;
  int next_violated(double& sign) const;
  bool directions(const double* np, double* z, std::vector<double>& r);
  QpStatus enter(int p, double sign);

  const QuadraticProgramme& qp_;
  int n_;
  std::vector<double> l_, inverse_, x_;
  std::vector<ActiveConstraint> active_;
};

bool DualActiveSet::is_active(int i) const {
  for (const ActiveConstraint& a : active_) {
    if (a.index == i) return true;
  }
  return false;
}

// a_i'x - b_i with the constraint's sign: negative when the side is missed.
double DualActiveSet::miss(int i, double sign) const {
  return sign * (dot(n_, normal(i), x_.data()) - qp_.sides[i]);
}

double DualActiveSet::tolerance(int i) const {
  double size = std::fabs(qp_.sides[i]);
  for (int j = 0; j < n_; ++j) size += std::fabs(normal(i)[j] * x_[j]);
  return kMissShare * size;
}

// The equalities first, in order, then the inequality missed by the most
// (relative to its normal's length); -1 when every constraint holds.
int DualActiveSet::next_violated(double& sign) const {
  for (int i = 0; i < qp_.equalities; ++i) {
    if (is_active(i)) continue;
    const double s = miss(i, 1.0);
    if (std::fabs(s) <= tolerance(i)) continue;
    sign = s > 0.0 ? -1.0 : 1.0;
    return i;
  }
  int worst = -1;
  double most = 0.0;
  for (int i = qp_.equalities; i < qp_.m; ++i) {
    if (is_active(i)) continue;
    const double s = miss(i, 1.0);
    if (!(s < -tolerance(i))) continue;
    const double length = std::sqrt(dot(n_, normal(i), normal(i)));
    if (worst < 0 || s / length < most) {
      worst = i;
      most = s / length;
    }
  }
  sign = 1.0;
  return worst;
}

// For the entering normal np: the primal direction z = H np, which keeps the
// active constraints and moves np at z'np per unit, and the rates r = N* np
// at which the active multipliers fall, with N* = (N'B^-1 N)^-1 N'B^-1.
bool DualActiveSet::directions(const double* np, double* z, std::vector<double>& r) {
  const int q = static_cast<int>(active_.size());
  std::vector<double> w(offset_of(q, n_)), m(offset_of(q, q)), mf(offset_of(q, q)), wnp(q);
  std::vector<double> column(n_);
  for (int k = 0; k < q; ++k) {
    const ActiveConstraint& a = active_[k];
    for (int j = 0; j < n_; ++j) column[j] = a.sign * normal(a.index)[j];
    double* wk = w.data() + offset_of(k, n_);
    for (int i = 0; i < n_; ++i) wk[i] = dot(n_, inverse_.data() + offset_of(i, n_), column.data());
  }
  for (int k = 0; k < q; ++k) {
    const ActiveConstraint& a = active_[k];
    for (int l = 0; l < q; ++l) {
      m[offset_of(k, q) + l] = a.sign * dot(n_, normal(a.index), w.data() + offset_of(l, n_));
    }
    wnp[k] = dot(n_, w.data() + offset_of(k, n_), np);
  }
  r.assign(q, 0.0);
  if (q > 0) {
    if (!cholesky(q, m.data(), mf.data())) return false;
    cholesky_solve(q, mf.data(), wnp.data(), r.data());
  }
  for (int i = 0; i < n_; ++i) {
    z[i] = dot(n_, inverse_.data() + offset_of(i, n_), np);
    for (int k = 0; k < q; ++k) z[i] -= w[offset_of(k, n_) + i] * r[k];
  }
  return true;
}

// Steps until constraint p (its normal times sign) holds and joins the set,
// dropping the active inequalities whose multipliers reach zero on the way.
QpStatus DualActiveSet::enter(int p, double sign) {
  std::vector<double> np(n_), z(n_), r, binv_np(n_);
  for (int j = 0; j < n_; ++j) np[j] = sign * normal(p)[j];
  for (int i = 0; i < n_; ++i) binv_np[i] = dot(n_, inverse_.data() + offset_of(i, n_), np.data());
  const double reach = dot(n_, np.data(), binv_np.data());
  double entering = 0.0;
  for (int guard = 0; guard <= qp_.m + n_; ++guard) {
    if (!directions(np.data(), z.data(), r)) return QpStatus::singular;
    const double rate = dot(n_, z.data(), np.data());
    const double full = rate > kDependent * reach ? -miss(p, sign) / rate : kInfinite;
    double partial = kInfinite;
    int dropped = -1;
    for (std::size_t k = 0; k < active_.size(); ++k) {
      if (active_[k].index < qp_.equalities || !(r[k] > 0.0)) continue;
      const double t = active_[k].multiplier / r[k];
      if (t < partial) {
        partial = t;
        dropped = static_cast<int>(k);
      }
    }
    const double t = std::min(full, partial);
    if (t == kInfinite) return QpStatus::infeasible;
    if (full < kInfinite) {
      for (int j = 0; j < n_; ++j) x_[j] += t * z[j];
    }
    for (std::size_t k = 0; k < active_.size(); ++k) active_[k].multiplier -= t * r[k];
    entering += t;
    if (full <= partial) {
      active_.push_back({p, sign, entering});
      return QpStatus::solved;
    }
    active_.erase(active_.begin() + dropped);
  }
  return QpStatus::singular;
}

QpSolution DualActiveSet::solve() {
  QpSolution solution;
  l_.assign(offset_of(n_, n_), 0.0);
  if (!cholesky(n_, qp_.hessian, l_.data())) return solution;
  inverse_.assign(offset_of(n_, n_), 0.0);
  std::vector<double> unit(n_, 0.0), column(n_);
  for (int j = 0; j < n_; ++j) {
    unit[j] = 1.0;
    cholesky_solve(n_, l_.data(), unit.data(), column.data());
    for (int i = 0; i < n_; ++i) inverse_[offset_of(i, n_) + j] = column[i];
    unit[j] = 0.0;
  }
  x_.assign(n_, 0.0);
  cholesky_solve(n_, l_.data(), qp_.gradient, x_.data());
  for (double& v : x_) v = -v;
  // Each constraint enters once unless a later one drops it: a bound on
  // the steps keeps rounding from cycling.
  const int most_steps = 4 * (qp_.m + n_) + 10;
  for (int step = 0; step < most_steps; ++step) {
    double sign = 1.0;
    const int p = next_violated(sign);
    if (p < 0) {
      solution.status = QpStatus::solved;
      solution.d = x_;
      solution.multiplier.assign(qp_.m, 0.0);
      for (const ActiveConstraint& a : active_) solution.multiplier[a.index] = a.sign * a.multiplier;
      return solution;
    }
    const QpStatus status = enter(p, sign);
    if (status != QpStatus::solved) {
      solution.status = status;
      return solution;
    }
  }
  return solution;
}

}  // namespace

bool cholesky(int n, const double* a, double* l) {
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) {
      double sum = a[offset_of(i, n) + j];
      for (int k = 0; k < j; ++k) sum -= l[offset_of(i, n) + k] * l[offset_of(j, n) + k];
      if (i == j) {
        if (!(sum > 0.0)) return false;
        l[offset_of(i, n) + i] = std::sqrt(sum);
      } else {
        l[offset_of(i, n) + j] = sum / l[offset_of(j, n) + j];
      }
    }
    for (int j = i + 1; j < n; ++j) l[offset_of(i, n) + j] = 0.0;
  }
  return true;
}

void cholesky_solve(int n, const double* l, const double* b, double* x) {
  for (int i = 0; i < n; ++i) {
    double sum = b[i];
    for (int k = 0; k < i; ++k) sum -= l[offset_of(i, n) + k] * x[k];
    x[i] = sum / l[offset_of(i, n) + i];
  }
  for (int i = n - 1; i >= 0; --i) {
    double sum = x[i];
    for (int k = i + 1; k < n; ++k) sum -= l[offset_of(k, n) + i] * x[k];
    x[i] = sum / l[offset_of(i, n) + i];
  }
}

QpSolution solve_dense_qp(const QuadraticProgramme& qp) { return DualActiveSet(qp).solve(); }

}  // namespace ostrel
