#pragma once
// Seeded random polytopes for the property tests: a box cut by halfspaces
// that all keep one known point strictly inside.
#include <cmath>
#include <random>
#include <vector>

namespace ostrel::testing_polytopes {

struct Polytope {
  int n = 0;
  int m = 0;                   // cutting rows
  std::vector<double> A, b;    // the cuts, m x n column by column
  std::vector<double> lb, ub;  // the box
  std::vector<double> inside;  // a point strictly inside everything

  // The cuts and then, for each variable, its upper and its lower side.
  int rows() const { return m + 2 * n; }
  std::vector<double> stacked_matrix() const {
    const int r = rows();
    std::vector<double> G(static_cast<std::size_t>(r) * n, 0.0);
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < m; ++i) G[i + j * r] = A[i + j * m];
      G[m + 2 * j + j * r] = 1.0;
      G[m + 2 * j + 1 + j * r] = -1.0;
    }
    return G;
  }
  std::vector<double> stacked_rhs() const {
    std::vector<double> h(b);
    for (int j = 0; j < n; ++j) {
      h.push_back(ub[j]);
      h.push_back(-lb[j]);
    }
    return h;
  }
};

inline Polytope random_polytope(std::mt19937& gen, int n, int m) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0), fraction(0.05, 0.95);
  Polytope p;
  p.n = n;
  p.m = m;
  for (int j = 0; j < n; ++j) {
    const double lo = 5.0 * unit(gen);
    const double width = 0.5 + 9.5 * fraction(gen);
    p.lb.push_back(lo);
    p.ub.push_back(lo + width);
    p.inside.push_back(lo + fraction(gen) * width);
  }
  p.A.assign(static_cast<std::size_t>(m) * n, 0.0);
  for (int i = 0; i < m; ++i) {
    double dot = 0.0, norm2 = 0.0;
    for (int j = 0; j < n; ++j) {
      const double a = unit(gen);
      p.A[i + j * m] = a;
      dot += a * p.inside[j];
      norm2 += a * a;
    }
    p.b.push_back(dot + fraction(gen) * std::sqrt(norm2));
  }
  return p;
}

// Slack b_i - a_i x of every row of the m x n system (A, b).
inline std::vector<double> slacks(int m, int n, const double* A, const double* b, const double* x) {
  std::vector<double> s(b, b + m);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) s[i] -= A[i + j * m] * x[j];
  return s;
}

}  // namespace ostrel::testing_polytopes
