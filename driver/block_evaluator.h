#pragma once
// The objective on blocks of points: the swarm's feasible points of an
// iteration, the trial points of a poll. With one worker every point is
// evaluated here, in order, exactly as the bridge always has; with more, a
// block is spread over that many processes (this one and forked copies of it,
// see worker_pool.h), and the values land by position, so the optimizer sees
// the same values in the same places whatever the number of workers.
//
// A block whose evaluation here is expected to be short stays here: handing
// it out costs a few microseconds while the workers still watch for blocks,
// and far more once they sleep, which a cheap objective would not win back.
// A block kept here only because they sleep wakes them, if it is long enough
// to pay for the call, so that the next one finds them watching. The cost of
// one evaluation is measured as the run goes.
#include <memory>

#include "driver/objective.h"
#include "driver/worker_pool.h"

struct ASL;

namespace ostrel {

// A block of less expected work than this (seconds) stays in this process:
// while the workers watch for blocks, and once they sleep. Chosen from
// bench/results/parallel.md: over several runs, spreading lost on blocks of up
// to 4 to 6 microseconds of work while the workers watched, and of up to 0.2
// to 0.9 ms once they slept (8 workers; the busier the machine, the more).
constexpr double kSerialWork = 20e-6;
constexpr double kWakeWork = 1e-3;
// A block kept here because the workers sleep wakes them afterwards from this
// much work on: the call then costs it a few percent at most.
constexpr double kRouseWork = 250e-6;

// A block is worth spreading when it has two points or more (one point goes
// to one process anyway) and its expected work reaches serial_work; then it
// is spread while the workers watch for it, and whenever it reaches
// wake_work. serial_work and wake_work both at 0 spread every block of two
// points or more.
constexpr bool worth_spreading(int k, double work, double serial_work) {
  return k >= 2 && work >= serial_work;
}

struct EvaluatorSettings {
  int workers = 1;                   // processes evaluating a block, this one included
  int largest_block = 256;           // points the shared block holds (at most points_per_block
                                     // of n_var, as in the optimizer); larger blocks go in parts
  double serial_work = kSerialWork;  // a block of less stays here while the workers watch,
  double wake_work = kWakeWork;      // and of less than this once they sleep
};

class BlockEvaluator {
 public:
  // The bridge's problem has been read by fg_read and outlives the evaluator.
  // Workers are started here (throws std::system_error when they cannot be)
  // and are stopped and reaped by the destructor.
  BlockEvaluator(const ObjectiveBridge& bridge, const EvaluatorSettings& settings);
  ~BlockEvaluator();
  BlockEvaluator(const BlockEvaluator&) = delete;
  BlockEvaluator& operator=(const BlockEvaluator&) = delete;

  // values[p] = sign * (objective 0 at point p) for the k points of n_var
  // values stored one after another, the sign making a maximised objective
  // minimised. Returns how many leading points were evaluated: k, or the
  // position of the first point whose evaluation failed, once this process
  // has evaluated that point again to have ASL say why. values[p] is left as
  // it was from that position on, as if the points had been evaluated one
  // after another.
  int evaluate(int k, const double* points, double* values) { return evaluate(k, points, values, 1); }

  // The optimizer's objective (an ObjectiveFn): `context` is the evaluator.
  // n must be n_var.
  static int objective(void* context, int n, int k, const double* points, double* values);
  // Its parts (Objective::parts), spread and collected as the values are.
  static int parts(void* context, int n, int k, const double* points, double* parts);

  int workers() const;

 private:
  // Each point has `width` values: 1, its value; more, its parts.
  int evaluate(int k, const double* points, double* values, int width);
  static bool evaluate_reporting(void* context, const double* x, double* value, int width);
  bool evaluate_here(const double* x, double* value, int width) const;
  int evaluate_in_order(int k, const double* points, double* values, int width) const;
  int evaluate_part(int k, const double* points, double* values, int width);
  int evaluate_here_timed(int k, const double* points, double* values, int width);
  int collect(int k, const double* points, double* values, int width) const;

  ObjectiveBridge bridge_;
  int n_;
  EvaluatorSettings settings_;
  double seconds_per_point_;          // the latest measure; infinite until the first one
  long blocks_kept_ = -1;             // blocks kept here so far, less one: the first is timed
  std::unique_ptr<WorkerPool> pool_;  // none with one worker
};

}  // namespace ostrel
