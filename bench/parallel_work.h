#pragma once
// What the benchmarks of parallel evaluation share: objectives over n
// variables whose evaluation costs what a benchmark asks (long sums whose
// length it calibrates), and what the machine allows k processors just now.
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "bench/nl_expressions.h"

namespace ostrel::bench {

// The two kinds of term of the long sums, a = c1 x_p + c2 x_q with the
// indices and coefficients drawn from a fixed seed; neither ever fails.
enum class Terms {
  nested,  // sin(exp(cos(a log(1.5 + cos a)))): costly operators, a short graph
  plain,   // sin(a) exp(-c3 (x_r - c4)^2): cheap ones, so a long graph for the same cost
};

inline Expr long_sum(Terms kind, int terms, int n) {
  std::mt19937 gen(20240613);
  std::uniform_int_distribution<int> variable(0, n - 1);
  std::uniform_real_distribution<double> coefficient(0.1, 1.0);
  std::vector<Expr> parts;
  for (int t = 0; t < terms; ++t) {
    const Expr a = nl::add(times(coefficient(gen), x(variable(gen))),
                           times(coefficient(gen), x(variable(gen))));
    if (kind == Terms::nested) {
      parts.push_back(sin(nl::exp(cos(nl::mul(a, nl::log(plus(cos(a), 1.5)))))));
    } else {
      const Expr bump = nl::exp(
          nl::neg(times(coefficient(gen), square(nl::sub(x(variable(gen)), c(coefficient(gen)))))));
      parts.push_back(nl::mul(sin(a), bump));
    }
  }
  return total(parts);
}

// The same arithmetic on k threads at once against one alone: what the
// machine allows k workers at best just now.
inline double compute_ceiling(int k) {
  const auto loop = [] {
    double x = 0.5;
    for (long i = 0; i < 2'000'000; ++i) x = std::sin(x) * 0.999 + 0.5;
    return x;
  };
  std::vector<double> sinks(static_cast<std::size_t>(k));
  const auto run_on = [&](int threads) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back([&, t] { sinks[t] = loop(); });
    for (std::thread& t : pool) t.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  const double alone = run_on(1);
  return k * alone / run_on(k);
}

}  // namespace ostrel::bench
