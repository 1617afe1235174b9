// Three shares that add up to one, each between 0 and 0.6, and a blend rule
// (the first at least as large as the second) fitted to a target with a
// rugged cost: a linear equality, a linear row and bounds, solved with Ostrel.
#include <cmath>
#include <cstdio>

#include <ostrel/ostrel.h>

namespace {

// A least-squares misfit with a ripple that traps a local search.
double cost(void*, const double* x, int n) {
  const double target[3] = {0.5, 0.2, 0.3};
  double f = 0.0;
  for (int j = 0; j < n; ++j) {
    const double d = x[j] - target[j];
    f += d * d + 0.01 * (1.0 - std::cos(40.0 * d));
  }
  return f;
}

}  // namespace

int main() {
  ostrel::Problem problem(3, 0.0, 0.6);
  problem.add_equality({1, 1, 1}, 1.0);               // the shares add up to one
  problem.add_row({1, -1, 0}, 0.0, ostrel::kNoSide);  // x0 >= x1
  ostrel::Settings settings;
  settings.set("seed", 7).set("maxf", 4000).set("restarts", 3);
  const ostrel::Result r = ostrel::minimize(problem, {cost}, settings);
  std::printf("%s after %d evaluations: f = %.6f at (%.4f, %.4f, %.4f)\n", r.message.c_str(),
              r.evaluations, r.f, r.x.empty() ? NAN : r.x[0], r.x.empty() ? NAN : r.x[1],
              r.x.empty() ? NAN : r.x[2]);
  return r.success ? 0 : 1;
}
