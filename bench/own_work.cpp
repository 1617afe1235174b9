// ostrel_own_work STUB BUDGET [restarts=R] [reduction=-1|0|1] [seed=S]: the
// optimizer's own work per evaluation, measured inside one process beside
// ASL's. The run of `ostrel STUB -AMPL maxit=100000000 maxf=BUDGET` (and the
// keywords given) is made twice on the same seed (the preloaded clock pins
// it, as for `ostrel`, unless seed= is given): first through ASL, recording
// every block of points handed over and the values that came back; then with
// those values played back in ASL's place. The optimizer's choices depend
// only on the values it is given, so the second run walks the same path and
// costs only the optimizer's own work. A problem with linear equalities is
// reduced first, as `ostrel` does, and its own work includes the map from z
// to x. ASL's time is that of ASL alone on the recorded blocks, in the same
// sizes and order: through the front end's bridge as `ostrel` pays it, and
// through objval bare. The times are CPU times of this process from the
// first objective call on, so the start (reading the problem, the reduction's
// set-up, the first swarm's ellipsoid) is left out. Prints
//
//   evaluations E
//   own_seconds O
//   asl_seconds A
//   objval_seconds V
//   reduced_rows R      (the rows the optimizer checks, after any reduction)
//   setup_seconds S     (the reduction's set-up, 0 without one)
//
// or only "evaluations 0" when the run evaluated nothing (its first swarm
// could not be drawn).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/asl_problem.h"
#include "optimizer/optimize.h"
#include "reduction/mapping.h"
#include "reduction/reduction.h"

namespace {

using ostrel::bench::AslProblem;

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Every objective call of a run: its block sizes, points and values.
struct Recording {
  std::vector<int> sizes;
  std::vector<double> points;
  std::vector<double> values;
};

// The objective of the recording run, and of the one that plays it back.
struct Tap {
  const AslProblem* problem = nullptr;
  Recording* recording = nullptr;
  bool playing = false;
  std::size_t call = 0, value = 0;  // the next call and value to play back
  double first_call = -1.0;         // CPU time of the first call
};

int record(Tap& tap, int n, int k, const double* points, double* values) {
  ostrel::bench::evaluate(*tap.problem, k, points, values);
  Recording& r = *tap.recording;
  r.sizes.push_back(k);
  r.points.insert(r.points.end(), points, points + static_cast<std::size_t>(k) * n);
  r.values.insert(r.values.end(), values, values + k);
  return k;
}

int play_back(Tap& tap, int k, double* values) {
  const Recording& r = *tap.recording;
  if (tap.call >= r.sizes.size() || r.sizes[tap.call] != k) {
    throw std::runtime_error("the played-back run left the recorded path");
  }
  std::copy_n(r.values.begin() + static_cast<std::ptrdiff_t>(tap.value), k, values);
  ++tap.call;
  tap.value += static_cast<std::size_t>(k);
  return k;
}

int tapped_objective(void* context, int n, int k, const double* points, double* values) {
  Tap& tap = *static_cast<Tap*>(context);
  if (tap.first_call < 0.0) tap.first_call = cpu_seconds();
  return tap.playing ? play_back(tap, k, values) : record(tap, n, k, points, values);
}

// What the command line sets besides the budget.
struct RunKeywords {
  int restarts = 0;
  int reduction = ostrel::SolverOptions{}.reduction;
  int seed = 0;  // 0: from the clock
};

RunKeywords run_keywords(int argc, char** argv) {
  RunKeywords k;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const int value = eq == std::string::npos ? 0 : std::atoi(arg.c_str() + eq + 1);
    if (name == "restarts") {
      k.restarts = value;
    } else if (name == "reduction") {
      k.reduction = value;
    } else if (name == "seed") {
      k.seed = value;
    } else {
      throw std::runtime_error("unknown keyword " + arg);
    }
  }
  return k;
}

// The problem as the optimizer sees it: the model's own, or the reduced one
// with its objective mapped from z.
struct Prepared {
  ostrel::LinearRanges ranges;
  ostrel::Reduction reduction;
  bool reduced = false;
  double setup_seconds = 0.0;
};

Prepared prepare(const AslProblem& p, const RunKeywords& k) {
  Prepared r;
  r.ranges = ostrel::assemble_linear_ranges(p.asl);
  const ostrel::LinearModel model{p.n,           p.lb.data(),    p.ub.data(),   r.ranges.m,
                                  r.ranges.A.data(), r.ranges.lo.data(), r.ranges.hi.data()};
  if (!ostrel::needs_reduction(model)) return r;
  const double start = cpu_seconds();
  r.reduction = ostrel::reduce(model, {}, static_cast<ostrel::ReductionRule>(k.reduction));
  r.setup_seconds = cpu_seconds() - start;
  if (r.reduction.status != ostrel::ReductionStatus::reduced) {
    throw std::runtime_error("the equalities leave nothing to search");
  }
  r.reduced = true;
  return r;
}

int reduced_rows(const AslProblem& p, const Prepared& r) {
  return r.reduced ? r.reduction.problem.m : p.rows.m;
}

// CPU seconds of one run from its first objective call to its end.
double timed_run(const AslProblem& p, const Prepared& prepared, const RunKeywords& k, long budget,
                 Tap& tap) {
  ostrel::SolverOptions settings;
  settings.iprint = -1;
  settings.maxit = 100000000;
  settings.maxf = static_cast<int>(budget);
  settings.restarts = k.restarts;
  settings.seed = k.seed;
  settings.reduction = k.reduction;
  tap.first_call = -1.0;
  const ostrel::Objective tapped{tapped_objective, &tap};
  if (prepared.reduced) {
    const ostrel::ReducedProblem& q = prepared.reduction.problem;
    const ostrel::Constraints problem{q.dim, q.zlb.data(), q.zub.data(), q.m, q.A.data(), q.b.data()};
    ostrel::ReducedObjective in_z{&prepared.reduction, tapped, {}, {}};
    ostrel::optimize(settings, problem, {ostrel::evaluate_in_z, &in_z}, nullptr);
  } else {
    const ostrel::Constraints problem{p.n, p.lb.data(), p.ub.data(), p.rows.m, p.rows.A.data(),
                                      p.rows.b.data()};
    ostrel::optimize(settings, problem, tapped, nullptr);
  }
  const double end = cpu_seconds();
  return tap.first_call < 0.0 ? 0.0 : end - tap.first_call;
}

using Evaluate = void (*)(const AslProblem&, int, const double*, double*);

double asl_alone(const AslProblem& p, const Recording& r, Evaluate evaluate) {
  std::vector<double> values(*std::max_element(r.sizes.begin(), r.sizes.end()));
  const double start = cpu_seconds();
  const double* points = r.points.data();
  for (int k : r.sizes) {
    evaluate(p, k, points, values.data());
    points += static_cast<std::size_t>(k) * p.n;
  }
  return cpu_seconds() - start;
}

int own_work(const char* stub, long budget, const RunKeywords& k) {
  AslProblem p = ostrel::bench::read_problem(stub);
  const Prepared prepared = prepare(p, k);
  Recording recording;
  Tap tap{&p, &recording};
  timed_run(p, prepared, k, budget, tap);
  if (recording.sizes.empty()) {  // the first swarm could not be drawn: nothing to time
    std::printf("evaluations 0\n");
    ostrel::bench::release_problem(p);
    return 0;
  }
  tap.playing = true;
  const double own = timed_run(p, prepared, k, budget, tap);
  if (tap.call != recording.sizes.size()) {
    throw std::runtime_error("the played-back run stopped before the recorded one");
  }
  const double asl = asl_alone(p, recording, ostrel::bench::evaluate);
  const double bare = asl_alone(p, recording, ostrel::bench::evaluate_bare);
  std::printf(
      "evaluations %zu\nown_seconds %.9f\nasl_seconds %.9f\nobjval_seconds %.9f\n"
      "reduced_rows %d\nsetup_seconds %.9f\n",
      recording.values.size(), own, asl, bare, reduced_rows(p, prepared), prepared.setup_seconds);
  ostrel::bench::release_problem(p);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s STUB BUDGET [restarts=R] [reduction=0|1] [seed=S]\n", argv[0]);
    return 2;
  }
  try {
    return own_work(argv[1], std::atol(argv[2]), run_keywords(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ostrel_own_work: %s\n", e.what());
    return 1;
  }
}
