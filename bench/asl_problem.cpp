/*
 * Loads a .nl problem through ASL and evaluates its objective, nonlinear constraints and linear
 * rows at given points. read_problem comes first and release_problem last; the calls between them
 * share the ASL state behind problem.asl. ASL's names such as n_var, nlc, LUv and LUrhs are macros
 * that expand through a variable called asl, which is why functions declare a local of that name
 * that seems unused.
 */
#include "bench/asl_problem.h"

#include <cmath>
#include <stdexcept>

#include "core/barrier.h"
#include "driver/objective.h"

// ASL's headers come last: their lower-case macros clash with the standard ones.
#include "asl.h"

namespace ostrel::bench {

AslProblem read_problem(const std::string& stub) {
  AslProblem p;
  ASL* asl = ASL_alloc(ASL_read_fg);
  p.asl = asl;
  // With this flag set, jac0dim returns null for a missing file instead of ending the process.
  return_nofile = 1;
  FILE* nl = jac0dim(stub.c_str(), static_cast<ftnlen>(stub.size()));
  if (nl == nullptr) {
    ASL_free(&p.asl);
    throw std::runtime_error("cannot read " + stub);
  }
  // Only values are needed, so derivative set-up is switched off; this must be done before fg_read
  // builds the expressions.
  want_derivs = 0;
  fg_read(nl, 0);
  dense_j();
  p.bridge = bind_objective(asl);
  p.n = n_var;
  p.rows = assemble_linear_rows(asl);
  p.lb.assign(static_cast<std::size_t>(p.n), 0.0);
  p.ub.assign(static_cast<std::size_t>(p.n), 0.0);
  for (int j = 0; j < p.n; ++j) {
    // LUv holds lower and upper bounds in turn: variable 3 has its pair at entries 6 and 7.
    p.lb[j] = LUv[2 * j];
    p.ub[j] = LUv[2 * j + 1];
  }
  return p;
}

// AslProblem has no destructor and its copies share one ASL pointer, so exactly one of them may be
// released.
void release_problem(AslProblem& problem) {
  if (problem.asl != nullptr) ASL_free(&problem.asl);
}

void evaluate(const AslProblem& problem, int k, const double* points, double* values) {
  // The count of evaluated points is dropped here; use evaluated where a failure has to be
  // noticed.
  eval_objective(const_cast<ObjectiveBridge*>(&problem.bridge), problem.n, k, points, values);
}

void evaluate_bare(const AslProblem& problem, int k, const double* points, double* values) {
  ASL* asl = problem.asl;
  for (int p = 0; p < k; ++p) {
    // objval only reads the point; its parameter predates const.
    double* x = const_cast<double*>(points) + static_cast<long>(p) * problem.n;
    // objval bypasses the bridge, so the bridge's sign is applied by hand to keep these values
    // equal to those of evaluate.
    values[p] = problem.bridge.sign * objval(0, x, nullptr);
  }
}

bool evaluated(const AslProblem& problem, const double* point, double* value) {
  return eval_objective(const_cast<ObjectiveBridge*>(&problem.bridge), problem.n, 1, point, value) == 1;
}

double evaluate(const AslProblem& problem, const double* point) {
  double value = 0.0;
  evaluate(problem, 1, point, &value);
  return value;
}

int nonlinear_count(const AslProblem& problem) {
  ASL* asl = problem.asl;
  return nlc;
}

void nonlinear_sides(const AslProblem& problem, double* lo, double* hi) {
  ASL* asl = problem.asl;
  for (int i = 0; i < nlc; ++i) {
    // ASL numbers the nonlinear constraints first, so index i below nlc addresses their sides
    // directly, two entries each.
    lo[i] = LUrhs[2 * i];
    hi[i] = LUrhs[2 * i + 1];
  }
}

// A non-null error flag makes conival return from a failed evaluation
// instead of jumping out of it.
bool nonlinear_values(const AslProblem& problem, const double* point, double* values) {
  ASL* asl = problem.asl;
  double* x = const_cast<double*>(point);  // conival only reads the point
  for (int i = 0; i < nlc; ++i) {
    fint error = 0;
    values[i] = conival(i, x, &error);
    if (error != 0) return false;
  }
  return true;
}

double largest_miss(const AslProblem& problem, const double* values) {
  ASL* asl = problem.asl;
  double largest = 0.0;
  for (int i = 0; i < nlc; ++i) {
    const double miss = scaled_miss(values[i], LUrhs[2 * i], LUrhs[2 * i + 1]);
    if (!(miss <= largest)) largest = miss;  // a NaN stays
  }
  return largest;
}

bool keeps_box_and_rows(const AslProblem& problem, const double* point) {
  for (int j = 0; j < problem.n; ++j) {
    // Written as a negated conjunction so that a NaN coordinate counts as outside the box.
    if (!(point[j] >= problem.lb[j] && point[j] <= problem.ub[j])) return false;
  }
  const LinearConstraints& rows = problem.rows;
  for (int i = 0; i < rows.m; ++i) {
    double ax = 0.0, size = std::fabs(rows.b[i]);
    for (int j = 0; j < problem.n; ++j) {
      const double term = rows.A[static_cast<std::size_t>(j) * rows.m + i] * point[j];
      ax += term;
      size += std::fabs(term);
    }
    // The allowance grows with the terms' magnitudes, not with their sum: terms 3e6 and -3e6
    // against b = 0 give size 6e6 and allow about 6e-6, although the sum itself is near 0.
    if (ax - rows.b[i] > 1e-12 * (1 + size)) return false;
  }
  return true;
}

}  // namespace ostrel::bench
