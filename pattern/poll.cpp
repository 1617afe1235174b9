#include "pattern/poll.h"

#include <cstdio>
#include <iterator>

#include "core/lapack.h"
#include "pattern/cone.h"
#include "pattern/directions.h"
#include "population/feasibility.h"

namespace ostrel {
namespace {

// The checks only report: a leader outside the feasible set means a fault
// elsewhere, and the poll step goes on regardless.
void report_infeasible_leader(int n, int m, int leader, const double* lb, const double* ub,
                              const double* A, const double* b, const double* y) {
  if (m != 0) {
    Buffer<double> slack(b, b + m);
    la::gemv('N', m, n, -1.0, A, m, y, 1.0, slack.data());
    bool reported = false;
    for (int j = 0; j < m; ++j) {
      if (slack[j] < -options.tol) {
        std::printf("Linear constraint %d is %f and should be greater than zero\n", j, slack[j]);
        reported = true;
      }
    }
    if (reported) {
      std::printf("Leader particle %d is not linear feasible\nThis should not happen!!!\n", leader);
    }
  }
  for (int i = 0; i < n; ++i) {
    if (y[i] > ub[i] || y[i] < lb[i]) {
      std::printf("Leader Particle is not bound feasible\nThis should not happen!!!\n");
    }
  }
}

void trial_point(int n, const double* y, const PollDirection& d, double delta, double* t) {
  for (int i = 0; i < n; ++i) t[i] = d.dir[i] * delta + y[i];
}

// Storage of the poll step, kept from one poll to the next (a poll runs in
// most iterations, and its sizes only change with the cone): grown, never
// shrunk, released at the end of the process.
struct PollScratch {
  Buffer<double> block;                 // trial points, one row per feasible direction
  Buffer<double> values;                // their values
  Buffer<const PollDirection*> owners;  // the direction of each row
};

template <class T>
T* at_least(Buffer<T>& buffer, std::size_t count) {
  if (buffer.size() < count) buffer.resize(count);
  return buffer.data();
}

PollScratch scratch;

struct PollProblem {
  int n, m;
  ObjectiveFn objective;
  const double *lb, *ub, *A, *b;
  bool feasible(const double* t) const { return is_feasible(n, t, m, A, b, lb, ub) == 1; }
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
// beats the leader.
Winner poll_one_at_a_time(const PollProblem& p, const double* y, double delta, double fy) {
  Winner winner;
  double* t = at_least(scratch.block, static_cast<std::size_t>(p.n));
  for (const PollDirection& d : *poll_list) {
    trial_point(p.n, y, d, delta, t);
    if (!p.feasible(t)) continue;
    double f = 0.0;
    p.objective(p.n, 1, t, p.lb, p.ub, &f);
    ++stats.evals;
    if (f < winner.value) {
      winner.offer(f, d);
      if (f < fy) break;
    }
  }
  return winner;
}

// Evaluates every feasible trial point in one objective call; the lowest
// value wins, the earlier direction on ties.
Winner poll_all_at_once(const PollProblem& p, const double* y, double delta) {
  const std::size_t n = static_cast<std::size_t>(p.n);
  const std::size_t count = static_cast<std::size_t>(std::distance(poll_list->begin(), poll_list->end()));
  double* block = at_least(scratch.block, count * n);
  double* values = at_least(scratch.values, count);
  // The rows are packed in list order: row j belongs to the j-th direction
  // whose trial point passed the feasibility test.
  const PollDirection** owners = at_least(scratch.owners, count);
  int k = 0;
  for (const PollDirection& d : *poll_list) {
    double* row = block + k * n;
    trial_point(p.n, y, d, delta, row);
    if (p.feasible(row)) owners[k++] = &d;
  }
  Winner winner;
  if (k == 0) return winner;
  p.objective(p.n, k, block, p.lb, p.ub, values);
  stats.evals += k;
  for (int j = 0; j < k; ++j) winner.offer(values[j], *owners[j]);
  return winner;
}

// The step grows only when the same direction wins two poll steps in a row.
void accept(int n, const Winner& winner, double* y, double& fy, RememberedDirection& last) {
  ++stats.polls_ok;
  for (int i = 0; i < n; ++i) y[i] = winner.dir->dir[i] * swarm.delta + y[i];
  fy = winner.value;
  if (last == winner.dir->dir) {
    swarm.delta *= options.idelta;
  } else {
    last = winner.dir->dir;
  }
}

}  // namespace

void poll_leader(int n, int m, int leader, ObjectiveFn objective, const double* lb,
                 const double* ub, const double* A, const double* b,
                 RememberedDirection& last_winner) {
  double* y = swarm.y.data() + static_cast<std::size_t>(leader) * n;
  double& fy = swarm.fy[leader];
  report_infeasible_leader(n, m, leader, lb, ub, A, b, y);
  if (m != 0) build_cone(n, m, A, b, y, lb, ub);
  poll_list = cone_list.empty() ? &basis_list : &cone_list;

  const PollProblem problem{n, m, objective, lb, ub, A, b};
  const Winner winner = options.vectorized == 0
                            ? poll_one_at_a_time(problem, y, swarm.delta, fy)
                            : poll_all_at_once(problem, y, swarm.delta);
  if (winner.dir != nullptr && winner.value < fy) {
    accept(n, winner, y, fy, last_winner);
  } else {
    swarm.delta *= options.ddelta;
    last_winner.clear();
  }
  poll_list = nullptr;
}

}  // namespace ostrel
