// The restart rules on their own, then whole runs with `restarts` > 0: the
// sizes and trace lines of the new swarms, the budget of the whole solve, the
// best point kept across swarms, a stalled swarm, the pattern move, the
// leader's descent and stranded particles.
#include "optimizer/restarts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "optimizer/optimize.h"
#include "pattern/directions.h"
#include "pattern/poll.h"
#include "tests/support/rounding.h"
#include "tests/support/test_problems.h"
#include "tests/support/transcript.h"

namespace ostrel {
namespace {


TEST(RestartSize, DoublesUntilTheCapThenStartsAgainFromSize) {
  struct Case {
    int size, maxf;
    std::vector<int> sizes;  // restarts 1, 2, ...
  } cases[] = {
      // 84 particles for 50 iterations need 4200 evaluations: no room to double.
      {42, 2000, {42, 42, 42}},
      {42, 4199, {42, 42}},
      {42, 4200, {84, 42, 84, 42}},
      // 84, 168 and 336 fit 50 iterations in 20000; 672 does not.
      {42, 20000, {84, 168, 336, 42, 84, 168, 336, 42}},
      {1, 100, {2, 1, 2}},
      // Never more than 2^10 times the size, however large the budget.
      {1, 2147483647, {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 1, 2}},
      // A size whose doubling overflows an int is not doubled.
      {2000000000, 2147483647, {2000000000, 2000000000}},
  };
  for (const Case& c : cases) {
    for (std::size_t k = 0; k < c.sizes.size(); ++k) {
      EXPECT_EQ(restart_size(c.size, static_cast<int>(k) + 1, c.maxf), c.sizes[k])
          << "size " << c.size << " maxf " << c.maxf << " restart " << k + 1;
    }
  }
}

// Each new swarm goes to the regime that has spent less: small swarms of
// size * (last large / (2 size))^(u^2) particles, large ones in the order of
// restart_size.
TEST(RestartSchedule, InterleavesLargeAndSmallSwarmsByTheEvaluationsEachSpent) {
  RestartSchedule schedule(42, 20000);
  struct Step {
    int evals;  // of the whole solve when the current swarm converged
    double u;
    int size;
    bool small;
  } steps[] = {
      {1000, 0.5, 35, true},     // small 0 < large 1000: 42 * 0.5^0.25
      {1400, 0.9, 23, true},     // small 400 < 1000: 42 * 0.5^0.81
      {2100, 0.1, 84, false},    // small 1100 > 1000: the first doubling
      {4000, 1.0, 42, true},     // small 1100 < large 2900: 42 * (84 / 84)^1
      {9000, 0.5, 168, false},   // small 6100 > 2900
      {11000, 0.0, 336, false},  // 6100 > 4900: large again, the draw unused
      {12000, 1.0, 42, false},   // 6100 > 5900: past the cap, back to size
      {20000, 1.0, 21, true},    // 6100 < 13900: 42 * (42 / 84)^1
  };
  for (const Step& step : steps) {
    EXPECT_EQ(schedule.next(step.evals, step.u), step.size) << step.evals;
    EXPECT_EQ(schedule.small(), step.small) << step.evals;
  }
}

TEST(NextSwarmIsSmall, WhenTheSmallRegimeHasSpentStrictlyLessTheLargeOnTies) {
  struct Case {
    long long small_spent, large_spent;
    bool small;
  } cases[] = {{0, 0, false}, {0, 1, true}, {999, 1000, true}, {1000, 1000, false}, {1001, 1000, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(next_swarm_is_small(c.small_spent, c.large_spent), c.small) << c.small_spent << " " << c.large_spent;
  }
}

TEST(SmallSwarmSize, SizeTimesHalfTheLastLargeRatioToTheSquaredDrawAtLeastOne) {
  struct Case {
    int size, last_large;
    double u;
    int expected;
  } cases[] = {
      {42, 336, 0.0, 42},   // u = 0: the first size
      {42, 336, 1.0, 168},  // u = 1: half the last large size
      {42, 336, 0.5, 59},   // 42 * 4^0.25 = 59.4
      {42, 84, 0.7, 42},    // the last large twice the size: always the size
      {42, 42, 1.0, 21},
      {1, 1, 0.99, 1},      // 0.5^0.98 rounds down to none: one particle
  };
  for (const Case& c : cases) {
    EXPECT_EQ(small_swarm_size(c.size, c.last_large, c.u), c.expected) << c.size << " " << c.last_large << " " << c.u;
  }
}

TEST(RestartSchedule, ASmallSwarmHasAtLeastOneParticle) {
  RestartSchedule schedule(1, 100);
  EXPECT_EQ(schedule.next(50, 0.99), 1);
  EXPECT_TRUE(schedule.small());
}

TEST(MayRestart, OnlyWithRestartsLeftBudgetLeftAndAnIteratedSwarm) {
  struct Case {
    RestartCounts counts;
    bool allowed;
  } cases[] = {
      {{0, 1, 100, 2000, 10, 2000, 10}, true},
      {{0, 0, 100, 2000, 10, 2000, 10}, false},   // restarts off
      {{3, 3, 100, 2000, 10, 2000, 10}, false},   // all used
      {{2, 3, 100, 2000, 10, 2000, 10}, true},
      {{0, 1, 2000, 2000, 10, 2000, 10}, false},  // evaluations spent
      {{0, 1, 1999, 2000, 10, 2000, 10}, true},
      {{0, 1, 100, 2000, 2000, 2000, 10}, false}, // iterations spent
      {{0, 1, 100, 2000, 10, 2000, 0}, false},    // the swarm never iterated
  };
  for (const Case& c : cases) {
    const RestartCounts& k = c.counts;
    EXPECT_EQ(may_restart(k), c.allowed) << k.done << "/" << k.allowed << " evals " << k.evals
                                         << " iter " << k.iter << " swarm " << k.swarm_iterations;
  }
}

TEST(KeptBest, KeepsTheFirstOfferAndThenOnlyStrictlyLowerValues) {
  KeptBest kept;
  EXPECT_FALSE(kept.beats(1e30));
  const double a[2] = {1, 2}, b[2] = {3, 4}, c[2] = {5, 6};
  kept.offer(2, a, 5.0);
  kept.offer(2, b, 5.0);  // a tie keeps the earlier point
  kept.offer(2, c, 7.0);
  EXPECT_EQ(kept.point, (Buffer<double>{1, 2}));
  kept.offer(2, c, 4.0);
  EXPECT_EQ(kept.point, (Buffer<double>{5, 6}));
  EXPECT_EQ(kept.value, 4.0);
  EXPECT_TRUE(kept.beats(4.5));
  EXPECT_FALSE(kept.beats(4.0));
}

TEST(StallWatch, AStandingBestStallsAfterItsIterationsAndAGainOfNoteResetsIt) {
  StallWatch watch;
  watch.restart(0);
  EXPECT_FALSE(watch.stalled(1, 10.0));
  EXPECT_FALSE(watch.stalled(kStallIterations, 10.0));
  // A fall of a tenth of the negligible share does not count.
  EXPECT_TRUE(watch.stalled(kStallIterations + 1, 10.0 - 1e-9));
  // One that counts starts the count again.
  EXPECT_FALSE(watch.stalled(kStallIterations + 2, 9.0));
  EXPECT_FALSE(watch.stalled(2 * kStallIterations + 1, 9.0));
  EXPECT_TRUE(watch.stalled(2 * kStallIterations + 2, 9.0));
  watch.restart(40);
  EXPECT_FALSE(watch.stalled(41, 100.0));  // a new swarm starts higher
}

TEST(GainsOfNote, AFallOfMoreThanABillionthOfTheValueOrOfOneBelowOne) {
  struct Case {
    double standing, best;
    bool of_note;
  } cases[] = {
      {10.0, 10.0, false},
      {10.0, 10.0 - 5e-9, false},   // below 1e-9 of 10
      {10.0, 10.0 - 2e-8, true},
      {-10.0, -10.0 - 5e-9, false}, // of |f|
      {-10.0, -10.0 - 2e-8, true},
      {0.5, 0.5 - 0.5e-9, false},   // below 1, of 1
      {0.5, 0.5 - 2e-9, true},
      {0.0, -2e-9, true},
      {0.0, -0.5e-9, false},
      {kUnimproved, 1e20, true},    // a new swarm's first best
      {1.0, 2.0, false},
      {1e-9, 0.0, false},           // a fall of exactly the share is not of note
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gains_of_note(c.standing, c.best), c.of_note) << c.standing << " -> " << c.best;
  }
}

// The parabola through the centre and the values at +-h.
TEST(ModelOffset, ToTheParabolasLowestPointWithinReachElseOneStepDownhill) {
  const auto f = [](double x) { return (x - 3.0) * (x - 3.0); };
  struct Case {
    const char* what;
    double plus, centre, minus, h, expected;
  } cases[] = {
      {"an upward parabola: its lowest point", f(1), f(0), f(-1), 1.0, 3.0},
      {"beyond the reach: ten steps", f(0.1), f(0), f(-0.1), 0.1, 1.0},
      {"downwards, lower ahead: one step ahead", 1.0, 2.0, 1.5, 0.5, 0.5},
      {"downwards, lower behind: one step back", 1.5, 2.0, 1.0, 0.5, -0.5},
      {"a line down: one step ahead", 1.0, 2.0, 3.0, 0.5, 0.5},
      {"at the lowest point: none", 1.0, 0.0, 1.0, 0.5, 0.0},
      {"an infinite value: none", std::numeric_limits<double>::infinity(), 0.0, 1.0, 0.5, 0.0},
  };
  // The curvature plus - 2 centre + minus and the difference of the sides
  // round by their terms' sizes, a few roundings each, and the offset takes
  // their ratio: 8 roundings of the offset times the terms over the
  // curvature. A step of h, or none, is exact.
  for (const Case& c : cases) {
    const double curvature = c.plus - 2 * c.centre + c.minus;
    const double terms = std::fabs(c.plus) + 2 * std::fabs(c.centre) + std::fabs(c.minus);
    const bool parabola = std::isfinite(curvature) && curvature > 0.0;
    const double rounding =
        parabola ? testing_rounding::roundings(8, std::fabs(c.expected) * terms / curvature) : 0.0;
    EXPECT_NEAR(model_offset(c.plus, c.centre, c.minus, c.h), c.expected, rounding) << c.what;
  }
}

TEST(DescentDue, AfterTwoPollWinsAtAStepBelowTheLastDescents) {
  const double none = std::numeric_limits<double>::infinity();
  struct Case {
    int wins;
    double step, last;
    bool due;
  } cases[] = {
      {2, 1.0, none, true},  {1, 1.0, none, false}, {3, 1.0, none, true},
      {2, 0.5, 1.0, true},   {2, 1.0, 1.0, false},  {2, 2.0, 1.0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(descent_due(c.wins, c.step, c.last), c.due)
        << c.wins << " " << c.step << " " << c.last;
  }
}

// Only with the constraints kept, after a failed poll, for a leader that
// misses one, and at a step below the last descent's.
TEST(RestorationDue, AViolatedLeaderAfterAFailedPollAtAStepBelowTheLastDescent) {
  const double violated = ranked_value(0.0, 1e-8), feasible = 5.0;
  struct Case {
    bool kept, polled;
    double fbest, step, last;
    bool due;
  } cases[] = {
      {true, false, violated, 0.5, 1.0, true},     {false, false, violated, 0.5, 1.0, false},
      {true, true, violated, 0.5, 1.0, false},     {true, false, feasible, 0.5, 1.0, false},
      {true, false, violated, 1.0, 1.0, false},    {true, false, kNone, 0.5, 1.0, false},
      {true, false, violated, 0.5, kUnimproved, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(restoration_due(c.kept, c.polled, c.fbest, c.step, c.last), c.due)
        << c.kept << " " << c.polled << " " << c.fbest << " " << c.step << " " << c.last;
  }
}

// After a failed poll, for a leader strictly below where the step last
// ended in this swarm (infinite before the first), feasible or not.
TEST(ConstrainedStepDue, AfterAFailedPollBelowWhereItLastEnded) {
  const double none = std::numeric_limits<double>::infinity(), violated = ranked_value(0.0, 1e-8);
  struct Case {
    bool polled;
    double fbest, last_end;
    bool due;
  } cases[] = {
      {false, 5.0, none, true},       {true, 5.0, none, false},     {false, 4.0, 5.0, true},
      {false, 5.0, 5.0, false},       {false, 6.0, 5.0, false},     {false, violated, none, true},
      {false, kNone, kNone, false},   {false, kNone, none, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(constrained_step_due(c.polled, c.fbest, c.last_end), c.due)
        << c.polled << " " << c.fbest << " " << c.last_end;
  }
}

// Once the poll fails at the very leader where the step ended.
TEST(SwarmGivesWay, WhenThePollFailsWhereTheStepLeftTheLeader) {
  const double none = std::numeric_limits<double>::infinity();
  struct Case {
    bool polled;
    double fbest, last_end;
    bool gives_way;
  } cases[] = {
      {false, 5.0, 5.0, true},  {true, 5.0, 5.0, false}, {false, 4.0, 5.0, false},
      {false, 5.0, none, false}, {false, kNone, kNone, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(swarm_gives_way(c.polled, c.fbest, c.last_end), c.gives_way)
        << c.polled << " " << c.fbest << " " << c.last_end;
  }
}

TEST(StrandedParticle, OthersRetireAndTheLeaderRestsAtItsBest) {
  Swarm swarm;
  swarm.allocate(2, 3);
  swarm.x = {0, 0, 1, 1, 2, 2};
  swarm.y = {9, 9, 8, 8, 7, 7};
  swarm.v = {1, 1, 1, 1, 1, 1};
  swarm.active = {1, 1, 1};
  EXPECT_FALSE(settle_stranded_particle(2, 1, 0, swarm));
  EXPECT_EQ(swarm.active, (Buffer<int>{1, 0, 1}));
  EXPECT_EQ(swarm.x, (Buffer<double>{0, 0, 1, 1, 2, 2}));
  EXPECT_TRUE(settle_stranded_particle(2, 2, 2, swarm));
  EXPECT_EQ(swarm.active, (Buffer<int>{1, 0, 1}));
  EXPECT_EQ(swarm.x, (Buffer<double>{0, 0, 1, 1, 7, 7}));
  EXPECT_EQ(swarm.v, (Buffer<double>{1, 1, 1, 1, 0, 0}));
}

// The objective of the pattern-move tests: x0 + x1, counting its points.
struct Calls {
  std::vector<std::vector<double>> points;
};
int plane(void* context, int n, int k, const double* x, double* f) {
  for (int p = 0; p < k; ++p) {
    static_cast<Calls*>(context)->points.emplace_back(x + p * n, x + (p + 1) * n);
    f[p] = -(x[p * n] + x[p * n + 1]);
  }
  return k;
}

// The pattern move on its own: the objective `plane` behind an evaluator.
struct Valley {
  Calls calls;
  SolverOptions settings;
  RunStats stats;
  Evaluator evaluator{Objective{plane, &calls}, settings, stats};
  ValleyStep step;
};

TEST(ValleyStep, DoublesAlongTheDisplacementUntilTheRegionEnds) {
  const double lb[2] = {0, 0}, ub[2] = {10, 10};
  const Constraints box{2, lb, ub};
  Valley v;
  const double before[2] = {1, 1};
  double best[2] = {1.5, 1};  // the poll moved by (0.5, 0)
  double fbest = -2.5;
  v.step.before_poll(2, before, 0.0, 0.5);
  EXPECT_TRUE(v.step.after_successful_poll(box, v.evaluator, best, fbest));
  // 2, 3 and 5 inside the box; 9 too; 17 is outside and never evaluated.
  const std::vector<std::vector<double>> tried = {{2, 1}, {3, 1}, {5, 1}, {9, 1}};
  EXPECT_EQ(v.calls.points, tried);
  EXPECT_EQ(v.stats.evals, 4);
  EXPECT_EQ(best[0], 9);
  EXPECT_EQ(fbest, -10);
}

TEST(ValleyStep, StopsAfterItsMostMovesInARow) {
  const double lb[2] = {0, 0}, ub[2] = {1e300, 1e300};
  const Constraints box{2, lb, ub};
  Valley v;
  const double before[2] = {1, 1};
  double best[2] = {2, 1};  // moved by (1, 0): every pattern point is lower
  double fbest = -3;
  v.step.before_poll(2, before, 0.0, 1.0);
  EXPECT_TRUE(v.step.after_successful_poll(box, v.evaluator, best, fbest));
  EXPECT_EQ(v.stats.evals, 30);
  EXPECT_EQ(v.calls.points.size(), 30u);
  EXPECT_EQ(best[0], 2.0 + (1 << 30) - 1);  // 2 + 1 + 2 + ... + 2^29
}

TEST(ValleyStep, AWorsePointIsEvaluatedOnceAndLeavesTheBestAlone) {
  const double lb[2] = {-10, -10}, ub[2] = {10, 10};
  const Constraints box{2, lb, ub};
  Valley v;
  const double before[2] = {1, 1};
  double best[2] = {0.5, 1};  // moved by (-0.5, 0), uphill: the pattern point (0, 1) is worse
  double fbest = -1.5;
  v.step.before_poll(2, before, 0.0, 0.5);
  EXPECT_FALSE(v.step.after_successful_poll(box, v.evaluator, best, fbest));
  EXPECT_EQ(v.calls.points.size(), 1u);
  EXPECT_EQ(v.calls.points[0], (std::vector<double>{0, 1}));
  EXPECT_EQ(best[0], 0.5);
  EXPECT_EQ(fbest, -1.5);
}

// A row x0 + x1 <= 3 cuts the box: the pattern point beyond it is never
// evaluated, however good it would be.
TEST(ValleyStep, NeverEvaluatesAPointOutsideTheRows) {
  const double lb[2] = {0, 0}, ub[2] = {10, 10}, A[2] = {1, 1}, b[1] = {3};
  const Constraints cut{2, lb, ub, 1, A, b};
  Valley v;
  const double before[2] = {1, 1};
  double best[2] = {1, 1.8};  // (1, 2.6) lies beyond the row
  double fbest = -2.8;
  v.step.before_poll(2, before, 0.0, 0.5);
  EXPECT_FALSE(v.step.after_successful_poll(cut, v.evaluator, best, fbest));
  EXPECT_TRUE(v.calls.points.empty());
  EXPECT_EQ(v.stats.evals, 0);
}

// Told the rows where the poll started, the pattern points near there pass
// their rows untested and the far ones are tested: the same points either
// way, up to the one beyond x0 + x1 <= 10.4.
TEST(ValleyStep, TheRowsAtThePollsStartChangeNoVerdict) {
  const double lb[2] = {0, 0}, ub[2] = {100, 100}, A[2] = {1, 1}, b[1] = {10.4};
  const Constraints cut{2, lb, ub, 1, A, b};
  const std::vector<std::vector<double>> tried = {{2, 1}, {3, 1}, {5, 1}, {9, 1}};
  for (const bool told : {false, true}) {
    SCOPED_TRACE(told ? "rows told" : "rows formed");
    Valley v;
    const double before[2] = {1, 1};
    double best[2] = {1.5, 1};
    double fbest = -2.5;
    v.step.before_poll(2, before, 0.0, 0.5);
    double slack = 0.0;
    cut.slacks(before, &slack);
    if (told) v.step.rows_before_poll(row_extent(cut), slack);
    EXPECT_TRUE(v.step.after_successful_poll(cut, v.evaluator, best, fbest));
    EXPECT_EQ(v.calls.points, tried);
  }
}

// The poll's own values around (0, 0) with step 1 on the separable quadratic
// (x0 - 3)^2 + 2 (x1 + 1)^2, whose model is exact: one step reaches (3, -1).
int bowl(void* context, int n, int k, const double* x, double* f) {
  for (int p = 0; p < k; ++p) {
    static_cast<Calls*>(context)->points.emplace_back(x + p * n, x + (p + 1) * n);
    const double a = x[p * n] - 3, b = x[p * n + 1] + 1;
    f[p] = a * a + 2 * b * b;
  }
  return k;
}

struct PolledBowl {
  Calls calls;
  SolverOptions settings;
  RunStats stats;
  Evaluator evaluator{Objective{bowl, &calls}, settings, stats};
  ValleyStep step;
  PollState poll;
  double best[2] = {0, 0};
  double fbest = 11;

  // The four coordinate trial points, evaluated as a poll leaves them.
  PolledBowl() {
    poll.basis = coordinate_basis(2, 0);
    for (const PollDirection& d : poll.basis) {
      poll.owners.push_back(&d);
      double value = 0;
      Buffer<double> point;
      components(2, d, point);
      Calls ignored;
      bowl(&ignored, 2, 1, point.data(), &value);
      poll.values.push_back(value);
    }
    poll.evaluated = 4;
    step.before_poll(2, best, fbest, 1.0);
  }
};

TEST(ModelStep, TakesTheSeparableQuadraticsMinimiserFromThePollsValues) {
  const double lb[2] = {-10, -10}, ub[2] = {10, 10};
  PolledBowl b;
  EXPECT_TRUE(b.step.model_step(Constraints{2, lb, ub}, b.evaluator, b.poll, b.best, b.fbest));
  EXPECT_EQ(b.calls.points, (std::vector<std::vector<double>>{{3, -1}}));
  EXPECT_EQ(b.best[0], 3);
  EXPECT_EQ(b.best[1], -1);
  EXPECT_EQ(b.fbest, 0);
}

TEST(ModelStep, NeverEvaluatesOutsideTheRowsAndNeedsCoordinateDirections) {
  const double lb[2] = {-10, -10}, ub[2] = {10, 10}, A[2] = {1, 0}, b1[1] = {2};
  PolledBowl cut;  // x0 <= 2 excludes (3, -1)
  EXPECT_FALSE(
      cut.step.model_step(Constraints{2, lb, ub, 1, A, b1}, cut.evaluator, cut.poll, cut.best,
                          cut.fbest));
  EXPECT_TRUE(cut.calls.points.empty());
  EXPECT_EQ(cut.fbest, 11);

  PolledBowl cone;  // a direction off the axes: no model
  PollDirection diagonal;
  diagonal.dir = {1, 1};
  cone.poll.owners[0] = &diagonal;
  EXPECT_FALSE(cone.step.model_step(Constraints{2, lb, ub}, cone.evaluator, cone.poll, cone.best,
                                    cone.fbest));
  EXPECT_TRUE(cone.calls.points.empty());
}

// The descent's start metric reads the same values by axis: kNone where the
// poll has none, and a direction off the axes stands for none.
TEST(ValleyStep, HandsThePollsValuesByAxisAboutThePointBeforeIt) {
  PolledBowl b;
  const AxisValues axes = b.step.poll_axes(2, b.poll);
  EXPECT_EQ(axes.centre[0], 0);
  EXPECT_EQ(axes.centre[1], 0);
  EXPECT_EQ(axes.value, 11);
  EXPECT_EQ(axes.step, 1);
  // (x0 - 3)^2 + 2 (x1 + 1)^2 at (1, 0), (0, 1), (-1, 0), (0, -1).
  EXPECT_EQ(std::vector<double>(axes.plus, axes.plus + 2), (std::vector<double>{6, 17}));
  EXPECT_EQ(std::vector<double>(axes.minus, axes.minus + 2), (std::vector<double>{18, 9}));

  PollDirection diagonal;
  diagonal.dir = {1, 1};
  b.poll.owners[0] = &diagonal;
  b.poll.evaluated = 3;  // and -e1's point not evaluated
  const AxisValues fewer = b.step.poll_axes(2, b.poll);
  EXPECT_EQ(std::vector<double>(fewer.plus, fewer.plus + 2), (std::vector<double>{kNone, 17}));
  EXPECT_EQ(std::vector<double>(fewer.minus, fewer.minus + 2), (std::vector<double>{18, kNone}));
}

// --- whole runs -------------------------------------------------------------------

std::time_t fixed_clock() { return 1234; }

// What the objective saw: the lowest value and its point, and the count.
struct Seen {
  double (*f)(const double*, int) = testing::sphere;
  long points = 0;
  double lowest = 1e300;
  std::vector<double> argmin;
};
int seen_objective(void* context, int n, int k, const double* x, double* f) {
  Seen& seen = *static_cast<Seen*>(context);
  for (int p = 0; p < k; ++p) {
    f[p] = seen.f(x + p * n, n);
    ++seen.points;
    if (f[p] < seen.lowest) {
      seen.lowest = f[p];
      seen.argmin.assign(x + p * n, x + (p + 1) * n);
    }
  }
  return k;
}

struct Restarted {
  Summary run;
  std::string out;
  std::vector<int> numbers, sizes, evals;
  std::vector<double> bests;
};

Restarted solve(const SolverOptions& settings, int n, double lo, double hi, Seen& seen) {
  const std::vector<double> lb(n, lo), ub(n, hi);
  Transcript said;
  Restarted r;
  r.run = optimize(settings, Constraints{n, lb.data(), ub.data()}, Objective{seen_objective, &seen},
                   nullptr, said.hooks());
  r.out = said.text;
  static const std::regex line(
      "Restart ([0-9]+): a new swarm of ([0-9]+) particles after ([0-9]+) function "
      "evaluations, best value so far ([-+.e0-9]+)\n");
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), line), end; it != end; ++it) {
    r.numbers.push_back(std::stoi((*it)[1]));
    r.sizes.push_back(std::stoi((*it)[2]));
    r.evals.push_back(std::stoi((*it)[3]));
    r.bests.push_back(std::stod((*it)[4]));
  }
  return r;
}

SolverOptions restarting(int restarts, int maxf) {
  SolverOptions o;
  o.iprint = 0;
  o.calendar = fixed_clock;
  o.restarts = restarts;
  o.maxf = maxf;
  o.maxit = 1 << 30;
  o.size = 10;
  return o;
}

TEST(Restarts, NewSwarmsUseTheWholeBudgetWithTheirSizesAndTraceLines) {
  Seen seen;
  seen.f = testing::rastrigin;
  const SolverOptions o = restarting(1000, 20000);
  const Restarted r = solve(o, 3, -4, 6, seen);
  ASSERT_GE(r.numbers.size(), 3u) << r.out;
  // The large swarms follow restart_size in order; the small ones lie
  // between one particle and the last large size.
  const int largest = o.size << doublings_allowed(o.size, o.maxf);
  int large = 0, last_large = o.size;
  for (std::size_t k = 0; k < r.numbers.size(); ++k) {
    EXPECT_EQ(r.numbers[k], static_cast<int>(k) + 1);
    if (r.sizes[k] == restart_size(o.size, large + 1, o.maxf) && r.sizes[k] > last_large) {
      last_large = r.sizes[k];
      ++large;
    } else {
      EXPECT_GE(r.sizes[k], 1);
      EXPECT_LE(r.sizes[k], std::max(o.size, last_large));
    }
    EXPECT_LT(r.evals[k], o.maxf);
    if (k > 0) {
      EXPECT_GT(r.evals[k], r.evals[k - 1]);
      EXPECT_LE(r.bests[k], r.bests[k - 1]);
    }
  }
  // maxf holds for the whole solve: it ends by the budget, past it by at
  // most the last iteration (the largest swarm, its poll and pattern moves).
  EXPECT_EQ(r.run.stop, StopReason::evaluations);
  EXPECT_GT(large, 1);
  EXPECT_GE(r.run.stats.evals, o.maxf);
  EXPECT_LE(r.run.stats.evals, o.maxf + largest + 2 * 3 + 1 + kMostPatternMoves);
  EXPECT_EQ(r.run.stats.evals, seen.points);
  EXPECT_TRUE(r.out.find("\nStopping due to maximum number of function evaluations reached\n") !=
              std::string::npos);
  EXPECT_EQ(r.out.find("Stopping due to velocity"), std::string::npos);
}

TEST(Restarts, TheIterationLimitHoldsForTheWholeSolve) {
  Seen seen;
  SolverOptions o = restarting(1000, 1 << 30);
  o.maxit = 400;
  const Restarted r = solve(o, 2, -1, 3, seen);
  EXPECT_FALSE(r.numbers.empty());
  EXPECT_EQ(r.run.iterations, 400);
  EXPECT_EQ(r.run.stop, StopReason::iterations);
}

TEST(Restarts, EndByConvergenceOnceTheyAreUsedUp) {
  Seen seen;
  const Restarted r = solve(restarting(2, 1 << 30), 2, -1, 3, seen);
  EXPECT_EQ(r.numbers, (std::vector<int>{1, 2}));
  EXPECT_TRUE(r.run.stop == StopReason::velocity || r.run.stop == StopReason::single_particle);
  EXPECT_TRUE(r.out.find("\n\nStopping due to ") != std::string::npos);
}

// Every value rises with the number of evaluations before it, so no later
// swarm can beat the first one's best: the point handed back must be the
// kept one, the lowest the objective ever returned.
double worsening(const double* x, int n);
long worsening_calls = 0;
double worsening(const double* x, int n) {
  return testing::sphere(x, n) + 1e-3 * static_cast<double>(++worsening_calls);
}

TEST(Restarts, TheBestOfAllSwarmsIsHandedBackAndReported) {
  for (const bool worse_later : {true, false}) {
    Seen seen;
    worsening_calls = 0;
    if (worse_later) seen.f = worsening;
    const Restarted r = solve(restarting(20, 5000), 2, -1, 3, seen);
    ASSERT_FALSE(r.numbers.empty());
    EXPECT_EQ(r.run.best_value, seen.lowest) << worse_later;
    EXPECT_EQ(std::vector<double>(r.run.best_point.begin(), r.run.best_point.end()), seen.argmin);
    char line[64];
    std::snprintf(line, sizeof line, " & %.4f\n", seen.lowest);
    EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
  }
}

double flat(const double*, int) { return 1.0; }

TEST(Restarts, ASwarmWhoseBestStandsStillGivesWay) {
  Seen seen;
  seen.f = flat;
  SolverOptions o = restarting(3, 1 << 30);
  o.maxit = 100;
  o.tol = 1e-300;  // neither the velocity nor the poll step converges within 100 iterations
  const Restarted r = solve(o, 2, -1, 3, seen);
  EXPECT_EQ(r.numbers, (std::vector<int>{1, 2, 3})) << r.out;
  EXPECT_EQ(r.run.stop, StopReason::iterations);
  o.restarts = 0;
  EXPECT_TRUE(solve(o, 2, -1, 3, seen).numbers.empty());
}

// The swarm and the poll alone crawl down Rosenbrock's valley in ten
// variables; the leader's descent reaches the bottom within the default budget.
TEST(Restarts, TheLeadersDescentFollowsACurvedValleyToItsMinimum) {
  for (const int seed : {1, 2, 3}) {
    SCOPED_TRACE(seed);
    Seen seen;
    seen.f = testing::rosenbrock;
    SolverOptions o = restarting(1000, 2000);
    o.size = 42;
    o.seed = seed;
    // Reach, not rounding: the bottom of the valley (0) against a swarm that
    // is still four digits short of it.
    EXPECT_LT(solve(o, 10, -5, 10, seen).run.best_value, 1e-6);
    o.restarts = 0;
    EXPECT_GT(solve(o, 10, -5, 10, seen).run.best_value, 1e-2);
  }
}

TEST(Restarts, NoneByDefault) {
  Seen seen;
  SolverOptions o = restarting(0, 1 << 30);
  const Restarted r = solve(o, 2, -1, 3, seen);
  EXPECT_TRUE(r.numbers.empty());
  EXPECT_EQ(r.out.find("Restart"), std::string::npos);
  EXPECT_TRUE(r.run.stop == StopReason::velocity || r.run.stop == StopReason::single_particle);
}

}  // namespace
}  // namespace ostrel
