/*
 * Judges points by evaluating the .nl read back from `stub`, not the in-memory problem. Both entry
 * points rely on checked(): once for the published minimiser, then for random points that might
 * undercut the published minimum. Each problem read is released before its function returns.
 */
#include "bench/nonlinear_check.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>

#include "bench/asl_problem.h"

namespace ostrel::bench {
namespace {

CheckedPoint checked(const AslProblem& p, const double* x) {
  CheckedPoint c;
  std::vector<double> values(static_cast<std::size_t>(nonlinear_count(p)));
  if (!evaluated(p, x, &c.f) || !nonlinear_values(p, x, values.data())) {
    // `inside` stays false here, so feasible() rejects a point that cannot be evaluated.
    c.f = c.violation = INFINITY;
    return c;
  }
  c.violation = largest_miss(p, values.data());
  c.inside = keeps_box_and_rows(p, x);
  return c;
}

// Whether a feasible point among `count` drawn uniformly in the box has a
// value below f* by more than the success tolerance.
bool random_point_beats(const AslProblem& p, double f_star, int count) {
  // The fixed seed repeats the same points on each call, so a verdict is reproducible.
  std::mt19937_64 gen(7);
  std::vector<double> x(static_cast<std::size_t>(p.n));
  for (int k = 0; k < count; ++k) {
    for (int j = 0; j < p.n; ++j) x[j] = std::uniform_real_distribution<double>(p.lb[j], p.ub[j])(gen);
    const CheckedPoint c = checked(p, x.data());
    // With f* = -200 the value must be below -200.02; with f* = 0.5, below 0.4999.
    if (c.feasible() && c.f < f_star - 1e-4 * std::max(1.0, std::fabs(f_star))) return true;
  }
  return false;
}

}  // namespace

CheckedPoint check_point(const std::string& stub, const std::vector<double>& x) {
  AslProblem p = read_problem(stub);
  CheckedPoint c;
  // A point of the wrong length is never evaluated: f and violation stay 0, but `inside` is false.
  if (static_cast<int>(x.size()) == p.n) c = checked(p, x.data());
  release_problem(p);
  return c;
}

std::string check_catalogue(const NonlinearProblem& problem, const std::string& stub) {
  std::ostringstream why;
  const CheckedPoint c = check_point(stub, problem.x_star);
  // The negated comparison also reports a NaN, which `>` would let through.
  if (!(std::fabs(c.f - problem.f_star) <= 1e-6 * std::max(1.0, std::fabs(problem.f_star))))
    why << "f(x*) = " << c.f << ", f* = " << problem.f_star << "; ";
  if (!(c.violation <= kNonlinearFeastol)) why << "x* misses a constraint by " << c.violation << "; ";
  if (!c.inside) why << "x* outside the box or a row; ";
  AslProblem p = read_problem(stub);
  if (random_point_beats(p, problem.f_star, 2000)) why << "a random point beats f*; ";
  release_problem(p);
  return why.str();
}

}  // namespace ostrel::bench
