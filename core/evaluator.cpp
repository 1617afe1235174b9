#include "core/evaluator.h"

#include <algorithm>
#include <limits>

namespace ostrel {
namespace {
const RunHooks kNoHooks;
}  // namespace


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

int Evaluator::evaluate(int n, int k, const double* points, double* values) {
  int done = 0;
  while (done < k) {
    const std::size_t offset = static_cast<std::size_t>(done) * n;
    done += std::clamp(objective_(n, k - done, points + offset, values + done), 0, k - done);
    if (done == k) break;
    if (!skip_failures_) {
      failed_ = true;
      stats_.evals += done + 1;
      return done;
    }
    values[done++] = kNone;
    ++stats_.failed;
  }
  stats_.evals += k;
  return k;
}

}  // namespace ostrel
