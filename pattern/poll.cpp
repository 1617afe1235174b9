#include "pattern/poll.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/grid.h"
#include "core/lapack.h"
#include "core/row_entries.h"
#include "pattern/cone.h"

namespace ostrel {
namespace {

// The checks only report: a leader outside the feasible set means a fault
// elsewhere, and the poll step goes on regardless. `slack` holds b - A y.
void report_infeasible_leader(const Messages& messages, const Constraints& c, double tol, int leader,
                              const double* y, const double* slack) {
  if (c.m != 0) {
    bool reported = false;
    for (int j = 0; j < c.m; ++j) {
      if (slack[j] < -tol) {
        messages.say("Linear constraint %d is %f and should be greater than zero\n", j, slack[j]);
        reported = true;
      }
    }
    if (reported) {
      messages.say("Leader particle %d is not linear feasible\nThis should not happen!!!\n", leader);
    }
  }
  for (int i = 0; i < c.n; ++i) {
    if (y[i] > c.ub[i] || y[i] < c.lb[i]) {
      messages.say("Leader Particle is not bound feasible\nThis should not happen!!!\n");
    }
  }
}

// A failed poll shrinks the step; on an all-integer grid one that failed at
// one unit has spent the mesh, and the step falls to 0, below any tolerance.
double shrunk_step(const Constraints& c, double delta, double ddelta) {
  if (c.integer != nullptr && mesh_spent(delta) && integer_count(c) == c.n) return 0.0;
  return delta * ddelta;
}

double component(const PollDirection& d, int j) {
  if (d.axis >= 0) return d.axis == j ? d.sign : 0.0;
  return d.dir[j];
}

// A cone is kept while the same constraints stay nearly active: the rates
// of its directions are formed once with it (each rate a sum of n products,
// rounded as core/row_rounding.h bounds, whatever the order). Dense rows
// take one product A D of the directions side by side; sparse ones, as
// the rows of a solved equality reduction are, their nonzero entries alone,
// where A D would cost m n per direction.
void form_row_rates(const Constraints& c, DirectionList& cone) {
  const std::size_t n = static_cast<std::size_t>(c.n), m = static_cast<std::size_t>(c.m);
  const std::size_t count = static_cast<std::size_t>(std::distance(cone.begin(), cone.end()));
  if (count == 0) return;
  if (rows_are_sparse(nonzero_entries(c), c.m, c.n)) {
    const RowEntries rows = row_entries(c);
    for (PollDirection& d : cone) {
      d.rates.assign(m, 0.0);
      rows.multiply(d.dir.data(), d.rates.data());
    }
  } else {
    Buffer<double> directions(n * count), rates(m * count);
    double* next = directions.data();
    for (const PollDirection& d : cone) next = std::copy(d.dir.begin(), d.dir.end(), next);
    la::gemm('N', 'N', c.m, static_cast<int>(count), c.n, 1.0, c.A, c.m, directions.data(), c.n,
             0.0, rates.data(), c.m);
    std::size_t at = 0;
    for (PollDirection& d : cone) {
      const auto column = rates.begin() + static_cast<std::ptrdiff_t>(m * at++);
      d.rates.assign(column, column + static_cast<std::ptrdiff_t>(m));
    }
  }
  for (PollDirection& d : cone) {
    d.reach = 0.0;
    for (const double v : d.dir) d.reach = std::max(d.reach, std::fabs(v));
  }
}

template <class T>
T* at_least(Buffer<T>& buffer, std::size_t count) {
  if (buffer.size() < count) buffer.resize(count);
  return buffer.data();
}

// One poll: the problem, the list it walks, its step and the storage it uses.
struct Poll {
  const Constraints& c;
  Evaluator& evaluator;
  const DirectionList& list;
  PollState& state;
  double delta;
  bool screened;  // the rows of the trial points may be screened
  bool leader_within_bounds;

  // The exact feasibility test of the trial point t along d, whose rows
  // need not be formed when the screen can tell what they will do.
  bool feasible(const double* t, const PollDirection& d) const {
    switch (screen_rows(t, d)) {
      case RowVerdict::hold: return within_bounds(t, d);
      case RowVerdict::fail: return false;
      case RowVerdict::unsure: break;
    }
    return c.contains(t, state.row_scratch.data());
  }

  // A coordinate direction's trial point keeps every other coordinate of y
  // (as y_j + 0 delta, which is y_j, +0 for -0, or NaN, and a NaN passes):
  // with y within its bounds only the one it moves can leave them.
  bool within_bounds(const double* t, const PollDirection& d) const {
    if (d.axis >= 0 && leader_within_bounds) return c.within_bound(d.axis, t[d.axis]);
    return c.within_bounds(t);
  }

  RowVerdict screen_rows(const double* t, const PollDirection& d) const {
    if (!screened) return RowVerdict::unsure;
    if (d.axis >= 0) {
      if (state.screen.rows_hold(d.axis, delta, t[d.axis])) return RowVerdict::hold;
      return state.screen.rows_along(c.column(d.axis), d.sign * delta, delta);
    }
    if (d.rates.empty()) return RowVerdict::unsure;
    return state.screen.rows_along(d.rates.data(), delta, delta * d.reach);
  }

  // The trial point along d into t, and whether it may be evaluated. With
  // integer coordinates a direction that moves them takes the granular step
  // and the point is placed on the grid; a point that lands back on y is not
  // tried again.
  bool candidate(const double* y, const PollDirection& d, double* t) const {
    if (c.integer == nullptr) {
      trial_point(c.n, y, d, delta, t);
      return feasible(t, d);
    }
    double reach = 0.0;
    bool continuous = false;
    for (int j = 0; j < c.n; ++j) {
      const double d_j = component(d, j);
      if (c.is_integer(j)) {
        reach = std::max(reach, std::fabs(d_j));
      } else {
        continuous = continuous || d_j != 0.0;
      }
    }
    const double units = granular_units(delta, continuous ? 1.0 : reach);
    for (int j = 0; j < c.n; ++j) {
      const double d_j = component(d, j);
      t[j] = y[j] + (c.is_integer(j) ? std::round(units * d_j) : delta * d_j);
    }
    return state.grid.place(c, y, t) && !std::equal(t, t + c.n, y);
  }
};

struct Winner {
  double value = kNone;  // only values strictly below 1e20 are ever taken
  const PollDirection* dir = nullptr;
  void offer(double f, const PollDirection& d) {
    if (f < value) {
      value = f;
      dir = &d;
    }
  }
};

// Evaluates feasible trial points one by one and stops at the first that
// beats the leader, or when a limit is reached or an evaluation failed.
Winner poll_one_at_a_time(const Poll& p, const double* y, double fy) {
  Winner winner;
  p.state.evaluated = 0;
  const int n = p.c.n;
  double* t = at_least(p.state.block, static_cast<std::size_t>(n));
  for (const PollDirection& d : p.list) {
    if (!p.candidate(y, d, t)) continue;
    if (p.evaluator.limit_reached()) break;
    double f = 0.0;
    if (p.evaluator.evaluate(n, 1, t, &f) == 0) break;
    if (f < winner.value) {
      winner.offer(f, d);
      if (f < fy) break;
    }
  }
  return winner;
}

// The feasible trial points of a poll, in list order: value j and owner j
// belong to the j-th direction whose trial point passed the feasibility test.
// The points themselves wait in the block, from the first not yet evaluated.
struct Pending {
  double* points;
  double* values;
  const PollDirection** owners;
  int feasible = 0;   // trial points that passed the test so far
  int evaluated = 0;  // of those, the ones handed to the objective
  int waiting() const { return feasible - evaluated; }
};

// Evaluates the waiting trial points and offers their values; false when an
// evaluation failed and failures end the run, or a limit was reached before,
// so that the poll evaluates nothing more. A poll of a large problem takes
// many blocks, and long: the limits are looked at before each.
bool evaluate_waiting(const Poll& p, Pending& pending, Winner& winner) {
  if (p.evaluator.limit_reached()) return false;
  const int k = pending.waiting();
  const int first = pending.evaluated;
  const int valid = p.evaluator.evaluate(p.c.n, k, pending.points, pending.values + first);
  for (int j = first; j < first + valid; ++j) winner.offer(pending.values[j], *pending.owners[j]);
  pending.evaluated += valid;
  p.state.evaluated = pending.evaluated;
  return valid == k;
}

// Evaluates every feasible trial point, in one objective call as long as they
// fit in a block; the lowest value wins, the earlier direction on ties.
Winner poll_all_at_once(const Poll& p, const double* y) {
  const std::size_t n = static_cast<std::size_t>(p.c.n);
  const std::size_t count = static_cast<std::size_t>(std::distance(p.list.begin(), p.list.end()));
  const int rows =
      static_cast<int>(std::min(count, static_cast<std::size_t>(points_per_block(p.c.n))));
  Pending pending{at_least(p.state.block, static_cast<std::size_t>(rows) * n),
                  at_least(p.state.values, count), at_least(p.state.owners, count)};
  Winner winner;
  p.state.evaluated = 0;
  for (const PollDirection& d : p.list) {
    double* row = pending.points + static_cast<std::size_t>(pending.waiting()) * n;
    if (!p.candidate(y, d, row)) continue;
    pending.owners[pending.feasible++] = &d;
    if (pending.waiting() == rows && !evaluate_waiting(p, pending, winner)) return winner;
  }
  if (pending.waiting() > 0) evaluate_waiting(p, pending, winner);
  return winner;
}

// The step grows only when the same direction wins two poll steps in a row.
// The winner's point is formed again as it was for its evaluation; on the
// grid that takes its placement too.
void accept(const Poll& p, const Winner& winner, double idelta, double* y, double& fy,
            double& delta, RememberedDirection& last) {
  const int n = p.c.n;
  if (p.c.integer == nullptr) {
    trial_point(n, y, *winner.dir, delta, y);
  } else {
    double* t = at_least(p.state.winner_point, static_cast<std::size_t>(n));
    p.candidate(y, *winner.dir, t);
    std::copy(t, t + n, y);
  }
  fy = winner.value;
  if (same_direction(n, last, *winner.dir)) {
    delta *= idelta;
  } else {
    components(n, *winner.dir, last);
  }
}

}  // namespace

void poll_leader(const Constraints& c, Evaluator& evaluator, const SolverOptions& o, int leader,
                 Swarm& swarm, PollState& state, RunStats& stats) {
  double* y = swarm.best(leader, c.n);
  double& fy = swarm.fy[leader];
  // The check and the cone read the same slacks of the leader.
  double* slacks = at_least(state.leader_slacks, static_cast<std::size_t>(c.m));
  if (c.m != 0) c.slacks(y, slacks);
  report_infeasible_leader(evaluator.messages(), c, o.tol, leader, y, slacks);
  const ConeRadius radius{swarm.delta, swarm.scale, o.active_eps_max, o.tol};
  if (c.m != 0 && update_cone(c, y, slacks, radius, state.cone_memo, state.cone) &&
      c.has_rows()) {
    form_row_rates(c, state.cone);
  }
  at_least(state.row_scratch, static_cast<std::size_t>(c.m));
  const bool screened = c.has_rows() && c.integer == nullptr;
  if (screened) state.screen.prepare(c, y, slacks);

  const Poll poll{c,     evaluator,    state.cone.empty() ? state.basis : state.cone,
                  state, swarm.delta, screened, c.within_bounds(y)};
  const Winner winner =
      o.vectorized == 0 ? poll_one_at_a_time(poll, y, fy) : poll_all_at_once(poll, y);
  ++stats.polls;
  if (winner.dir != nullptr && winner.value < fy) {
    ++stats.polls_ok;
    accept(poll, winner, o.idelta, y, fy, swarm.delta, state.last_winner);
  } else {
    swarm.delta = shrunk_step(c, swarm.delta, o.ddelta);
    state.last_winner.clear();
  }
}

}  // namespace ostrel
