#include "optimizer/optimize.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "core/evaluator.h"
#include "core/grid.h"
#include "core/lapack.h"
#include "core/random.h"
#include "core/row_rounding.h"
#include "core/settings.h"
#include "local/constrained_step.h"
#include "local/descent.h"
#include "optimizer/movement.h"
#include "optimizer/progress.h"
#include "optimizer/restarts.h"
#include "optimizer/rules.h"
#include "pattern/poll.h"
#include "population/init_population.h"

namespace ostrel {
namespace {

std::size_t at(int i, int n) { return offset_of(i, n); }

// An integer problem whose rows pin a face (an equality kept as two rows)
// leaves no interior to draw a swarm from: its swarms are drawn within the
// bounds, and placing them on the grid repairs them onto the face.
Constraints swarm_source_view(const Constraints& c) {
  if (c.integer == nullptr || !has_opposite_rows(c)) return c;
  Constraints bounds = c;
  bounds.m = 0;
  bounds.A = nullptr;
  bounds.b = nullptr;
  return bounds;
}

// A run with integer coordinates that evaluated nothing, though it was
// neither stopped early nor given a budget of no evaluations, found no point
// on the grid that the bounds and rows admit.
bool no_integer_point_found(bool integer, int evals, StopReason stop) {
  return integer && evals == 0 &&
         (stop == StopReason::iterations || stop == StopReason::velocity ||
          stop == StopReason::single_particle || stop == StopReason::grid);
}

// One run of the optimizer: the settings it was given (with the computed
// poll step filled in), the problem, and everything the run changes.
class Run {
 public:
  Run(const SolverOptions& settings, const Constraints& problem, const Objective& objective,
      const RunHooks& hooks)
      : o_(settings),
        c_(problem),
        hooks_(hooks),
        say_(hooks_.messages),
        source_view_(swarm_source_view(problem)),
        integer_(problem.integer != nullptr),
        all_integer_(integer_ && integer_count(problem) == problem.n),
        evaluator_(objective, o_, stats_, &hooks_),
        schedule_(o_.size, o_.maxf),
        constrained_(o_.nonlinear != 0 && objective.has_parts() &&
                     problem.n <= kMostConstrainedVariables) {}

  Summary solve(const double* initial_guess);

 private:
  bool arguments_are_sound() const;
  bool bounds_are_ordered() const;
  void print_time(const char* format, std::time_t when) const;
  void seed_random_source(std::time_t now);
  void allocate();
  void size_storage();
  void settle_scales();
  int draw_first_swarm(const double* initial_guess);
  void place_swarm_on_grid();
  bool restart_allowed() const;
  void start_next_swarm();

  StopReason run_iterations();
  StopReason head_of_iteration();
  StopReason converged(StopReason reason) const;
  void iterate();
  bool feasible(int i);
  void form_rows(int i);
  double step_length(int i);
  void follow_rows(int i, double alpha);
  bool moved_unclamped(double alpha, const double* x) const;
  void evaluate_swarm();
  void note_value(int i);
  bool update_bests();
  void poll_or_grow(bool improved);
  void poll_and_follow_valley();
  bool leader_descent_due(bool polled, double fbest) const;
  void descend_from_leader(double* best, double& fbest);
  void descend_within(const Constraints& view, double* best, double& fbest);
  void move_particle(int i, const double* leader_best, double w);
  bool report_progress() const;
  void report() const;
  double best_value() const;
  bool hand_back_best(Summary& summary) const;

  SolverOptions o_;
  const Constraints c_;
  const RunHooks hooks_;
  const Messages& say_;
  const Constraints source_view_;  // what the swarms are drawn within
  const bool integer_;             // some coordinates stay on the integer grid
  const bool all_integer_;
  GridPlacement grid_;
  Buffer<double> before_move_;     // a particle's place before its move
  // Integer runs: the particle stands where fx was evaluated, so its value
  // stands too. Rounding leaves a slow particle on its grid point.
  Buffer<char> valued_;
  Buffer<double> held_lb_, held_ub_;  // the bounds that hold integers for the descent
  RunStats stats_;
  Evaluator evaluator_;
  RandomSource random_;
  Swarm swarm_;
  PollState poll_;
  SwarmSource source_;  // what every swarm of the run is drawn from
  KeptBest kept_;       // the best point of the swarms before the current one
  RestartSchedule schedule_;
  ValleyStep valley_;
  LocalDescent descent_;
  // With nonlinear constraints kept and their parts at hand, the leader's
  // descent follows the constraints instead.
  const bool constrained_;
  ConstrainedStep constrained_step_;
  // The leader's value where the constrained step last ended in this swarm.
  double constrained_end_ = std::numeric_limits<double>::infinity();
  bool swarm_descended_ = false;  // the swarm's leader rests where the step left it
  int poll_wins_ = 0;  // successful polls in a row of the current leader
  StallWatch stall_;   // how long the current swarm's best has stood
  // The poll step at the current swarm's last descent; infinite: none yet.
  double descent_step_ = std::numeric_limits<double>::infinity();
  int s_ = 0;
  int iter_ = 0;
  int swarm_start_ = 0;  // the iteration at which the current swarm started
  int restarts_done_ = 0;
  int leader_ = 0;
  int active_count_ = 0;
  double maxnormv_ = kNone;
  double delta0_ = 0.0;
  Buffer<double> vbound_;  // per-coordinate velocity bound
  Buffer<double> step_;    // displacement d
  Buffer<double> neg_ax_;  // -A x of every particle (s*m), formed where it stands or not at all
  Buffer<char> rows_formed_;  // neg_ax_ holds the particle's -A x where it stands
  // Row by row, lower bounds on the exact slacks where the particle stands
  // (s*m), kept through its moves (core/row_clearance.h), with the largest
  // |x_j| they were kept for; `floored_` says which particles have them.
  Buffer<double> floors_;
  Buffer<double> floor_scale_;
  Buffer<char> floored_;
  // A lower bound on every slack the feasibility test would form where the
  // particle stands; -infinity: none. While it is positive the particle's
  // rows pass, and a move that cannot reach a row needs none of them: A x is
  // formed only for particles near a row.
  Buffer<double> clearance_;
  bool kept_clear_ = false;  // the clearance is kept (rows, no integer grid)
  bool rates_formed_ = false;  // ad_ holds A d of the move at hand
  Buffer<double> ad_;      // A d
  double row_reach_ = 0.0; // how far a step can move a row, per unit of its largest component
  RowExtent row_extent_;
  Buffer<double> block_;   // points handed to a vectorized objective
  Buffer<double> values_;  // their values
  Buffer<int> evaluated_;  // which particles the block holds
};

void Run::print_time(const char* format, std::time_t when) const {
  if (o_.iprint >= 0) say_.say(format, std::ctime(&when));
}

// The first draw after seeding is spent.
void Run::seed_random_source(std::time_t now) {
  random_.reseed(seed_state(o_.seed, now));
  random_.uniform();
}

// A bound pair with no room between them leaves no point to place a particle.
bool Run::bounds_are_ordered() const {
  for (int j = 0; j < c_.n; ++j) {
    if (c_.lb[j] > c_.ub[j]) {
      say_.say("Lower bound above upper bound on variable %d\n", j);
      return false;
    }
  }
  return true;
}

bool Run::arguments_are_sound() const {
  if (c_.n < 1) {
    say_.say("Number of variables must be positive\n");
    return false;
  }
  if (c_.lb == nullptr || c_.ub == nullptr) {
    say_.say("Lower and upper bounds must be defined\n");
    return false;
  }
  if (!bounds_are_ordered()) return false;
  // A swarm needs a leader: without a particle there is nothing to move.
  if (o_.size < 1) {
    say_.say("Swarm size must be positive\n");
    return false;
  }
  return true;
}

void Run::allocate() {
  s_ = o_.size;
  const std::size_t un = static_cast<std::size_t>(c_.n);
  vbound_.assign(un, 0.0);
  step_.assign(un, 0.0);
  before_move_.assign(un, 0.0);
  ad_.assign(static_cast<std::size_t>(c_.m), 0.0);
  row_reach_ = row_reach(c_);
  row_extent_ = row_extent(c_);
  kept_clear_ = c_.has_rows() && !integer_;
  size_storage();
}

// What grows with the swarm: a restart may change its size.
void Run::size_storage() {
  neg_ax_.assign(at(s_, c_.m), 0.0);
  rows_formed_.assign(static_cast<std::size_t>(s_), 0);
  clearance_.assign(static_cast<std::size_t>(s_), -std::numeric_limits<double>::infinity());
  floors_.assign(at(s_, c_.m), 0.0);
  floor_scale_.assign(static_cast<std::size_t>(s_), 0.0);
  floored_.assign(static_cast<std::size_t>(s_), 0);
  if (integer_) valued_.assign(static_cast<std::size_t>(s_), 0);
  swarm_.allocate(c_.n, s_);
  if (o_.vectorized != 0) {
    block_.assign(at(s_, c_.n), 0.0);
    values_.assign(static_cast<std::size_t>(s_), 0.0);
    evaluated_.assign(static_cast<std::size_t>(s_), 0);
  }
}

// Velocity bounds and the population scale come from the boxed coordinates;
// the initial poll step from the smallest of their ranges unless it was set.
void Run::settle_scales() {
  swarm_.scale = 1.0;
  double r_min = kNone;
  for (int j = 0; j < c_.n; ++j) {
    if (!c_.boxed(j)) {
      vbound_[j] = kNone;
      continue;
    }
    const double r = c_.ub[j] - c_.lb[j];
    if (r > swarm_.scale) swarm_.scale = r;
    if (r < r_min) r_min = r;
    vbound_[j] = o_.vbound_factor * r;
  }
  if (o_.delta >= kNone) {
    o_.delta = (r_min < kNone && r_min >= 2.0 * std::sqrt(o_.tol))
                   ? r_min / o_.delta_divisor
                   : 2.0 * std::sqrt(std::sqrt(o_.tol));
  }
  delta0_ = o_.delta;
  if (o_.iprint >= 0) say_.say("Delta for pattern search: %f\n", delta0_);
  for (int k = 0; k < c_.m; ++k) {
    if (std::fabs(c_.b[k]) > swarm_.scale) swarm_.scale = std::fabs(c_.b[k]);
  }
  if (o_.iprint >= 0) say_.say("Population scale: %f\n", swarm_.scale);
}

// The first swarm's ellipsoid takes seconds with thousands of rows: the time
// limit and the stop flag end its set-up too.
bool limit_reached(void* evaluator) {
  return static_cast<const Evaluator*>(evaluator)->limit_reached();
}

// Returns init_population's result.
int Run::draw_first_swarm(const double* initial_guess) {
  if (initial_guess != nullptr && o_.iprint >= 0) {
    say_.say("Initial guess provided, including in initial population\n\n");
  }
  const FirstSwarmSettings first{o_.delta, o_.spread_radius, o_.iprint,
                                 {limit_reached, &evaluator_}, say_};
  const int drawn = init_population(source_view_, first, s_, initial_guess ? 1 : 0, initial_guess,
                                    random_, swarm_, source_);
  if (drawn == kPopulationInterrupted) {
    if (o_.iprint >= 0) {
      say_.say("\n\nStopping due to %s\n\n", hooks_.stop_requested() ? "interrupt" : "time limit");
    }
    return drawn;
  }
  if (drawn != 0) {
    say_.say("Unable to initialize population\n");
    return drawn;
  }
  place_swarm_on_grid();
  // Until a particle first improves, its first position stands in for its
  // best one: a run that evaluates nothing, or whose values never fall below
  // the initial 1e21 (an objective that is infinite everywhere), still hands
  // back a point of the first swarm, the projected guess when there is one.
  swarm_.y = swarm_.x;
  active_count_ = s_;
  poll_.basis = coordinate_basis(c_.n, o_.pollbasis, say_);
  return 0;
}

// A particle that cannot be placed stays where it was drawn, off the grid
// or outside a row, and is not evaluated there.
void Run::place_swarm_on_grid() {
  if (!integer_) return;
  for (int i = 0; i < s_; ++i) grid_.place(c_, nullptr, swarm_.x.data() + at(i, c_.n));
}

bool Run::restart_allowed() const {
  return may_restart({restarts_done_, o_.restarts, stats_.evals, o_.maxf, iter_, o_.maxit,
                      iter_ - swarm_start_});
}

// The converged swarm's best is kept, not carried into the new swarm, which
// is drawn afresh like the first and starts its own inertia schedule.
void Run::start_next_swarm() {
  kept_.offer(c_.n, swarm_.best(leader_, c_.n), swarm_.fy[leader_]);
  ++restarts_done_;
  s_ = schedule_.next(stats_.evals, random_.uniform());
  size_storage();
  redraw_population(source_view_, delta0_, s_, source_, random_, swarm_);
  place_swarm_on_grid();
  swarm_.y = swarm_.x;
  leader_ = 0;
  active_count_ = s_;
  maxnormv_ = kNone;
  swarm_start_ = iter_;
  poll_.last_winner.clear();
  valley_.forget();
  poll_wins_ = 0;
  stall_.restart(iter_);
  descent_step_ = std::numeric_limits<double>::infinity();
  constrained_end_ = std::numeric_limits<double>::infinity();
  swarm_descended_ = false;
  if (o_.iprint >= 0) print_restart(say_, restarts_done_, s_, stats_.evals, kept_.value);
}

// Rows formed where the particle stands serve its feasibility test and its
// next move alike; a clearance above 0 passes its rows without them.
bool Run::feasible(int i) {
  const double* x = swarm_.position(i, c_.n);
  bool inside = false;
  if (rows_formed_[i]) {
    inside = c_.contains_with_rows(x, neg_ax_.data() + at(i, c_.m));
  } else if (clearance_[i] > 0.0) {
    inside = c_.within_bounds(x);
  } else {
    form_rows(i);
    inside = c_.contains_with_rows(x, neg_ax_.data() + at(i, c_.m));
  }
  return inside && (!integer_ || on_grid(c_, x));
}

// -A x where particle i stands, the floors it gives and its lowest slack as
// the clearance.
void Run::form_rows(int i) {
  const double* x = swarm_.position(i, c_.n);
  double* neg_ax = neg_ax_.data() + at(i, c_.m);
  if (c_.has_rows()) c_.negated_row_values(x, neg_ax);
  rows_formed_[i] = 1;
  const double lowest = c_.lowest_slack(neg_ax);
  clearance_[i] = kept_clear_ && far_from_overflow(lowest)
                      ? lowest
                      : -std::numeric_limits<double>::infinity();
  if (!kept_clear_) return;
  floor_scale_[i] = move_between(c_.n, x, x).largest;
  floors_from_formed(c_, row_extent_, neg_ax, floor_scale_[i], floors_.data() + at(i, c_.m));
  floored_[i] = 1;
}

// The share of its displacement that particle i may take: the whole of it
// when its clearance says no row is within reach, or its floors that no row
// it moves towards can stop it; else as the rows where it stands decide.
double Run::step_length(int i) {
  rates_formed_ = false;
  double* neg_ax = neg_ax_.data() + at(i, c_.m);
  if (kept_clear_ && floored_[i]) {
    if (step_is_whole(c_, row_extent_, clearance_[i], step_.data())) return 1.0;
    la::gemv('N', c_.m, c_.n, 1.0, c_.A, c_.m, step_.data(), 0.0, ad_.data());
    rates_formed_ = true;
    if (floors_above_rates(c_, row_extent_, floors_.data() + at(i, c_.m), floor_scale_[i],
                           ad_.data())) {
      return 1.0;
    }
  }
  if (!rows_formed_[i]) form_rows(i);
  if (rates_formed_) return shortest_row_ratio(c_, neg_ax, ad_.data());
  return row_step_length(c_, row_reach_, neg_ax, step_.data(), ad_.data());
}

// What a move tells of the rows where particle i now stands, from before_move_.
void Run::follow_rows(int i, double alpha) {
  const double* x = swarm_.position(i, c_.n);
  const MoveExtent moved = move_between(c_.n, before_move_.data(), x);
  double* floors = floors_.data() + at(i, c_.m);
  if (floored_[i]) {
    if (rates_formed_ && moved_unclamped(alpha, x)) {
      floors_after_step(c_, row_extent_, ad_.data(), alpha, step_.data(), moved.largest, floors);
    } else {
      floors_after_move(c_, row_extent_, moved, floors);
    }
  }
  floor_scale_[i] = moved.largest;
  clearance_[i] = floored_[i] ? clearance_of_floors(c_, row_extent_, floors, moved.largest)
                              : -std::numeric_limits<double>::infinity();
}

// Every coordinate went to x_j + alpha d_j as formed, no bound clamping it.
bool Run::moved_unclamped(double alpha, const double* x) const {
  for (int j = 0; j < c_.n; ++j) {
    if (!(x[j] == before_move_[j] + alpha * step_[j])) return false;
  }
  return true;
}

// Evaluates the active particles that pass the feasibility test; the others
// get the value 1e20 without reaching the objective, and so do those left
// unevaluated when an evaluation failed and failures end the run.
void Run::evaluate_swarm() {
  const int n = c_.n;
  int k = 0;
  bool stranded = false;  // a particle retired: it leaves the active list after the pass
  for (const int i : swarm_.active_list) {
    const double* x = swarm_.position(i, n);
    if (integer_ && valued_[i]) continue;
    swarm_.fx[i] = kNone;
    if (!feasible(i)) {
      // Outside a bound the next move clamps it back; outside a row it may
      // stay. A particle put back at its best moves from there, with its rows.
      if (feature_on(o_.stranded, o_.restarts) && c_.within_bounds(x)) {
        if (settle_stranded_particle(n, i, leader_, swarm_)) {
          form_rows(i);
        } else {
          stranded = true;
        }
      }
      continue;
    }
    if (o_.vectorized == 0) {
      if (!evaluator_.failed() && evaluator_.evaluate(n, 1, x, &swarm_.fx[i]) == 1) note_value(i);
      continue;
    }
    std::copy(x, x + n, block_.begin() + at(k, n));
    evaluated_[k++] = i;
  }
  if (stranded) swarm_.forget_retired();
  if (o_.vectorized == 0) return;
  const int valid = evaluator_.evaluate(n, k, block_.data(), values_.data());
  for (int j = 0; j < valid; ++j) {
    swarm_.fx[evaluated_[j]] = values_[j];
    note_value(evaluated_[j]);
  }
}

void Run::note_value(int i) {
  if (integer_) valued_[i] = 1;
}

bool Run::update_bests() {
  const int n = c_.n;
  bool improved = false;
  for (const int i : swarm_.active_list) {
    if (!(swarm_.fx[i] < swarm_.fy[i])) continue;
    swarm_.fy[i] = swarm_.fx[i];
    std::copy(swarm_.x.begin() + at(i, n), swarm_.x.begin() + at(i + 1, n),
              swarm_.y.begin() + at(i, n));
    if (takes_lead(i, leader_, swarm_.fy[i], swarm_.fy[leader_])) {
      leader_ = i;
      improved = true;
      poll_.last_winner.clear();
    }
  }
  return improved;
}

// Without news from the swarm the leader is polled, while the step allows.
void Run::poll_or_grow(bool improved) {
  if (improved) {
    swarm_.delta = regrown_step(swarm_.delta, delta0_, o_.idelta, o_.tol);
    valley_.forget();
    poll_wins_ = 0;
    return;
  }
  if (swarm_.delta < o_.tol) return;
  if (feature_on(o_.valley, o_.restarts) || feature_on(o_.model_step, o_.restarts) ||
      feature_on(o_.descent, o_.restarts)) {
    poll_and_follow_valley();
  } else {
    poll_leader(c_, evaluator_, o_, leader_, swarm_, poll_, stats_);
  }
}

void Run::poll_and_follow_valley() {
  double* best = swarm_.best(leader_, c_.n);
  double& fbest = swarm_.fy[leader_];
  valley_.before_poll(c_.n, best, fbest, swarm_.delta);
  const int successes = stats_.polls_ok;
  poll_leader(c_, evaluator_, o_, leader_, swarm_, poll_, stats_);
  if (evaluator_.failed()) return;
  if (c_.has_rows()) {
    valley_.rows_before_poll(row_extent_, lowest_of(c_.m, poll_.leader_slacks.data()));
  }
  const bool polled = stats_.polls_ok != successes;
  poll_wins_ = polled ? poll_wins_ + 1 : 0;
  swarm_descended_ = constrained_ && swarm_gives_way(polled, fbest, constrained_end_);
  if (feature_on(o_.descent, o_.restarts) && leader_descent_due(polled, fbest)) {
    descend_from_leader(best, fbest);
    return;
  }
  const bool valley = feature_on(o_.valley, o_.restarts);
  const bool followed =
      valley && polled && valley_.after_successful_poll(c_, evaluator_, best, fbest);
  const bool modelled = !followed && feature_on(o_.model_step, o_.restarts) &&
                        poll_.cone.empty() && valley_.model_step(c_, evaluator_, poll_, best, fbest);
  if (!polled && !modelled) {
    valley_.forget();
    return;
  }
  if (!polled && valley) valley_.after_successful_poll(c_, evaluator_, best, fbest);
}

bool Run::leader_descent_due(bool polled, double fbest) const {
  if (constrained_) return constrained_step_due(polled, fbest, constrained_end_);
  return descent_due(poll_wins_, swarm_.delta, descent_step_) ||
         restoration_due(o_.nonlinear != 0, polled, fbest, swarm_.delta, descent_step_);
}

// The poll keeps winning where the swarm no longer does: the leader sits on
// a slope, often along a valley, that the swarm cannot resolve. A
// quasi-Newton descent follows it down with what is left of the budget.
void Run::descend_from_leader(double* best, double& fbest) {
  descent_step_ = swarm_.delta;
  // The descent moves continuously: integer coordinates stay where they are,
  // and an all-integer leader has nothing for it to move.
  if (!integer_) {
    descend_within(c_, best, fbest);
  } else if (!all_integer_) {
    descend_within(with_integers_held(c_, best, held_lb_, held_ub_), best, fbest);
  }
  poll_wins_ = 0;
  valley_.forget();
}

void Run::descend_within(const Constraints& view, double* best, double& fbest) {
  const int budget = o_.maxf - stats_.evals;
  const bool curvature = takes_poll_curvature(c_.n, o_.vectorized != 0, integer_);
  const AxisValues axes = curvature ? valley_.poll_axes(c_.n, poll_) : AxisValues{};
  if (constrained_) {
    constrained_step_.descend(view, evaluator_, {budget, swarm_.delta, o_.vectorized != 0}, best,
                              fbest);
    constrained_end_ = fbest;
  } else {
    descent_.descend(view, evaluator_,
                     {budget, swarm_.delta, o_.vectorized != 0, curvature ? &axes : nullptr},
                     best, fbest);
  }
}

void Run::move_particle(int i, const double* leader_best, double w) {
  const int n = c_.n;
  double* x = swarm_.x.data() + at(i, n);
  double* v = swarm_.v.data() + at(i, n);
  update_velocity(n, {w, o_.cognitial, o_.social}, x, swarm_.best(i, n), leader_best,
                  vbound_.data(), random_, v);
  bounded_displacement(c_, x, v, step_.data());
  const double alpha = step_length(i);
  std::copy(x, x + n, before_move_.begin());
  const char formed_before = rows_formed_[i];
  if (!advance_within_bounds(c_, alpha, step_.data(), x)) return;
  rows_formed_[i] = 0;
  if (kept_clear_) follow_rows(i, alpha);
  if (!integer_) return;
  // A move that cannot be placed on the grid is blocked as one a row stops.
  if (!grid_.place(c_, before_move_.data(), x)) {
    std::copy(before_move_.begin(), before_move_.end(), x);
    rows_formed_[i] = formed_before;
  }
  valued_[i] = valued_[i] != 0 && std::equal(x, x + n, before_move_.begin()) ? 1 : 0;
}

void Run::iterate() {
  ++iter_;
  evaluate_swarm();
  const bool improved = update_bests();
  if (evaluator_.failed()) return;
  poll_or_grow(improved);
  const double w = inertia_weight(o_.iweight, o_.fweight, iter_ - swarm_start_, o_.maxit);
  const double* leader_best = swarm_.best(leader_, c_.n);
  for (const int i : swarm_.active_list) move_particle(i, leader_best, w);
  const RetirementResult retired = retire_particles(c_.n, leader_, delta0_, swarm_);
  active_count_ = retired.active_count;
  maxnormv_ = retired.maxnormv;
}

// A converged run says why before its report; a silent run says nothing.
// With integer coordinates the poll rests at one unit in them: the run has
// converged on the grid.
StopReason Run::converged(StopReason reason) const {
  const char* why = reason == StopReason::velocity ? "velocity" : "single particle";
  if (integer_) {
    if (o_.iprint >= 0) {
      say_.say("\n\nStopping due to %s and tolerance, the poll at one unit on the integer "
               "grid\n\n", why);
    }
    return StopReason::grid;
  }
  if (o_.iprint >= 0) say_.say("\n\nStopping due to %s and tolerance\n\n", why);
  return reason;
}

// The stopping tests at the head of each pass, in order; an interrupt asked
// for since the last pass comes first.
StopReason Run::head_of_iteration() {
  if (hooks_.stop_requested()) {
    if (o_.iprint >= 0) say_.say("\n\nStopping due to interrupt\n\n");
    return StopReason::interrupted;
  }
  if (stats_.evals >= o_.maxf) return StopReason::evaluations;
  if (evaluator_.out_of_time()) {
    if (o_.iprint >= 0) say_.say("\n\nStopping due to time limit\n\n");
    return StopReason::time_limit;
  }
  if (o_.iprint > 0 && iter_ % o_.iprint == 0 && !report_progress()) {
    say_.say("User requested to stop\n");
    return StopReason::output_fn;
  }
  const StopReason rest = convergence(maxnormv_, swarm_.delta, active_count_, o_.tol);
  if (rest == StopReason::none) {
    // A swarm whose best stands still gives way too, though it has not
    // converged: its particles are held at rows, or circle the leader.
    const bool stalled = feature_on(o_.stall, o_.restarts) && stall_.stalled(iter_, swarm_.fy[leader_]);
    if ((stalled || swarm_descended_) && restart_allowed()) {
      start_next_swarm();
    }
    return StopReason::none;
  }
  if (!restart_allowed()) return converged(rest);
  start_next_swarm();
  return StopReason::none;
}

// The progress table's line, or the caller's report; false when the caller
// asks to stop.
bool Run::report_progress() const {
  const bool kept = kept_.beats(swarm_.fy[leader_]);
  const ProgressReport at{c_.n, s_, iter_, leader_, &swarm_,
                    kept ? kept_.point.data() : swarm_.best(leader_, c_.n), best_value(),
                    stats_.evals};
  if (hooks_.progress == nullptr) {
    print_progress(say_, at);
    return true;
  }
  return !(hooks_.progress(hooks_.progress_context, at) < 0.0);
}

void Run::report() const {
  if (o_.iprint < 0) return;
  if (o_.iprint > 0 && iter_ > 0 && iter_ % o_.iprint != 0) report_progress();
  if (iter_ >= o_.maxit) {
    say_.say("\n\nStopping due to maximum number of iterations reached\n\n");
  }
  if (stats_.evals >= o_.maxf) {
    say_.say("\n\nStopping due to maximum number of function evaluations reached\n\n");
  }
  const double best = best_value();
  say_.say("maxnormv=%.20f\n", maxnormv_);
  say_.say("delta=%.20f\n", swarm_.delta);
  say_.say("%d iterations\n", iter_);
  say_.say("%d function evaluations\n", stats_.evals);
  say_.say("%d poll steps performed\n", stats_.polls);
  say_.say("%d poll steps performed with success\n", stats_.polls_ok);
  if (o_.evalerrors != 0) say_.say("%d evaluations failed\n", stats_.failed);
  say_.say("%d & %d & %d & %d & %.4f\n", iter_, stats_.evals, stats_.polls, stats_.polls_ok,
              best);
}

StopReason Run::run_iterations() {
  StopReason reason = StopReason::iterations;
  if (o_.maxit > 0) {
    while ((reason = head_of_iteration()) == StopReason::none) {
      iterate();
      if (evaluator_.failed()) {
        reason = StopReason::evaluation_error;
        if (o_.iprint >= 0) say_.say("\n\nStopping due to an error evaluating the objective\n\n");
        break;
      }
      if (iter_ >= o_.maxit) {
        reason = StopReason::iterations;
        break;
      }
    }
  }
  report();
  return reason;
}

// Only a point whose value the objective gave, finite and below the 1e20 of
// an infeasible point, is an answer: one never evaluated is not.
double Run::best_value() const {
  return kept_.beats(swarm_.fy[leader_]) ? kept_.value : swarm_.fy[leader_];
}

// With restarts the best of all swarms.
bool Run::hand_back_best(Summary& summary) const {
  const bool kept = kept_.beats(swarm_.fy[leader_]);
  const double* best = kept ? kept_.point.data() : swarm_.best(leader_, c_.n);
  summary.best_value = best_value();
  if (!(summary.best_value < kNone) || !std::all_of(best, best + c_.n, [](double x) {
        return std::isfinite(x);
      })) {
    return false;
  }
  summary.best_point.assign(best, best + c_.n);
  return true;
}

Summary Run::solve(const double* initial_guess) {
  Summary summary;
  const std::time_t start = o_.calendar();
  print_time("\nInitial time: %s\n", start);
  seed_random_source(start);
  if (!arguments_are_sound()) return summary;

  allocate();
  settle_scales();
  summary.initial_step = delta0_;
  const int drawn = draw_first_swarm(initial_guess);
  if (drawn != 0) {
    // An interrupt or the time limit during the set-up of the first swarm
    // leaves nothing evaluated.
    const bool stopped = drawn == kPopulationInterrupted;
    summary.stop = !stopped ? StopReason::none
                   : hooks_.stop_requested() ? StopReason::interrupted
                                           : StopReason::time_limit;
    summary.exit_code = stopped ? ExitCode::no_value : ExitCode::no_population;
    return summary;
  }
  summary.stop = run_iterations();
  print_time("Final time: %s\n", o_.calendar());
  summary.iterations = iter_;
  summary.stats = stats_;
  const bool answered = hand_back_best(summary);
  // A run ended by a failed evaluation did not finish, though it hands back
  // the best point it found before.
  if (summary.stop == StopReason::evaluation_error) {
    summary.exit_code = ExitCode::abnormal;
  } else if (answered) {
    summary.exit_code = ExitCode::normal;
  } else {
    const bool none = no_integer_point_found(integer_, stats_.evals, summary.stop);
    summary.exit_code = none ? ExitCode::no_integer_point : ExitCode::no_value;
  }
  return summary;
}

}  // namespace

Summary optimize(const SolverOptions& settings, const Constraints& problem,
                 const Objective& objective, const double* initial_guess,
                 const RunHooks& hooks) {
  return Run(settings, problem, objective, hooks).solve(initial_guess);
}

}  // namespace ostrel
