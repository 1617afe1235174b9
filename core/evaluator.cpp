/*
 * Feeds points to the objective in bounded parts and keeps the run's counts. Both public
 * evaluations go through evaluate_blocks, differing only in the function called and the values per
 * point; it checks the limits between parts, while evaluate_part deals with failures inside one.
 */
#include "core/evaluator.h"

#include <algorithm>
#include <limits>

namespace ostrel {
namespace {
const RunHooks kNoHooks;
}  // namespace

int points_per_block(int n) {
  // For n = 1024 this gives 2097152 / 1024 = 2048 points; for n = 2000000 the quotient 1 is raised
  // to 2.
  const std::size_t fit = kBlockValues / static_cast<std::size_t>(std::max(n, 1));
  return static_cast<int>(std::max<std::size_t>(fit, 2));
}

Evaluator::Evaluator(const Objective& objective, const SolverOptions& settings, RunStats& stats,
                     const RunHooks* hooks)
    : objective_(objective),
      stats_(stats),
      skip_failures_(settings.evalerrors != 0),
      clock_(settings.monotonic),
      deadline_(settings.maxtime > 0.0 ? clock_() + settings.maxtime
                                       : std::numeric_limits<double>::infinity()),
      hooks_(hooks != nullptr ? hooks : &kNoHooks) {}

bool Evaluator::out_of_time() const {
  return deadline_ < std::numeric_limits<double>::infinity() && clock_() >= deadline_;
}

bool Evaluator::limit_reached() const { return out_of_time() || stop_requested(); }

// A large block takes long enough that a limit may pass while it runs: the
// limits are looked at between its parts, as the poll looks at them between
// its blocks.
int Evaluator::evaluate(int n, int k, const double* points, double* values) {
  return evaluate_blocks(objective_.fn, 1, n, k, points, values);
}

int Evaluator::evaluate_parts(int n, int k, const double* points, double* parts) {
  return evaluate_blocks(objective_.parts, objective_.width(), n, k, points, parts);
}

int Evaluator::evaluate_blocks(ObjectiveFn fn, int width, int n, int k, const double* points,
                               double* values) {
  const int part = points_per_block(n);
  int done = 0;
  // The first part runs even when a limit has already passed.
  while (done < k && (done == 0 || !limit_reached())) {
    const int size = std::min(part, k - done);
    const std::size_t offset = static_cast<std::size_t>(done) * n;
    const int valid = evaluate_part(fn, width, n, size, points + offset, values + offset_of(done, width));
    done += valid;
    if (valid < size) break;
  }
  return done;
}

int Evaluator::evaluate_part(ObjectiveFn fn, int width, int n, int k, const double* points,
                             double* values) {
  int done = 0;
  while (done < k) {
    const std::size_t offset = offset_of(done, n);
    double* at = values + offset_of(done, width);
    // The call returns how many leading points are valid, so the point just after them is the
    // failed one. The clamp keeps done within the block whatever count comes back.
    done += std::clamp(fn(objective_.context, n, k - done, points + offset, at), 0, k - done);
    if (done == k) break;
    if (!skip_failures_) {
      failed_ = true;
      stats_.evals += done + 1;
      return done;
    }
    // Stepping past the failed point lets the next call resume behind it: with k = 5 and a failure
    // at index 2, the second call gets the points from index 3 on.
    double* failed = values + offset_of(done++, width);
    failed[kRankedPart] = kNone;
    std::fill(failed + 1, failed + width, std::numeric_limits<double>::quiet_NaN());
    ++stats_.failed;
  }
  stats_.evals += k;
  return k;
}

}  // namespace ostrel
