#include "local/active_set.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "local/descent_rules.h"
#include "local/vectors.h"

namespace ostrel {
namespace {

// A row is active when its slack is below this share of the size of its terms.
constexpr double kActiveRow = 1e-9;
// A normal is implied by those before it when less than this share of it is
// left.
constexpr double kDependent = 1e-10;
// A coordinate axis adds a free direction when this share of it is left.
constexpr double kFreeAxis = 1e-3;

// The factors count in std::size_t.
double dot(std::size_t n, const double* a, const double* b) {
  return ostrel::dot(static_cast<int>(n), a, b);
}

// Takes from v its components along the orthonormal vectors in basis, n
// entries each; returns them in `along` when given.
template <class Vectors>
void orthogonalise(std::size_t n, const Vectors& basis, double* v, double* along = nullptr) {
  const std::size_t k = basis.size() / n;
  for (std::size_t p = 0; p < k; ++p) {
    const double* b = basis.data() + p * n;
    const double a = dot(n, b, v);
    for (std::size_t j = 0; j < n; ++j) v[j] -= a * b[j];
    if (along != nullptr) along[p] = a;
  }
}

}  // namespace

bool ActiveSet::find(const Constraints& c, const double* x) {
  c_ = c;
  const int n = c.n;
  active_.clear();
  for (int j = 0; j < n; ++j) {
    const double near = kActiveRow * std::max(1.0, std::fabs(x[j]));
    if (x[j] - c.lb[j] <= near) active_.push_back(-(j + 1));
    if (c.ub[j] - x[j] <= near) active_.push_back(j + 1);
  }
  slack_.assign(static_cast<std::size_t>(c.m), 0.0);
  if (has_rows()) {
    c.slacks(x, slack_.data());
    // The size of each row's terms, |b_k| + sum_j |a_kj x_j|, a column at a time.
    term_size_.assign(c.b, c.b + c.m);
    for (double& size : term_size_) size = std::fabs(size);
    for (int j = 0; j < n; ++j) {
      const double* column = c.column(j);
      for (int k = 0; k < c.m; ++k) term_size_[k] += std::fabs(column[k] * x[j]);
    }
    for (int k = 0; k < c.m; ++k) {
      if (slack_[k] <= kActiveRow * std::max(1.0, term_size_[k])) active_.push_back(row_code(k));
    }
  }
  factor();
  std::vector<int> sorted = active_;
  std::sort(sorted.begin(), sorted.end());
  const bool changed = !found_any_ || sorted != found_;
  found_ = std::move(sorted);
  found_any_ = true;
  return changed;
}

bool ActiveSet::has_rows() const { return c_.has_rows(); }

bool ActiveSet::holds_rows() const {
  return std::any_of(active_.begin(), active_.end(), [this](int code) { return is_row(code); });
}

bool ActiveSet::has_row(int k) const {
  return std::find(active_.begin(), active_.end(), row_code(k)) != active_.end();
}

void ActiveSet::add_row(int k) {
  active_.push_back(row_code(k));
  factor();
}

int ActiveSet::release(int p) {
  const auto at = active_.begin() + kept_[static_cast<std::size_t>(p)];
  const int code = *at;
  active_.erase(at);
  factor();
  return code;
}

double ActiveSet::outward_rate(int code, const double* d) const {
  const int n = c_.n;
  if (!is_row(code)) return code > 0 ? d[variable_of(code)] : -d[variable_of(code)];
  double rate = 0.0;
  for (int j = 0; j < n; ++j) rate += c_.coefficient(row_of(code), j) * d[j];
  return rate;
}

void ActiveSet::outward_normal(int code, double* v) const {
  const int n = c_.n;
  std::fill(v, v + n, 0.0);
  if (is_row(code)) {
    for (int j = 0; j < n; ++j) v[j] = c_.coefficient(row_of(code), j);
  } else {
    v[variable_of(code)] = code > 0 ? 1.0 : -1.0;
  }
}

// The bounds' normals are coordinate axes: Q takes them first, as they
// are (a variable whose two bounds are both active counts once), with
// columns of R from the identity, which is what Gram-Schmidt gives them
// without its O(n) per pair of axes. Returns which variables they hold.
std::vector<char> ActiveSet::take_bound_axes() {
  const std::size_t n = un();
  std::vector<char> held(n, 0);
  for (std::size_t a = 0; a < active_.size(); ++a) {
    if (is_row(active_[a])) continue;
    const std::size_t j = static_cast<std::size_t>(variable_of(active_[a]));
    if (held[j] != 0) continue;
    held[j] = 1;
    const std::size_t at = q_.size();
    q_.resize(at + n, 0.0);
    q_[at + j] = active_[a] > 0 ? 1.0 : -1.0;
    std::vector<double> column(kept_.size() + 1, 0.0);
    column.back() = 1.0;
    r_.push_back(std::move(column));
    kept_.push_back(static_cast<int>(a));
  }
  return held;
}

// Gram-Schmidt on the active rows' normals after the bound axes. A normal's
// component along a bound axis is its entry there, signed, and taking it
// away zeroes that entry: the same numbers as the dot products over all n
// entries, in O(n) for all the axes together.
void ActiveSet::take_row_normals() {
  const std::size_t n = un();
  const std::size_t axes = kept_.size();
  scratch_.assign(n, 0.0);
  double* v = scratch_.data();
  for (std::size_t a = 0; a < active_.size(); ++a) {
    if (!is_row(active_[a])) continue;
    outward_normal(active_[a], v);
    const double size = std::sqrt(dot(n, v, v));
    std::vector<double> column(kept_.size() + 1, 0.0);
    for (std::size_t p = 0; p < axes; ++p) {
      const double* axis = q_.data() + p * n;
      const std::size_t j = static_cast<std::size_t>(variable_of(active_[kept_[p]]));
      column[p] = axis[j] * v[j];
      v[j] = 0.0;
    }
    for (std::size_t p = axes; p < kept_.size(); ++p) {
      const double* b = q_.data() + p * n;
      const double along = dot(n, b, v);
      for (std::size_t j = 0; j < n; ++j) v[j] -= along * b[j];
      column[p] = along;
    }
    const double rest = std::sqrt(dot(n, v, v));
    if (!(rest > kDependent * size)) continue;
    column.back() = rest;
    for (std::size_t j = 0; j < n; ++j) v[j] /= rest;
    q_.insert(q_.end(), v, v + n);
    r_.push_back(std::move(column));
    kept_.push_back(static_cast<int>(a));
  }
}

// Without an active row the free basis is the other axes, with no arithmetic.
void ActiveSet::take_free_axes(const std::vector<char>& held) {
  const std::size_t n = un();
  for (std::size_t j = 0; j < n; ++j) {
    if (held[j] != 0) continue;
    const std::size_t at = z_.size();
    z_.resize(at + n, 0.0);
    z_[at + j] = 1.0;
  }
}

namespace {

// With one row q held, the span of q and the axes taken before axis i is
// that of those axes and q(i), q less its entries on them: what axis i adds
// is e_i - (q_i / |q(i)|^2) q(i), orthogonal to q and, by its support, to
// every direction before. Gram-Schmidt gives the same vectors up to
// rounding, in O(f) each instead of O(f^2).
class OneRowDirections {
 public:
  explicit OneRowDirections(const std::vector<double>& q) : q_(q), tail_(q.size() + 1, 0.0) {
    for (std::size_t i = q.size(); i-- > 0;) tail_[i] = tail_[i + 1] + q[i] * q[i];
  }
  // What axis i adds, unnormalised, into v (f entries).
  void direction(std::size_t i, double* v) const {
    const std::size_t f = q_.size();
    std::fill(v, v + f, 0.0);
    v[i] = 1.0;
    const double rest_of_q = tail_[i] + skipped_share_;
    const double share = rest_of_q > 0.0 ? q_[i] / rest_of_q : 0.0;
    for (std::size_t j = i; j < f; ++j) v[j] -= share * q_[j];
    for (const std::size_t j : skipped_) v[j] -= share * q_[j];
  }
  // Axis i added no direction: q keeps its entry there.
  void skip(std::size_t i) {
    skipped_.push_back(i);
    skipped_share_ += q_[i] * q_[i];
  }

 private:
  const std::vector<double>& q_;
  std::vector<double> tail_;          // |q|^2 over the axes from i on
  std::vector<std::size_t> skipped_;  // axes before i that added no direction
  double skipped_share_ = 0.0;        // |q|^2 over them
};

}  // namespace

// The free coordinate axes orthogonalised against Q and each other, in
// their order, until they span what Q leaves. Every vector involved is zero
// on the held variables: an axis against a bound axis is left as it is, a
// row's normal lost its entries there to the bound axes, and so did every
// direction before. The sums therefore run over the f free variables alone,
// with the same numbers as over all n, in O(f^2 (f + r)) for r rows where
// all n would take O(n^2 (n + k)) with k bounds held. With many variables
// and one row the directions are written down (OneRowDirections); with few,
// Gram-Schmidt keeps its numbers, and the descents their paths.
void ActiveSet::orthogonalise_free_axes(const std::vector<char>& held) {
  const std::size_t n = un();
  std::vector<std::size_t> free;
  for (std::size_t j = 0; j < n; ++j) {
    if (held[j] == 0) free.push_back(j);
  }
  const std::size_t f = free.size();
  if (f == 0) return;
  const std::size_t axes = n - f;
  // The rows' normals and the directions found so far, on the free variables.
  std::vector<double> normals, found;
  for (std::size_t p = axes; p < kept_.size(); ++p) {
    for (const std::size_t j : free) normals.push_back(q_[p * n + j]);
  }
  std::optional<OneRowDirections> written;
  if (normals.size() == f && has_many_variables(c_.n)) written.emplace(normals);
  std::vector<double> v(f);
  for (std::size_t i = 0; i < f && found.size() / f + kept_.size() < n; ++i) {
    if (written) {
      written->direction(i, v.data());
    } else {
      std::fill(v.begin(), v.end(), 0.0);
      v[i] = 1.0;
      orthogonalise(f, normals, v.data());
      orthogonalise(f, found, v.data());
    }
    const double rest = std::sqrt(dot(f, v.data(), v.data()));
    if (!(rest > kFreeAxis)) {
      if (written) written->skip(i);
      continue;
    }
    for (double& e : v) e /= rest;
    found.insert(found.end(), v.begin(), v.end());
  }
  const std::size_t count = found.size() / f;
  z_.assign(count * n, 0.0);
  for (std::size_t d = 0; d < count; ++d) {
    for (std::size_t l = 0; l < f; ++l) z_[d * n + free[l]] = found[d * f + l];
  }
}

void ActiveSet::factor() {
  q_.clear();
  r_.clear();
  kept_.clear();
  z_.clear();
  const std::vector<char> held = take_bound_axes();
  if (!holds_rows()) {
    take_free_axes(held);
    return;
  }
  take_row_normals();
  orthogonalise_free_axes(held);
}

// R^T t = e_p by forward substitution (t is zero above p), then v = -Q t.
// Most of t is zero (a bound's column of R is a unit vector), and the sums
// skip those terms: the same numbers in O(n) per nonzero.
void ActiveSet::leaving_direction(int p, double* v) const {
  const std::size_t n = un();
  const std::size_t w = kept_.size();
  const std::size_t from = static_cast<std::size_t>(p);
  std::vector<double> t(w, 0.0);
  std::vector<std::size_t> nonzero;
  for (std::size_t i = from; i < w; ++i) {
    double rhs = i == from ? 1.0 : 0.0;
    for (const std::size_t l : nonzero) rhs -= r_[i][l] * t[l];
    t[i] = rhs / r_[i][i];
    if (t[i] != 0.0) nonzero.push_back(i);
  }
  std::fill(v, v + n, 0.0);
  for (const std::size_t i : nonzero) {
    for (std::size_t j = 0; j < n; ++j) v[j] -= t[i] * q_[i * n + j];
  }
}

void ActiveSet::project(const double* in, double* out) const {
  std::copy(in, in + un(), out);
  orthogonalise(un(), q_, out);
}

// lambda = -R^-1 Q'g by back substitution.
void ActiveSet::multipliers(const double* g, double* lambda) const {
  const std::size_t w = kept_.size();
  for (std::size_t p = 0; p < w; ++p) lambda[p] = -dot(un(), normal(static_cast<int>(p)), g);
  for (std::size_t p = w; p-- > 0;) {
    for (std::size_t i = p + 1; i < w; ++i) lambda[p] -= r_[i][p] * lambda[i];
    lambda[p] /= r_[p][p];
  }
}

void ActiveSet::normal_components(const double* lambda, double* qg) const {
  const std::size_t w = kept_.size();
  for (std::size_t p = 0; p < w; ++p) {
    qg[p] = 0.0;
    for (std::size_t i = p; i < w; ++i) qg[p] -= r_[i][p] * lambda[i];
  }
}

void ActiveSet::tilt_inward(double share, double* d) const {
  const int n = c_.n;
  const double reach = largest_magnitude(n, d);
  // A coordinate held at its bound stays there.
  std::vector<char> held(un(), 0);
  for (const int code : active_) {
    if (!is_row(code)) held[static_cast<std::size_t>(variable_of(code))] = 1;
  }
  for (const int code : active_) {
    if (!is_row(code)) continue;
    const int k = row_of(code);
    double norm = 0.0;
    for (int j = 0; j < n; ++j) norm = std::max(norm, std::fabs(c_.coefficient(k, j)));
    for (int j = 0; j < n; ++j) {
      if (held[static_cast<std::size_t>(j)] == 0)
        d[j] -= share * reach * c_.coefficient(k, j) / norm;
    }
  }
}

}  // namespace ostrel
