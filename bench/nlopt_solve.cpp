#include "bench/nlopt_solve.h"

#include <nlopt.h>

#include <cstdio>
#include <random>
#include <vector>

#include "bench/asl_problem.h"

namespace ostrel::bench {
namespace {

// MLSL keeps every sample and compares each new one with all of them: on 500
// variables its 200,000 evaluations would take hours, long after the others
// have finished. A run stopped by this limit is judged on what it found.
constexpr double kMostSeconds = 300;

double objective(unsigned, const double* x, double*, void* data) {
  return evaluate(*static_cast<const AslProblem*>(data), x);
}

// result_i = (A x - b)_i, which NLopt keeps at or below 0.
void rows(unsigned m, double* result, unsigned n, const double* x, double*, void* data) {
  const LinearConstraints& r = static_cast<const AslProblem*>(data)->rows;
  for (unsigned i = 0; i < m; ++i) {
    double s = -r.b[i];
    for (unsigned j = 0; j < n; ++j) s += r.A[static_cast<std::size_t>(j) * m + i] * x[j];
    result[i] = s;
  }
}

}  // namespace

const std::vector<NloptAlgorithm>& nlopt_algorithms() {
  static const std::vector<NloptAlgorithm> list = {{"DIRECT_L", NLOPT_GN_DIRECT_L, false},
                                                   {"CRS2_LM", NLOPT_GN_CRS2_LM, true},
                                                   {"ISRES", NLOPT_GN_ISRES, true},
                                                   {"ESCH", NLOPT_GN_ESCH, true},
                                                   {"MLSL_BOBYQA", NLOPT_G_MLSL_LDS, true,
                                                    NLOPT_LN_BOBYQA}};
  return list;
}

int run_nlopt(const std::string& stub, const NloptAlgorithm& algorithm, long budget, int seed) {
  AslProblem p = read_problem(stub);
  const auto n = static_cast<unsigned>(p.n);
  nlopt_opt opt = nlopt_create(static_cast<nlopt_algorithm>(algorithm.code), n);
  nlopt_set_lower_bounds(opt, p.lb.data());
  nlopt_set_upper_bounds(opt, p.ub.data());
  nlopt_set_min_objective(opt, objective, &p);
  // The local runs of a multistart method stop on their own tolerances; the
  // budget holds for the whole run.
  nlopt_opt local = nullptr;
  if (algorithm.local >= 0) {
    local = nlopt_create(static_cast<nlopt_algorithm>(algorithm.local), n);
    nlopt_set_xtol_rel(local, 1e-10);
    nlopt_set_ftol_rel(local, 1e-12);
    nlopt_set_local_optimizer(opt, local);
  }
  bool rows_given = false;
  if (p.rows.m > 0) {
    const std::vector<double> tolerance(static_cast<std::size_t>(p.rows.m), 0.0);
    rows_given = nlopt_add_inequality_mconstraint(opt, static_cast<unsigned>(p.rows.m), rows, &p,
                                                  tolerance.data()) == NLOPT_SUCCESS;
  }
  nlopt_set_maxeval(opt, static_cast<int>(budget));
  nlopt_set_maxtime(opt, kMostSeconds);
  nlopt_srand(static_cast<unsigned long>(seed));
  std::mt19937_64 gen(static_cast<unsigned long>(seed));
  std::vector<double> x(n);
  for (unsigned j = 0; j < n; ++j)
    x[j] = std::uniform_real_distribution<double>(p.lb[j], p.ub[j])(gen);
  double f = 0.0;
  const nlopt_result result = nlopt_optimize(opt, x.data(), &f);
  std::printf("%s\nresult %s\n", rows_given ? "rows given" : "rows not given",
              nlopt_result_to_string(result));
  nlopt_destroy(opt);
  if (local != nullptr) nlopt_destroy(local);
  release_problem(p);
  return result > 0 || result == NLOPT_ROUNDOFF_LIMITED ? 0 : 1;
}

}  // namespace ostrel::bench
