#include "driver/block_evaluator.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "core/evaluator.h"
#include "driver/objective.h"

// ASL's headers come last: their lower-case macros clash with the standard ones.
#include "asl.h"

namespace ostrel {

namespace {

int variables_of(ASL* asl) { return n_var; }

constexpr int kTimedOneIn = 8;

}  // namespace

BlockEvaluator::BlockEvaluator(const ObjectiveBridge& bridge, const EvaluatorSettings& settings)
    : bridge_(bridge),
      n_(variables_of(bridge.asl)),
      settings_(settings),
      seconds_per_point_(std::numeric_limits<double>::infinity()) {
  if (settings_.workers > 1) {
    const int capacity = std::min(std::max(settings_.largest_block, 1), points_per_block(n_));
    pool_ = std::make_unique<WorkerPool>(settings_.workers, n_, capacity, parts_width(bridge_),
                                         evaluate_reporting, this);
  }
}

BlockEvaluator::~BlockEvaluator() = default;

int BlockEvaluator::workers() const { return pool_ ? settings_.workers : 1; }

int BlockEvaluator::objective(void* context, int, int k, const double* points, double* values) {
  return static_cast<BlockEvaluator*>(context)->evaluate(k, points, values, 1);
}

int BlockEvaluator::parts(void* context, int, int k, const double* points, double* parts) {
  auto* self = static_cast<BlockEvaluator*>(context);
  return self->evaluate(k, points, parts, parts_width(self->bridge_));
}

// The bridge's own call: a point that cannot be evaluated is reported.
bool BlockEvaluator::evaluate_here(const double* x, double* value, int width) const {
  return evaluated_here(bridge_, x, value, width > 1);
}

// What a worker does with each point, and this process with its own share: an
// error is noted silently, and the position it happened at decides afterwards.
bool BlockEvaluator::evaluate_reporting(void* context, const double* x, double* value, int width) {
  const auto* self = static_cast<const BlockEvaluator*>(context);
  return evaluated_quietly(self->bridge_, x, value, width > 1);
}

int BlockEvaluator::evaluate_in_order(int k, const double* points, double* values, int width) const {
  for (int p = 0; p < k; ++p) {
    if (!evaluate_here(points + static_cast<long>(p) * n_, values + static_cast<long>(p) * width, width)) {
      return p;
    }
  }
  return k;
}

int BlockEvaluator::evaluate(int k, const double* points, double* values, int width) {
  if (!pool_) return evaluate_in_order(k, points, values, width);
  const int part = pool_->capacity();
  for (int start = 0; start < k; start += part) {
    const int size = std::min(part, k - start);
    const long offset = static_cast<long>(start) * n_;
    const int done = evaluate_part(size, points + offset, values + static_cast<long>(start) * width, width);
    if (done < size) return start + done;
  }
  return k;
}

// The cheap test first: a block far below both thresholds never asks the clock.
int BlockEvaluator::evaluate_part(int k, const double* points, double* values, int width) {
  const double work = k * seconds_per_point_;
  const bool spreadable = worth_spreading(k, work, settings_.serial_work);
  if (spreadable && (work >= settings_.wake_work || pool_->watching())) {
    const OwnShare own = pool_->run(k, points, width);
    if (own.points > 0) seconds_per_point_ = own.seconds / own.points;
    return collect(k, points, values, width);
  }
  const int done = evaluate_here_timed(k, points, values, width);
  // Kept here only because the workers sleep: they are woken for the next one.
  if (spreadable && work >= kRouseWork) pool_->rouse();
  return done;
}

// A block kept here is timed now and then, so that an objective that turns
// costlier is noticed; reading the clock for every block of a cheap one would
// add a few percent to its cost.
int BlockEvaluator::evaluate_here_timed(int k, const double* points, double* values, int width) {
  if (++blocks_kept_ % kTimedOneIn != 0) return evaluate_in_order(k, points, values, width);
  const auto start = std::chrono::steady_clock::now();
  const int done = evaluate_in_order(k, points, values, width);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (done > 0) seconds_per_point_ = took.count() / done;
  return done;
}

// Walks the block in order as a serial run would. A point that failed, or
// that a worker took and never finished, is evaluated here the way a serial
// run evaluates it; an error then ends the block there, with ASL's message
// about that point.
int BlockEvaluator::collect(int k, const double* points, double* values, int width) const {
  for (int p = 0; p < k; ++p) {
    double* value = values + static_cast<long>(p) * width;
    if (pool_->state(p) == PointState::evaluated) {
      std::copy(pool_->values(p), pool_->values(p) + width, value);
    } else if (!evaluate_here(points + static_cast<long>(p) * n_, value, width)) {
      return p;
    }
  }
  return k;
}

}  // namespace ostrel
