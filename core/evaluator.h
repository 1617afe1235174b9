#pragma once
// Every point the optimizer evaluates goes through one Evaluator per run: it
// counts the evaluations, applies the rule for failed ones, and knows the
// time limit.
#include <cstddef>

#include "core/messages.h"
#include "core/records.h"

namespace ostrel {

// The points handed to the objective in one call hold at most this many
// values: the 2n coordinate directions of a poll go in one call up to
// n = 1024, and the storage of a block (a poll's, the workers' shared one)
// stays linear in n beyond.
constexpr std::size_t kBlockValues = std::size_t{1} << 21;

// The points of n values that such a call holds: never fewer than two, so
// that a block of a very large problem can still be spread over workers.
int points_per_block(int n);

class Evaluator {
 public:
  // `stats`, `settings` and `hooks` (the run's, or null for none) must
  // outlive the evaluator; the limit counts from now.
  Evaluator(const Objective& objective, const SolverOptions& settings, RunStats& stats,
            const RunHooks* hooks = nullptr);

  // Writes the values of k points into values and returns how many of them,
  // from the first, are valid. With evalerrors = 1 a failed point gets the
  // value 1e20 of an infeasible one, is counted in stats.failed, and the rest
  // of the block is evaluated: the result is k. Otherwise the first failure
  // ends the block there and failed() turns true. Every point handed to the
  // objective counts as an evaluation. A block of more than points_per_block
  // points goes to the objective in parts, and none after the first once
  // limit_reached(): the result then counts the points evaluated so far.
  int evaluate(int n, int k, const double* points, double* values);

  // The same for an objective that hands on its points' parts
  // (objective.has_parts()): width() values a point in `parts`, counted and
  // failed as evaluate does; a failed point's ranked part is 1e20 and its
  // other parts NaN.
  int evaluate_parts(int n, int k, const double* points, double* parts);
  const Objective& objective() const { return objective_; }

  // An evaluation failed, and failures end the run.
  bool failed() const { return failed_; }
  // The time limit, when there is one, has passed.
  bool out_of_time() const;
  // The run was asked to stop.
  bool stop_requested() const { return hooks_->stop_requested(); }
  // The run is to end at its next chance: the time limit has passed or a
  // stop was asked for.
  bool limit_reached() const;
  // Where the run's messages go, for the layers that evaluate points.
  const Messages& messages() const { return hooks_->messages; }

 private:
  int evaluate_blocks(ObjectiveFn fn, int width, int n, int k, const double* points,
                      double* values);
  int evaluate_part(ObjectiveFn fn, int width, int n, int k, const double* points,
                    double* values);

  Objective objective_;
  RunStats& stats_;
  bool skip_failures_;
  MonotonicClock clock_;
  double deadline_;  // on clock_; infinite without a limit
  const RunHooks* hooks_;
  bool failed_ = false;
};

}  // namespace ostrel
