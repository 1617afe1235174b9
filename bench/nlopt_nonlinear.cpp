#include "bench/nlopt_nonlinear.h"

#include <nlopt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <random>
#include <vector>

#include "bench/asl_problem.h"

namespace ostrel::bench {
namespace {

constexpr double kFeastol = 1e-6;
constexpr double kAbsent = 1e20;  // a side at or beyond it is no side
constexpr std::size_t kRemembered = 16;

struct Values {
  std::vector<double> x;
  bool evaluated = false;
  double f = 0.0;
  std::vector<double> c;
};

// Which constraint and side each function NLopt sees stands for.
struct Side {
  int constraint;
  double value;
  double sense;  // +1: c <= side; -1: c >= side; 0: c = side
};

struct Sides {
  explicit Sides(const AslProblem& problem) {
    const int k = nonlinear_count(problem);
    std::vector<double> lo(static_cast<std::size_t>(k)), hi(static_cast<std::size_t>(k));
    nonlinear_sides(problem, lo.data(), hi.data());
    for (int i = 0; i < k; ++i) {
      if (lo[i] == hi[i]) {
        equalities.push_back({i, lo[i], 0.0});
        continue;
      }
      if (lo[i] > -kAbsent) inequalities.push_back({i, lo[i], -1.0});
      if (hi[i] < kAbsent) inequalities.push_back({i, hi[i], 1.0});
    }
  }
  std::vector<Side> inequalities, equalities;
};

// The passes of one run: the budget, the values of the last points seen
// (NLopt asks for the objective and the constraints one after the other),
// and the best feasible point so far.
class Passes {
 public:
  Passes(const AslProblem& problem, long budget, nlopt_opt opt)
      : problem_(problem), budget_(budget), opt_(opt), sides_(problem) {}

  // The values at x; past the budget, NLopt is told to stop and gets the
  // last point's values again.
  const Values& at(const double* x) {
    for (const Values& v : seen_) {
      if (std::equal(v.x.begin(), v.x.end(), x)) return v;
    }
    if (spent_ >= budget_) {
      nlopt_force_stop(opt_);
      return seen_.back();
    }
    ++spent_;
    Values v{std::vector<double>(x, x + problem_.n), false, 0.0,
             std::vector<double>(static_cast<std::size_t>(nonlinear_count(problem_)))};
    v.evaluated = evaluated(problem_, x, &v.f) && nonlinear_values(problem_, x, v.c.data());
    if (v.evaluated && v.f < best_f_ && largest_miss(problem_, v.c.data()) <= kFeastol &&
        keeps_box_and_rows(problem_, x)) {
      best_f_ = v.f;
      best_x_ = v.x;
    }
    seen_.push_back(std::move(v));
    if (seen_.size() > kRemembered) seen_.pop_front();
    return seen_.back();
  }

  const AslProblem& problem() const { return problem_; }
  long spent() const { return spent_; }
  const std::vector<double>& best() const { return best_x_; }

  const Sides& sides() const { return sides_; }

 private:
  const AslProblem& problem_;
  long budget_;
  nlopt_opt opt_;
  Sides sides_;
  std::deque<Values> seen_;
  long spent_ = 0;
  double best_f_ = std::numeric_limits<double>::infinity();
  std::vector<double> best_x_;
};

double objective(unsigned, const double* x, double*, void* data) {
  const Values& v = static_cast<Passes*>(data)->at(x);
  return v.evaluated ? v.f : HUGE_VAL;
}

// (c - side) / max(1, |side|), signed so that NLopt keeps it at or below 0
// (or at 0 for an equality); a point where the constraints cannot be
// evaluated misses every one of them.
void scaled(const std::vector<Side>& sides, Passes& passes, double* result, const double* x) {
  const Values& v = passes.at(x);
  for (std::size_t s = 0; s < sides.size(); ++s) {
    const Side& side = sides[s];
    const double miss = (v.c[side.constraint] - side.value) / std::max(1.0, std::fabs(side.value));
    result[s] = !v.evaluated ? HUGE_VAL : side.sense == 0.0 ? miss : side.sense * miss;
  }
}

void inequalities(unsigned, double* result, unsigned, const double* x, double*, void* data) {
  Passes& passes = *static_cast<Passes*>(data);
  scaled(passes.sides().inequalities, passes, result, x);
}

void equalities(unsigned, double* result, unsigned, const double* x, double*, void* data) {
  Passes& passes = *static_cast<Passes*>(data);
  scaled(passes.sides().equalities, passes, result, x);
}

// (A x - b)_i, at or below 0.
void rows(unsigned m, double* result, unsigned n, const double* x, double*, void* data) {
  const LinearConstraints& r = static_cast<Passes*>(data)->problem().rows;
  for (unsigned i = 0; i < m; ++i) {
    double s = -r.b[i];
    for (unsigned j = 0; j < n; ++j) s += r.A[static_cast<std::size_t>(j) * m + i] * x[j];
    result[i] = s;
  }
}

void add_constraints(nlopt_opt opt, Passes& passes) {
  const auto& sides = passes.sides();
  if (!sides.inequalities.empty()) {
    const std::vector<double> tolerance(sides.inequalities.size(), 0.0);
    nlopt_add_inequality_mconstraint(opt, static_cast<unsigned>(sides.inequalities.size()), inequalities,
                                     &passes, tolerance.data());
  }
  if (!sides.equalities.empty()) {
    const std::vector<double> tolerance(sides.equalities.size(), kFeastol);
    nlopt_add_equality_mconstraint(opt, static_cast<unsigned>(sides.equalities.size()), equalities, &passes,
                                   tolerance.data());
  }
  const int m = passes.problem().rows.m;
  if (m > 0) {
    const std::vector<double> tolerance(static_cast<std::size_t>(m), 0.0);
    nlopt_add_inequality_mconstraint(opt, static_cast<unsigned>(m), rows, &passes, tolerance.data());
  }
}

}  // namespace

const std::vector<ConstrainedAlgorithm>& nlopt_constrained_algorithms() {
  static const std::vector<ConstrainedAlgorithm> list = {
      {"nlopt_cobyla", "NLopt COBYLA", NLOPT_LN_COBYLA},
      {"auglag_bobyqa", "NLopt AUGLAG with BOBYQA", NLOPT_AUGLAG, NLOPT_LN_BOBYQA},
      {"isres", "NLopt ISRES", NLOPT_GN_ISRES}};
  return list;
}

void run_nlopt_constrained(const std::string& stub, const ConstrainedAlgorithm& algorithm, long budget,
                           int seed) {
  AslProblem p = read_problem(stub);
  const auto n = static_cast<unsigned>(p.n);
  nlopt_opt opt = nlopt_create(static_cast<nlopt_algorithm>(algorithm.code), n);
  Passes passes(p, budget, opt);
  nlopt_set_lower_bounds(opt, p.lb.data());
  nlopt_set_upper_bounds(opt, p.ub.data());
  nlopt_set_min_objective(opt, objective, &passes);
  add_constraints(opt, passes);
  // Local methods stop on their own tolerances; the budget holds for the run.
  nlopt_opt local = nullptr;
  if (algorithm.local >= 0) {
    local = nlopt_create(static_cast<nlopt_algorithm>(algorithm.local), n);
    nlopt_set_xtol_rel(local, 1e-10);
    nlopt_set_ftol_rel(local, 1e-12);
    nlopt_set_local_optimizer(opt, local);
  } else if (algorithm.code != NLOPT_GN_ISRES) {
    nlopt_set_xtol_rel(opt, 1e-10);
    nlopt_set_ftol_rel(opt, 1e-12);
  }
  nlopt_set_maxeval(opt, static_cast<int>(budget));
  nlopt_srand(static_cast<unsigned long>(seed));
  std::mt19937_64 gen(static_cast<unsigned long>(seed));
  std::vector<double> x(n);
  for (unsigned j = 0; j < n; ++j) x[j] = std::uniform_real_distribution<double>(p.lb[j], p.ub[j])(gen);
  double f = 0.0;
  const nlopt_result result = nlopt_optimize(opt, x.data(), &f);
  std::printf("result %s\npasses %ld\nstarts 1\nx", nlopt_result_to_string(result), passes.spent());
  if (passes.best().empty()) std::printf(" none");
  for (const double v : passes.best()) std::printf(" %.17g", v);
  std::printf("\n");
  nlopt_destroy(opt);
  if (local != nullptr) nlopt_destroy(local);
  release_problem(p);
}

}  // namespace ostrel::bench
