#include "core/optimize.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "core/clock.h"
#include "core/interrupt.h"
#include "core/movement.h"
#include "core/random.h"
#include "pattern/directions.h"
#include "pattern/poll.h"
#include "population/feasibility.h"
#include "population/init_population.h"

namespace ostrel {
namespace {

struct Problem {
  int n;
  int m;
  ObjectiveFn objective;
  const double* lb;
  const double* ub;
  const double* A;
  const double* b;
};

// What one run keeps besides the shared records.
struct RunState {
  int s = 0;
  int iter = 0;
  int leader = 0;
  int active_count = 0;
  double maxnormv = kNone;
  double delta0 = 0.0;
  Buffer<double> vbound;     // per-coordinate velocity bound
  Buffer<double> step;       // displacement d
  Buffer<double> neg_ax;     // -A x of every particle (s*m), from its feasibility test
  Buffer<double> ad;         // A d
  Buffer<double> block;      // points handed to a vectorized objective
  Buffer<double> values;     // their values
  Buffer<int> evaluated;     // which particles the block holds
};

std::size_t at(int i, int n) { return static_cast<std::size_t>(i) * n; }

bool boxed(const Problem& p, int j) { return has_lower(p.lb[j]) && has_upper(p.ub[j]); }

void print_time(const char* format, std::time_t when) {
  if (options.iprint >= 0) std::printf(format, std::ctime(&when));
}

// The seed is the low 32 bits of the calendar time; the random source makes
// it positive.
void seed_random_source(std::time_t now) {
  rng_seed = static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(now)));
  rand_uniform(&rng_seed, 1);
}

void allocate_swarm(int n, int s) {
  const std::size_t cells = at(s, n);
  swarm.x.assign(cells, 0.0);
  swarm.v.assign(cells, 0.0);
  swarm.y.assign(cells, 0.0);
  swarm.active.assign(static_cast<std::size_t>(s), 0);
  swarm.fx.assign(static_cast<std::size_t>(s), kNone);
  swarm.fy.assign(static_cast<std::size_t>(s), kUnimproved);
}

void release_swarm() {
  swarm.x = {};
  swarm.v = {};
  swarm.y = {};
  swarm.active = {};
  swarm.fx = {};
  swarm.fy = {};
}

// Velocity bounds and the population scale come from the boxed coordinates;
// the initial poll step from the smallest of their ranges unless it was set.
void settle_scales(const Problem& p, RunState& run) {
  swarm.scale = 1.0;
  double r_min = kNone;
  for (int j = 0; j < p.n; ++j) {
    if (!boxed(p, j)) {
      run.vbound[j] = kNone;
      continue;
    }
    const double r = p.ub[j] - p.lb[j];
    if (r > swarm.scale) swarm.scale = r;
    if (r < r_min) r_min = r;
    run.vbound[j] = options.vbound_factor * r;
  }
  if (options.delta >= kNone) {
    options.delta = (r_min < kNone && r_min >= 2.0 * std::sqrt(options.tol))
                        ? r_min / options.delta_divisor
                        : 2.0 * std::sqrt(std::sqrt(options.tol));
  }
  run.delta0 = options.delta;
  if (options.iprint >= 0) std::printf("Delta for pattern search: %f\n", run.delta0);
  for (int k = 0; k < p.m; ++k) {
    if (std::fabs(p.b[k]) > swarm.scale) swarm.scale = std::fabs(p.b[k]);
  }
  if (options.iprint >= 0) std::printf("Population scale: %f\n", swarm.scale);
}

// Evaluates the active particles that pass the feasibility test; the others
// get the value 1e20 without reaching the objective.
void evaluate_swarm(const Problem& p, RunState& run) {
  const int n = p.n;
  int k = 0;
  for (int i = 0; i < run.s; ++i) {
    if (!swarm.active[i]) continue;
    const double* x = swarm.position(i, n);
    // The move later in this iteration starts from the same position and
    // needs its row values too.
    double* neg_ax = run.neg_ax.data() + at(i, p.m);
    if (!is_feasible_keeping_rows(n, x, p.m, p.A, p.b, p.lb, p.ub, neg_ax)) {
      swarm.fx[i] = kNone;
      continue;
    }
    if (options.vectorized == 0) {
      p.objective(n, 1, x, p.lb, p.ub, &swarm.fx[i]);
      ++stats.evals;
      continue;
    }
    std::copy(x, x + n, run.block.begin() + at(k, n));
    run.evaluated[k++] = i;
  }
  if (options.vectorized == 0) return;
  p.objective(n, k, run.block.data(), p.lb, p.ub, run.values.data());
  stats.evals += k;
  for (int j = 0; j < k; ++j) swarm.fx[run.evaluated[j]] = run.values[j];
}

// Only a strictly lower best value takes the lead; the leader's own
// improvement counts as an improvement of the swarm too.
bool update_bests(int n, RunState& run) {
  bool improved = false;
  for (int i = 0; i < run.s; ++i) {
    if (!swarm.active[i] || !(swarm.fx[i] < swarm.fy[i])) continue;
    swarm.fy[i] = swarm.fx[i];
    std::copy(swarm.x.begin() + at(i, n), swarm.x.begin() + at(i + 1, n),
              swarm.y.begin() + at(i, n));
    if (swarm.fy[i] < swarm.fy[run.leader] || i == run.leader) {
      run.leader = i;
      improved = true;
      last_winner.clear();
    }
  }
  return improved;
}

// Without news from the swarm the leader is polled; with news a step that
// had shrunk grows back towards its start value.
void poll_or_grow(const Problem& p, RunState& run, bool improved) {
  if (!improved) {
    if (swarm.delta >= options.tol) {
      poll_leader(p.n, p.m, run.leader, p.objective, p.lb, p.ub, p.A, p.b, last_winner);
      ++stats.polls;
    }
    return;
  }
  if (swarm.delta < run.delta0) swarm.delta *= options.idelta;
  if (swarm.delta < options.tol) swarm.delta = 2.0 * options.tol;
}

void move_particle(const Problem& p, int i, const double* leader_best, double w, RunState& run) {
  const int n = p.n;
  double* x = swarm.x.data() + at(i, n);
  double* v = swarm.v.data() + at(i, n);
  update_velocity(n, w, x, swarm.best(i, n), leader_best, run.vbound.data(), v);
  bounded_displacement(n, x, v, p.lb, p.ub, run.step.data());
  const double alpha = row_step_length(n, p.m, p.A, p.b, run.neg_ax.data() + at(i, p.m),
                                       run.step.data(), run.ad.data());
  advance_within_bounds(n, alpha, run.step.data(), p.lb, p.ub, x);
}

void iterate(const Problem& p, RunState& run) {
  ++run.iter;
  evaluate_swarm(p, run);
  const bool improved = update_bests(p.n, run);
  poll_or_grow(p, run, improved);
  const double w = options.iweight -
                   (options.iweight - options.fweight) * run.iter / static_cast<double>(options.maxit);
  const double* leader_best = swarm.best(run.leader, p.n);
  for (int i = 0; i < run.s; ++i) {
    if (swarm.active[i]) move_particle(p, i, leader_best, w, run);
  }
  const RetirementResult retired = retire_particles(p.n, run.s, run.leader, run.delta0, swarm);
  run.active_count = retired.active_count;
  run.maxnormv = retired.maxnormv;
}

// A converged run says why before its report; a silent run says nothing.
StopReason converged(StopReason reason, const char* why) {
  if (options.iprint >= 0) std::printf("\n\nStopping due to %s and tolerance\n\n", why);
  return reason;
}

// The stopping tests at the head of each pass, in order; an interrupt asked
// for since the last pass comes first.
StopReason head_of_iteration(const Problem& p, const RunState& run) {
  if (interrupt_requested()) {
    if (options.iprint >= 0) std::printf("\n\nStopping due to interrupt\n\n");
    return StopReason::interrupted;
  }
  if (stats.evals >= options.maxf) return StopReason::evaluations;
  if (options.iprint > 0 && run.iter % options.iprint == 0 &&
      options.output_fn(p.n, run.s, run.iter, run.leader, &swarm) < 0.0) {
    std::printf("User requested to stop\n");
    return StopReason::output_fn;
  }
  if (run.maxnormv < options.tol && swarm.delta < options.tol) {
    return converged(StopReason::velocity, "velocity");
  }
  if (run.active_count <= 1 && swarm.delta < options.tol) {
    return converged(StopReason::single_particle, "single particle");
  }
  return StopReason::none;
}

void report(const Problem& p, const RunState& run) {
  if (options.iprint < 0) return;
  if (options.iprint > 0 && run.iter > 0 && run.iter % options.iprint != 0) {
    options.output_fn(p.n, run.s, run.iter, run.leader, &swarm);
  }
  if (run.iter >= options.maxit) {
    std::printf("\n\nStopping due to maximum number of iterations reached\n\n");
  }
  if (stats.evals >= options.maxf) {
    std::printf("\n\nStopping due to maximum number of function evaluations reached\n\n");
  }
  const double best = swarm.fy[run.leader];
  std::printf("maxnormv=%.20f\n", run.maxnormv);
  std::printf("delta=%.20f\n", swarm.delta);
  std::printf("%d iterations\n", run.iter);
  std::printf("%d function evaluations\n", stats.evals);
  std::printf("%d poll steps performed\n", stats.polls);
  std::printf("%d poll steps performed with success\n", stats.polls_ok);
  std::printf("%d & %d & %d & %d & %.4f\n", run.iter, stats.evals, stats.polls, stats.polls_ok,
              best);
}

StopReason run_iterations(const Problem& p, RunState& run) {
  StopReason reason = StopReason::iterations;
  if (options.maxit > 0) {
    while ((reason = head_of_iteration(p, run)) == StopReason::none) {
      iterate(p, run);
      if (run.iter >= options.maxit) {
        reason = StopReason::iterations;
        break;
      }
    }
  }
  report(p, run);
  return reason;
}

void hand_back_best(int n, const RunState& run, std::vector<double>& best_point,
                    double* best_value) {
  const double* best = swarm.best(run.leader, n);
  best_point.assign(best, best + n);
  if (best_value != nullptr) *best_value = swarm.fy[run.leader];
}

// A bound pair with no room between them leaves no point to place a particle.
bool bounds_are_ordered(int n, const double* lb, const double* ub) {
  for (int j = 0; j < n; ++j) {
    if (lb[j] > ub[j]) {
      std::printf("Lower bound above upper bound on variable %d\n", j);
      return false;
    }
  }
  return true;
}

}  // namespace

ExitCode optimize(int n, ObjectiveFn objective, const double* lb, const double* ub, int m,
                  const double* A, const double* b, std::vector<double>& best_point,
                  double* best_value, const double* initial_guess) {
  best_point.clear();
  stop_reason = StopReason::none;
  const std::time_t start = calendar_now();
  print_time("\nInitial time: %s\n", start);
  seed_random_source(start);
  if (n < 1) {
    std::printf("Number of variables must be positive\n");
    return ExitCode::abnormal;
  }
  if (lb == nullptr || ub == nullptr) {
    std::printf("Lower and upper bounds must be defined\n");
    return ExitCode::abnormal;
  }
  if (!bounds_are_ordered(n, lb, ub)) return ExitCode::abnormal;
  // A swarm needs a leader: without a particle there is nothing to move.
  if (options.size < 1) {
    std::printf("Swarm size must be positive\n");
    return ExitCode::abnormal;
  }

  const Problem p{n, m, objective, lb, ub, A, b};
  RunState run;
  run.s = options.size;
  const std::size_t un = static_cast<std::size_t>(n);
  run.vbound.assign(un, 0.0);
  run.step.assign(un, 0.0);
  run.neg_ax.assign(at(options.size, m), 0.0);
  run.ad.assign(static_cast<std::size_t>(m), 0.0);
  allocate_swarm(n, run.s);
  settle_scales(p, run);

  if (initial_guess != nullptr && options.iprint >= 0) {
    std::printf("Initial guess provided, including in initial population\n\n");
  }
  if (init_population(n, run.s, m, swarm, lb, ub, A, b, initial_guess ? 1 : 0, initial_guess) !=
      0) {
    std::printf("Unable to initialize population\n");
    release_swarm();
    return ExitCode::no_population;
  }
  // Until a particle first improves, its first position stands in for its
  // best one: a run that evaluates nothing, or whose values never fall below
  // the initial 1e21 (an objective that is infinite everywhere), still hands
  // back a point of the first swarm, the projected guess when there is one.
  swarm.y = swarm.x;
  if (options.vectorized != 0) {
    run.block.assign(at(run.s, n), 0.0);
    run.values.assign(static_cast<std::size_t>(run.s), 0.0);
    run.evaluated.assign(static_cast<std::size_t>(run.s), 0);
  }
  stats = RunStats{};
  last_winner.clear();
  run.active_count = run.s;
  setup_directions(n);

  stop_reason = run_iterations(p, run);

  release_directions();
  print_time("Final time: %s\n", calendar_now());
  hand_back_best(n, run, best_point, best_value);
  release_swarm();
  return ExitCode::normal;
}

}  // namespace ostrel
