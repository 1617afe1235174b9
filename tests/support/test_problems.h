#pragma once
// Classic bounded test functions with known global minima, shared by the
// optimizer tests: {name, f, n, lb, ub, f*}.
#include <cmath>
#include <string>
#include <vector>

namespace ostrel::testing {

struct TestProblem {
  std::string name;
  double (*f)(const double* x, int n);
  int n;
  std::vector<double> lb, ub;
  double f_star;
};

inline double rosenbrock(const double* x, int n) {
  double s = 0.0;
  for (int i = 0; i + 1 < n; ++i) {
    s += 100.0 * std::pow(x[i + 1] - x[i] * x[i], 2) + std::pow(1.0 - x[i], 2);
  }
  return s;
}
inline double branin(const double* x, int) {
  const double pi = 3.14159265358979323846;
  const double b = 5.1 / (4 * pi * pi), c = 5 / pi, t = 1 / (8 * pi);
  return std::pow(x[1] - b * x[0] * x[0] + c * x[0] - 6, 2) + 10 * (1 - t) * std::cos(x[0]) + 10;
}
inline double six_hump_camel(const double* x, int) {
  const double a = x[0], b = x[1];
  return (4 - 2.1 * a * a + std::pow(a, 4) / 3) * a * a + a * b + (-4 + 4 * b * b) * b * b;
}
inline double goldstein_price(const double* x, int) {
  const double a = x[0], b = x[1];
  const double p = 1 + std::pow(a + b + 1, 2) *
                           (19 - 14 * a + 3 * a * a - 14 * b + 6 * a * b + 3 * b * b);
  const double q = 30 + std::pow(2 * a - 3 * b, 2) *
                            (18 - 32 * a + 12 * a * a + 48 * b - 36 * a * b + 27 * b * b);
  return p * q;
}
inline double sphere(const double* x, int n) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += x[i] * x[i];
  return s;
}
inline double rastrigin(const double* x, int n) {
  const double pi = 3.14159265358979323846;
  double s = 10.0 * n;
  for (int i = 0; i < n; ++i) s += x[i] * x[i] - 10.0 * std::cos(2 * pi * x[i]);
  return s;
}
inline double ackley(const double* x, int n) {
  const double pi = 3.14159265358979323846;
  double sq = 0.0, cs = 0.0;
  for (int i = 0; i < n; ++i) {
    sq += x[i] * x[i];
    cs += std::cos(2 * pi * x[i]);
  }
  return -20 * std::exp(-0.2 * std::sqrt(sq / n)) - std::exp(cs / n) + 20 + std::exp(1.0);
}

inline std::vector<TestProblem> classic_bounded_problems() {
  return {
      {"rosenbrock2", rosenbrock, 2, {-2, -2}, {2, 2}, 0.0},
      {"branin", branin, 2, {-5, 0}, {10, 15}, 0.397887357729739},
      {"six_hump_camel", six_hump_camel, 2, {-3, -2}, {3, 2}, -1.031628453489877},
      {"goldstein_price", goldstein_price, 2, {-2, -2}, {2, 2}, 3.0},
      {"sphere5", sphere, 5, std::vector<double>(5, -5), std::vector<double>(5, 5), 0.0},
      {"rastrigin2", rastrigin, 2, {-5.12, -5.12}, {5.12, 5.12}, 0.0},
      {"ackley2", ackley, 2, {-5, -5}, {5, 5}, 0.0},
  };
}

}  // namespace ostrel::testing
