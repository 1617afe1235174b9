#pragma once
// What a run does with the budget its swarm leaves when `restarts` > 0: the
// swarm sizes of the new swarms, when a new swarm may start (its swarm
// converged or stalled), the best point kept across swarms, the steps along a
// valley after a poll, when the leader's descent is due, and particles
// stranded just outside a row.
#include <limits>

#include "core/barrier.h"
#include "core/constraints.h"
#include "core/evaluator.h"
#include "core/memory.h"
#include "core/records.h"
#include "core/row_clearance.h"
#include "local/descent.h"
#include "pattern/poll.h"

namespace ostrel {

// A swarm of the largest size must be able to run this many iterations
// within the whole evaluation budget; larger swarms would stop by the budget
// long before they converge.
constexpr int kIterationsPerSwarm = 50;
// Never more than 2^10 times the first size, whatever the budget.
constexpr int kMostDoublings = 10;

// How many times the size may be doubled: the largest k <= kMostDoublings
// with size * 2^k * kIterationsPerSwarm <= maxf, at least 0.
int doublings_allowed(int size, int maxf);

// The size of the large swarm number `restart` (1 for the first), as in the
// restarts with increasing population of evolution strategies: each doubles
// the size of the one before, and once the doubling would pass the cap the
// next has `size` particles again and the doubling begins anew.
int restart_size(int size, int restart, int maxf);

// The sizes of the new swarms of one solve, in the two interleaved regimes of
// the bi-population restarts of evolution strategies: large swarms, sized by
// restart_size as their number grows, and small ones, of
// size * (last large size / (2 size))^(u^2) particles for a uniform draw u,
// at least one. The first swarm counts as large; each new swarm belongs to
// the regime that has spent fewer evaluations so far, the large one on ties.
// The regime of the next swarm: the small one when it has spent strictly
// fewer evaluations than the large one; the large one on ties.
constexpr bool next_swarm_is_small(long long small_spent, long long large_spent) {
  return small_spent < large_spent;
}

// The size of a small swarm: size * (last_large / (2 size))^(u^2), at least one.
int small_swarm_size(int size, int last_large, double u);

class RestartSchedule {
 public:
  RestartSchedule(int size, int maxf) : size_(size), maxf_(maxf), last_large_(size) {}
  // The size of the next swarm, the evaluations of the whole solve so far
  // and a uniform draw in (0, 1) given.
  int next(int evals, double u);
  bool small() const { return small_; }

 private:
  int size_;
  int maxf_;
  int last_large_;
  int large_restarts_ = 0;
  long long large_spent_ = 0;
  long long small_spent_ = 0;
  int started_at_ = 0;  // the evaluations when the current swarm started
  bool small_ = false;  // the current swarm is a small one
};

// A converged swarm gives way to a new one while restarts are left, the
// budgets are not spent and the swarm that converged did iterate (a swarm
// that converges before its first iteration would only be followed by
// another that does the same).
struct RestartCounts {
  int done;       // restarts so far
  int allowed;    // the `restarts` setting
  int evals;      // evaluations of the whole solve
  int maxf;
  int iter;       // iterations of the whole solve
  int maxit;
  int swarm_iterations;  // iterations of the swarm that converged
};
constexpr bool may_restart(const RestartCounts& k) {
  return k.done < k.allowed && k.evals < k.maxf && k.iter < k.maxit && k.swarm_iterations > 0;
}

// With restarts a swarm gives way to a new one when its best has not fallen
// by more than a negligible share (negligible_gain) for kStallIterations
// iterations.
constexpr int kStallIterations = 15;

// The swarm's best fell from `standing` to `best` by a gain of note.
bool gains_of_note(double standing, double best);

class StallWatch {
 public:
  // Called once per iteration with the swarm's best value; true when it has
  // stood for kStallIterations iterations.
  bool stalled(int iter, double best);
  // A new swarm starts at iteration `iter`.
  void restart(int iter) {
    value_ = kUnimproved;
    since_ = iter;
  }

 private:
  double value_ = kUnimproved;
  int since_ = 0;
};

// The best point of the swarms that came before the current one.
struct KeptBest {
  Buffer<double> point;  // empty: nothing kept yet
  double value = kUnimproved;

  // Keeps x when its value is strictly lower than the one kept, or when
  // nothing is kept yet.
  void offer(int n, const double* x, double fx);
  // The point handed back: the kept one when it is strictly better than the
  // current swarm's best, else the swarm's.
  bool beats(double current) const { return !point.empty() && value < current; }
};

// One line for each new swarm: its number, its size, the evaluations so far
// and the best value so far.
void print_restart(const Messages& messages, int restart, int size, int evals, double best);

// A particle within its bounds that failed the exact feasibility test never
// gets evaluated again while it stays there, which happens when a move lands
// it on a row and rounding leaves it just outside (a move clamps a particle
// outside a bound back, but not one outside a row). Any particle other than
// the leader is retired; the leader returns to its best point and rests
// there, so that it no longer keeps the swarm from converging. Returns
// whether the particle moved (its row values are then stale).
bool settle_stranded_particle(int n, int i, int leader, Swarm& swarm);

// With restarts the leader's descent starts after this many successful
// polls in a row, at a poll step below the one at the swarm's last descent
// (infinite before the first): when the poll wins again at a step no
// smaller, what it follows at that scale is a slope that the descent does
// not see (the ripples of Ackley's function, say).
constexpr int kPollWinsBeforeDescent = 2;
constexpr bool descent_due(int poll_wins, double step, double last_descent_step) {
  return poll_wins >= kPollWinsBeforeDescent && step < last_descent_step;
}

// With nonlinear constraints kept, a leader that still misses one after a
// failed poll is taken down the violation by the descent, at a poll step
// below the one at the swarm's last descent: the band in which an equality
// holds within its tolerance is far narrower than the poll's smallest step,
// which crosses it without landing in it.
constexpr bool restoration_due(bool kept, bool polled, double fbest, double step,
                               double last_descent_step) {
  return kept && !polled && is_violated(fbest) && step < last_descent_step;
}

// With the parts of the kept nonlinear constraints at hand, the constrained
// local step takes the leader after every failed poll from which it has not
// descended already: one whose value is strictly lower than where the step
// last ended in this swarm (infinite before the first). The poll fails where
// the leader rests on a curved constraint or an equality that bends away from
// every poll direction, which the step follows; a new swarm's leader is a new
// start for it.
constexpr bool constrained_step_due(bool polled, double fbest, double last_end) {
  return !polled && fbest < last_end;
}

// Once the step has taken the leader down and the poll fails again where it
// left it, the swarm gives way to a new one: its leader is a point where no
// direction of first order descends, and a new swarm is a new start for the
// step, which finds the minimiser of the basin it starts in at a far lower
// cost than the swarm's iterations spend on the basin around its leader.
constexpr bool swarm_gives_way(bool polled, double fbest, double last_end) {
  return !polled && fbest == last_end;
}

// The pattern move of Hooke and Jeeves after the poll: when a poll step moves
// the leader's best, the point as far again beyond it, along the whole
// displacement since the move before, is tried; while such a move succeeds
// the next one doubles its step, up to kMostPatternMoves in a row. Along a
// curved valley the displacement collects the successive coordinate steps,
// so that the steps follow the valley and grow there instead of crawling one
// axis at a time.
constexpr int kMostPatternMoves = 30;
constexpr double kModelReach = 10.0;

// The model step along one coordinate from the centre's value and the poll's
// values at +h and -h: to the lowest point of the parabola through them when
// it curves upwards, else h towards the lower side; at most kModelReach h
// long. 0 when there is no step to take.
double model_offset(double plus, double centre, double minus, double h);

class ValleyStep {
 public:
  // The leader's best changed by the swarm, or the poll failed: the next
  // displacement starts afresh.
  void forget() { has_base_ = false; }
  // The leader's best, its value and the poll step as the poll finds them.
  void before_poll(int n, const double* best, double fbest, double delta);
  // The rows there, as the poll formed their slacks: a trial point is a
  // move from that point, whose rows are formed only when a row may be
  // near it (core/row_clearance.h). Until it is called the rows are formed.
  void rows_before_poll(const RowExtent& extent, double lowest_slack);
  // The step of the separable quadratic model that a poll along the
  // coordinate directions gives for free: along each coordinate whose two
  // trial points were both evaluated, to the lowest point of the parabola
  // through them and the centre when it curves upwards (at most
  // kModelReach poll steps away), else one poll step to the lower side. The
  // point, clamped to the bounds, is evaluated when it passes the exact
  // feasibility test; the leader's best moves there when its value is
  // strictly lower. Returns whether it moved.
  bool model_step(const Constraints& c, Evaluator& evaluator, const PollState& poll,
                  double* best, double& fbest);
  // What the latest poll found along the coordinate axes about the point
  // before it, for the descent's start metric; valid until the next poll.
  AxisValues poll_axes(int n, const PollState& poll);
  // Called with the leader's best after a successful poll step. Evaluates
  // each pattern point only when it passes the exact feasibility test, and
  // moves the leader's best there when its value is strictly lower. Returns
  // whether it moved.
  bool after_successful_poll(const Constraints& c, Evaluator& evaluator, double* best,
                             double& fbest);

 private:
  bool gather_axis_values(int n, const PollState& poll);
  bool try_step(const Constraints& c, Evaluator& evaluator, double* best, double& fbest);
  bool trial_is_lower(const Constraints& c, Evaluator& evaluator, double fbest, double& value);

  Buffer<double> before_;
  double fbefore_ = 0.0;
  RowExtent extent_;
  double lowest_before_ = -std::numeric_limits<double>::infinity();  // -infinity: not known
  double delta_ = 0.0;
  Buffer<double> plus_, minus_;  // the poll's values along +e_j and -e_j, kNone: none
  Buffer<int> sides_;            // which of them it has (1: plus, 2: minus)
  Buffer<double> step_;
  Buffer<double> base_;
  Buffer<double> trial_;
  Buffer<double> scratch_;
  bool has_base_ = false;
};

}  // namespace ostrel
