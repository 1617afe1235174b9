#pragma once
// The records every layer of the optimizer shares: the settings of a run, the
// objective it minimises, the swarm, the counters and the outcome. They are
// plain values owned by the run that uses them; nothing here is process-wide.
#include <ctime>

#include "core/memory.h"

namespace ostrel {

// Magnitudes at 1e20 stand for "none": an absent bound, a computed poll step,
// the value of a point that failed the feasibility test.
constexpr double kNone = 1e20;
// A particle's best value before it first improves.
constexpr double kUnimproved = 1e21;

// A side of a bound is present when it lies strictly inside +-1e20.
constexpr bool has_lower(double lb) { return lb > -kNone; }
constexpr bool has_upper(double ub) { return ub < kNone; }

struct Swarm;

// Writes the values of k points of dimension n, stored one after another, into
// values[0..k-1], and returns how many of them, from the first, it could
// evaluate: k, or j < k when the evaluation of point j failed (values from j
// on are not read). Must accept k = 0. `context` is the caller's own, handed
// back unchanged: a bridge to a modelling system, a reduced problem, a worker
// pool.
using ObjectiveFn = int (*)(void* context, int n, int k, const double* points, double* values);

// The nonlinear constraints an objective keeps beside its value, ranked by
// the progressive barrier of core/barrier.h: m bodies, body i to lie within
// [lo[i], hi[i]] to feastol of max(1, |side|).
struct KeptConstraints {
  int m = 0;
  const double* lo = nullptr;
  const double* hi = nullptr;
  double feastol = 0.0;
};

// The positions of a point's parts: its ranked value, its objective (signed
// for minimisation) and then the m constraint bodies.
constexpr int kRankedPart = 0;
constexpr int kObjectivePart = 1;
constexpr int kFirstBodyPart = 2;

// An objective that keeps constraints may also hand on each point's parts:
// `parts` is an ObjectiveFn over the same context that writes width() values
// a point, point after point, and evaluates as many points as fn would; its
// ranked parts are the values fn gives.
struct Objective {
  ObjectiveFn fn = nullptr;
  void* context = nullptr;
  ObjectiveFn parts = nullptr;
  KeptConstraints kept{};
  int operator()(int n, int k, const double* points, double* values) const {
    return fn(context, n, k, points, values);
  }
  bool has_parts() const { return parts != nullptr && kept.m > 0; }
  int width() const { return kFirstBodyPart + kept.m; }
};

// The calendar time of a run: it seeds the random source and stamps the start
// and end lines. Tests and benchmarks install a fixed clock to repeat a run.
using CalendarClock = std::time_t (*)();
std::time_t system_calendar_time();

// Seconds on a clock that never goes back, for the time limit.
using MonotonicClock = double (*)();
double system_monotonic_seconds();

struct SolverOptions {
  int size = 42;                // particles in the swarm
  double cognitial = 0.5;       // pull towards the particle's own best
  double social = 0.5;          // pull towards the leader's best
  double vbound_factor = 0.5;   // velocity bound as a fraction of the bound range
  int maxit = 2000;             // iteration limit, an absolute count
  int maxf = 2000;              // evaluation budget, an absolute count
  double iweight = 0.9;         // inertia weight at iteration 0
  double fweight = 0.4;         // inertia weight reached at iteration maxit
  double spread_radius = 10.0;  // spread of unbounded coordinates around the guess
  double tol = 1e-5;            // stopping tolerance on poll step and velocities
  double delta = kNone;         // initial poll step; >= 1e20 asks for a computed one
  double delta_divisor = 5.0;   // the computed step is the smallest range over this
  double idelta = 2.0;          // poll step growth factor
  double ddelta = 0.5;          // poll step shrink factor
  int pollbasis = 0;            // 0: the coordinate directions, then their negations
  double active_eps_max = 0.1;  // cap on the distance at which a constraint is active
  int iprint = 10;              // <0 silent, 0 start and report, >0 also progress
  int vectorized = 1;           // nonzero: one objective call for all points of a step
                                // (a poll's in calls of at most 2^21 coordinates)
  int reduction = -1;           // equalities: 0 orthonormal basis, 1 solved for basic variables,
                                // -1 by the number of coupled variables
  int restarts = 0;             // new swarms after convergence while budget remains
  int seed = 0;                 // 0: seeded from the calendar time; else this seed
  int threads = 1;              // processes the front end spreads each block of points over
  int evalerrors = 0;           // 0: a failed evaluation ends the run; 1: it counts as infeasible
  double maxtime = 0.0;         // time limit in seconds; 0: none
  int integer = 0;              // 1: the variables the caller marks integer stay on the grid
  int nonlinear = 0;            // 1: the front end keeps the model's nonlinear constraints
  double feastol = 1e-6;        // how far a kept nonlinear constraint may miss, relative to its side
  // What `restarts` above 0 switches on besides new swarms (core/settings.h's
  // feature_on): -1 follows `restarts`, 0 off, 1 on.
  int stall = -1;       // a swarm whose best stands still gives way
  int model_step = -1;  // the quadratic model's minimiser after a poll
  int valley = -1;      // pattern moves after a successful poll
  int descent = -1;     // the leader's quasi-Newton descent
  int stranded = -1;    // a particle left outside a row is retired
  CalendarClock calendar = system_calendar_time;
  MonotonicClock monotonic = system_monotonic_seconds;
};

struct Swarm {
  Buffer<double> x;    // positions, particle by particle (s*n)
  Buffer<double> v;    // velocities (s*n)
  Buffer<double> y;    // best positions (s*n)
  Buffer<int> active;  // 1 while the particle takes part
  // The particles whose flag is 1, in increasing order: what an iteration
  // visits, so that its cost follows the particles still taking part.
  Buffer<int> active_list;
  Buffer<double> fx;   // value at x; 1e20 when x failed the feasibility test
  Buffer<double> fy;   // value at y; 1e21 until the particle first improves
  double delta = 0.0;  // current poll step
  double scale = 1.0;  // population scale: largest bound range or |b_k|, at least 1

  // Room for s particles of n coordinates, none active yet.
  void allocate(int n, int s);
  // Takes the particles whose flag dropped to 0 out of the active list,
  // which keeps its order.
  void forget_retired();
  const double* position(int i, int n) const { return x.data() + offset_of(i, n); }
  const double* best(int i, int n) const { return y.data() + offset_of(i, n); }
  double* best(int i, int n) { return y.data() + offset_of(i, n); }
};

struct RunStats {
  int evals = 0;     // points handed to the objective
  int polls = 0;     // poll steps performed
  int polls_ok = 0;  // poll steps that found a better point
  int failed = 0;    // evaluations that failed and counted as infeasible points
};

enum class ExitCode : int {
  normal = 0,
  abnormal = 1,
  no_memory = 2,
  no_population = 3,
  no_value = 4,  // the run found no point with a finite value to hand back
  no_integer_point = 5,  // no point on the integer grid satisfied the bounds and rows
};

const char* exit_message(ExitCode code);

// Why a run ended; none when it ended before iterating (bad arguments, no
// first swarm).
enum class StopReason {
  none,
  interrupted,      // an interrupt was asked for
  evaluations,      // the evaluation budget was spent
  output_fn,        // the output callback asked to stop
  velocity,         // the swarm and the poll step came to rest
  single_particle,  // one particle left and the poll step at rest
  grid,             // at rest with integer coordinates: their poll step at one unit
  iterations,       // the iteration limit
  time_limit,       // the time limit passed
  evaluation_error, // an evaluation failed, and failures end the run
};

}  // namespace ostrel
