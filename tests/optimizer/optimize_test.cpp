/*
 * Runs the whole optimizer on small problems and checks how each run ends, what it reports and
 * which point it hands back. Most tests go through a fixture whose solve() wires together the
 * settings, a box, a logging objective and a text sink, then returns an Outcome holding the
 * summary and the captured text. The calendar clock is a function over a global variable, so a run
 * can be repeated exactly or varied by changing one number. Objectives and progress callbacks
 * record what they see in context structs or in file-level variables, and these have to be reset
 * before each run. Later tests call optimize() directly, for points that cannot be evaluated, for
 * time limits and for success rates over ten clock values.
 */
#include "optimizer/optimize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "tests/support/rounding.h"
#include "tests/support/test_problems.h"
#include "tests/support/transcript.h"

namespace ostrel {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Shared by every run that uses fixed_clock. The fixture's SetUp puts it back to 1000, so a test
// that wants another time must set it after SetUp.
std::time_t fixed_time = 1000;
std::time_t fixed_clock() { return fixed_time; }

// What the objective saw, for tests that count or inspect its calls; the
// objective's context.
struct ObjectiveLog {
  // A test that needs another function replaces this after SetUp, since SetUp assigns a fresh log.
  double (*f)(const double*, int) = testing::sphere;
  // Calls and points differ when the objective is handed several points at once; with one point
  // per call they are equal.
  int calls = 0;
  int points = 0;
  // Null unless the run goes through solve(), which sets both pointers together; while null, the
  // bounds check is skipped.
  const std::vector<double>* lb = nullptr;
  const std::vector<double>* ub = nullptr;
  bool outside_bounds = false;
};

// Evaluates k points stored one after another, n coordinates each, so point p starts at x + p * n.
// A point exactly on a bound counts as inside, because both comparisons are strict.
int logged_objective(void* context, int n, int k, const double* x, double* f) {
  ObjectiveLog& seen = *static_cast<ObjectiveLog*>(context);
  ++seen.calls;
  seen.points += k;
  for (int p = 0; p < k; ++p) {
    const double* point = x + p * n;
    for (int j = 0; seen.lb && j < n; ++j) {
      if (point[j] < (*seen.lb)[j] || point[j] > (*seen.ub)[j]) seen.outside_bounds = true;
    }
    f[p] = seen.f(point, n);
  }
  // The return value is the number of points evaluated, so k means none failed; hidden_domain
  // returns less than k to signal a failure.
  return k;
}

// The first three result fields are copied out of run so that tests read briefly; out is the text
// the run sent to its sink.
struct Outcome {
  ExitCode code;
  std::vector<double> x;
  double f;
  std::string out;
  Summary run;
};

// Holds everything one run needs. The settings, the log and the callbacks are members so that a
// test changes just the ones it is about and leaves the rest to SetUp.
class OptimizeTest : public ::testing::Test {
 protected:
  // Besides running before each test, this is called by hand between runs within a test, so it has
  // to restore everything a previous run may have changed: the log's counters, the clock, the
  // callbacks and the stop flag. Settings made before such a call are lost. With iprint at 0 a run
  // still writes its start lines and final report, which many tests search.
  void SetUp() override {
    settings = SolverOptions{};
    settings.iprint = 0;
    settings.calendar = fixed_clock;
    fixed_time = 1000;
    seen = ObjectiveLog{};
    objective_fn = logged_objective;
    progress = nullptr;
    stop.clear();
  }

  // Runs the optimizer on a box whose dimension is the length of lb. The bounds are moved into
  // members, and both the problem and the log point at those members, so they stay valid while the
  // objective is being called. A null guess means none is given.
  Outcome solve(std::vector<double> lb, std::vector<double> ub, const double* guess = nullptr) {
    seen.lb = &lb_;
    seen.ub = &ub_;
    lb_ = std::move(lb);
    ub_ = std::move(ub);
    const Constraints problem{static_cast<int>(lb_.size()), lb_.data(), ub_.data()};
    Transcript said;
    // The hooks carry both the text sink and the stop flag, so that a test or its objective can
    // end the run through `stop`.
    RunHooks hooks = said.hooks(&stop);
    hooks.progress = progress;
    Outcome r{};
    r.run = optimize(settings, problem, Objective{objective_fn, &seen}, guess, hooks);
    r.out = said.text;
    r.code = r.run.exit_code;
    r.x = r.run.best_point;
    r.f = r.run.best_value;
    return r;
  }
  Outcome solve_box(int n, double lo, double hi, const double* guess = nullptr) {
    return solve(std::vector<double>(n, lo), std::vector<double>(n, hi), guess);
  }

  SolverOptions settings;
  ObjectiveLog seen;
  ObjectiveFn objective_fn = logged_objective;
  ProgressFn progress = nullptr;
  StopFlag stop;
  std::vector<double> lb_, ub_;
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The guess has 5.0 outside the box [-1, 1], yet no value is asked for: with no iterations allowed
// the run prints its starting numbers, 1e20 for maxnormv and 1e21 for the objective.
TEST_F(OptimizeTest, NoIterationWithMaxitZero) {
  settings.maxit = 0;
  const double guess[2] = {5.0, -0.25};
  const Outcome r = solve_box(2, -1, 1, guess);
  EXPECT_EQ(r.code, ExitCode::no_value);
  EXPECT_EQ(seen.calls, 0);
  EXPECT_TRUE(contains(r.out, "maxnormv=100000000000000000000.00000000000000000000\n"));
  EXPECT_TRUE(contains(r.out, "\n0 iterations\n0 function evaluations\n0 poll steps performed\n"
                              "0 poll steps performed with success\n"
                              "0 & 0 & 0 & 0 & 1000000000000000000000.0000\n"));
  EXPECT_TRUE(contains(r.out, "Stopping due to maximum number of iterations reached"));
  // Nothing was evaluated: there is no point to hand back.
  EXPECT_TRUE(r.x.empty());
  // An empty point goes with the value kUnimproved, so a caller can tell this from a real result.
  EXPECT_EQ(r.f, kUnimproved);
}

// Start lines come before any iteration; the single iteration allowed here just keeps the run
// short.
TEST_F(OptimizeTest, StartLinesReportTheStepAndTheScale) {
  settings.maxit = 1;
  const double guess[2] = {0.5, 0.5};
  const Outcome r = solve_box(2, 0, 10, guess);
  EXPECT_EQ(r.out.rfind("\nInitial time: ", 0), 0u);
  EXPECT_TRUE(contains(r.out, "\nDelta for pattern search: 2.000000\nPopulation scale: 10.000000\n"
                              "Initial guess provided, including in initial population\n\n"));
  EXPECT_TRUE(contains(r.out, "\nFinal time: "));
  EXPECT_EQ(r.run.initial_step, 2.0);  // the range 10 over 5
}

// Covers how the first poll step follows from the smallest range of the box, and when a floor
// takes over. For [0, 10] it is 10 / 5 = 2. For [0, 0.001] the range is below 2 sqrt(1e-5), about
// 0.0063, so the step is 2 times the fourth root of 1e-5, about 0.112.
TEST_F(OptimizeTest, InitialPollStep) {
  struct Case {
    double lo, hi, delta_setting, expected;
  };
  // A delta setting of 1e20 leaves the choice to the optimizer, and 0.3 overrides it. Bounds of
  // 1e20 in size give no usable range, so the third case falls back to the same value as the tiny
  // range.
  const Case cases[] = {
      {0, 10, 1e20, 2.0},                                // smallest range / 5
      {0, 0.001, 1e20, 2 * std::sqrt(std::sqrt(1e-5))},  // range below 2 sqrt(tol)
      {-1e20, 1e20, 1e20, 2 * std::sqrt(std::sqrt(1e-5))},
      {0, 10, 0.3, 0.3},                                 // a set step is kept
  };
  for (const Case& c : cases) {
    SetUp();
    settings.maxit = 0;
    settings.delta = c.delta_setting;
    const double guess[1] = {0.0};
    const Outcome r = solve({c.lo}, {c.hi}, guess);
    // A division, or two square roots and a product: 4 roundings at most.
    EXPECT_NEAR(r.run.initial_step, c.expected, testing_rounding::roundings(4, c.expected))
        << c.lo << " " << c.hi;
    // The value as the start lines print it, to half a unit of its last digit.
    EXPECT_NEAR(2 * std::sqrt(std::sqrt(1e-5)), 0.11247, 5e-6);
    // Two cases have this range, one with the step set to 0.3: the scale printed follows the box
    // and not the step.
    if (c.hi == 10) {
      EXPECT_TRUE(contains(r.out, "Population scale: 10.000000\n"));
    }
  }
}

// File-level because the callback is a plain function that ignores its context; it has to be
// cleared before each run.
std::vector<int> output_iterations;
// A positive return lets the run go on; stop_at_three shows the negative one that ends it.
double record_iterations_output(void*, const ProgressReport& at) {
  output_iterations.push_back(at.iteration);
  return 1.0;
}

// The callback fires at iteration 0, at multiples of iprint and once more at the end. With iprint
// 10 and 25 iterations that gives 0, 10, 20 and the closing 25. An iprint of 0 gives no calls at
// all.
TEST_F(OptimizeTest, OutputEveryIprintIterationsAndOnceAtTheEnd) {
  struct Case {
    int iprint, maxit;
    std::vector<int> calls;
  };
  const Case cases[] = {
      {10, 25, {0, 10, 20, 25}},
      // A run that ends by its iteration limit on a multiple of iprint
      // reported that iteration already at the head of the pass before.
      {10, 20, {0, 10}},
      {7, 7, {0}},
      {0, 25, {}},
  };
  for (const Case& c : cases) {
    SetUp();
    settings.tol = 0;  // no convergence stop
    // About 1.07e9 evaluations, far more than 25 iterations use, so maxit alone decides when the
    // run stops.
    settings.maxf = 1 << 30;
    settings.iprint = c.iprint;
    settings.maxit = c.maxit;
    progress = record_iterations_output;
    output_iterations.clear();
    const Outcome r = solve_box(2, -1, 1);
    EXPECT_EQ(output_iterations, c.calls) << "iprint=" << c.iprint << " maxit=" << c.maxit;
    EXPECT_TRUE(contains(r.out, "Stopping due to maximum number of iterations reached"));
  }
}

// No callback is set, so the built-in table is printed. Iteration 0 shows 1e21 because nothing has
// been evaluated yet, and 12, though no multiple of 5, appears as the closing row.
TEST_F(OptimizeTest, DefaultProgressTableAppearsEveryIprintIterations) {
  settings.iprint = 5;
  settings.maxit = 12;
  settings.tol = 0;
  const Outcome r = solve_box(2, -1, 1);
  EXPECT_TRUE(contains(r.out, "\n  Iter     Leader     Objective  \n"));
  for (const char* line : {"\n       0      0   1.000000e+21\n", "\n       5 ", "\n      10 ",
                           "\n      12 "}) {
    EXPECT_TRUE(contains(r.out, line)) << line;
  }
}

double stop_at_three(void*, const ProgressReport& at) { return at.iteration >= 3 ? -1.0 : 1.0; }

// A stop asked for by the callback is a normal exit, not an error. Being called at every
// iteration, it returns -1 first at iteration 3, which is the count the report then gives.
TEST_F(OptimizeTest, OutputCallbackCanStopTheRun) {
  settings.iprint = 1;
  progress = stop_at_three;
  const Outcome r = solve_box(2, -1, 1);
  EXPECT_EQ(r.code, ExitCode::normal);
  EXPECT_TRUE(contains(r.out, "User requested to stop\n"));
  EXPECT_EQ(r.run.stop, StopReason::output_fn);
  EXPECT_TRUE(contains(r.out, "\n3 iterations\n"));
}

// Asks the run to stop while the objective handles its third call.
StopFlag* stop_of_run = nullptr;
// Logging comes first so that the counter already includes this call when it is compared with 3.
// The equality makes the request once, and the values of this call are still returned in full.
int interrupt_on_third_call(void* context, int n, int k, const double* x, double* f) {
  logged_objective(context, n, k, x, f);
  if (static_cast<const ObjectiveLog*>(context)->calls == 3) stop_of_run->request();
  return k;
}

// With tol at 0 the run cannot converge before the third call, so the interrupt is what ends it.
TEST_F(OptimizeTest, AnInterruptEndsTheRunAtTheNextHeadWithAReport) {
  objective_fn = interrupt_on_third_call;
  stop_of_run = &stop;
  settings.tol = 0;
  const Outcome r = solve_box(2, -1, 1);
  EXPECT_EQ(r.code, ExitCode::normal);
  EXPECT_EQ(r.run.stop, StopReason::interrupted);
  EXPECT_TRUE(contains(r.out, "\n\nStopping due to interrupt\n\n"));
  EXPECT_TRUE(contains(r.out, "function evaluations\n"));
  EXPECT_LE(seen.calls, 4);  // the pass in progress finishes, no further pass starts
  EXPECT_EQ(r.x.size(), 2u);
  // On this box the sphere is at most 2, so any value below 1e20 shows that evaluated points were
  // kept despite the interrupt.
  EXPECT_LT(r.f, 1e20);
}

// The request is made after SetUp has cleared the flag and before the run begins. The flag is
// looked at before any evaluation, hence the zero calls.
TEST_F(OptimizeTest, AStopRequestedBeforeTheRunEndsItBeforeItsFirstPass) {
  stop.request();
  const Outcome r = solve_box(2, -1, 1);
  EXPECT_EQ(r.run.stop, StopReason::interrupted);
  EXPECT_EQ(seen.calls, 0);
  EXPECT_TRUE(contains(r.out, "\n\nStopping due to interrupt\n\n"));
}

// Calls optimize() without hooks, unlike solve(), which always attaches a sink. Even with iprint
// at 1 the text must not fall back to standard output.
TEST_F(OptimizeTest, WithoutASinkTheRunSaysNothingToStandardOutput) {
  settings.iprint = 1;
  CaptureStdout();
  const double lb[2] = {-1, -1}, ub[2] = {1, 1};
  const Summary run = optimize(settings, {2, lb, ub}, {logged_objective, &seen}, nullptr);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(run.exit_code, ExitCode::normal);
}

// The features that `restarts` switches on, each by its own setting.
int SolverOptions::*const kRestartFeatures[] = {&SolverOptions::stall, &SolverOptions::model_step,
                                                &SolverOptions::valley, &SolverOptions::descent,
                                                &SolverOptions::stranded};

// Switches features through pointers to members, so one loop can set the whole list or a single
// entry of it.
class RestartFeatures : public OptimizeTest {
 protected:
  // Sets every feature to feature_value, or just the one given as `only`, leaving the others at
  // their defaults. SetUp comes first so that two runs within one test start from the same clock
  // and settings and differ in nothing else.
  Outcome run_with(int restarts, int feature_value, int SolverOptions::*only = nullptr) {
    SetUp();
    seen.f = testing::rosenbrock;
    settings.restarts = restarts;
    settings.maxit = 3000;
    settings.maxf = 3000;
    for (int SolverOptions::*feature : kRestartFeatures) {
      if (only == nullptr || feature == only) settings.*feature = feature_value;
    }
    return solve_box(3, -2, 2);
  }
};

// A feature set to -1 follows `restarts`. With restarts at 0 that must equal naming each as 0, and
// with restarts at 2 naming each as 1. Point, evaluation count and text all have to agree, so a
// feature that reads its setting differently shows up here.
TEST_F(RestartFeatures, NamingThemAsRestartsWouldKeepsTheRun) {
  for (const int restarts : {0, 2}) {
    SCOPED_TRACE(restarts);
    const Outcome following = run_with(restarts, -1);
    const Outcome named = run_with(restarts, restarts > 0 ? 1 : 0);
    EXPECT_EQ(named.x, following.x);
    EXPECT_EQ(named.run.stats.evals, following.run.stats.evals);
    EXPECT_EQ(named.out, following.out);
  }
}

// Restarts stay at 0 and one feature is turned on at a time. Since the clock is the same in both
// runs, a difference in the text can come only from that feature.
TEST_F(RestartFeatures, EachPollFeatureActsWithoutRestarts) {
  const Outcome plain = run_with(0, -1);
  for (int SolverOptions::*feature :
       {&SolverOptions::model_step, &SolverOptions::valley, &SolverOptions::descent}) {
    const Outcome with = run_with(0, 1, feature);
    EXPECT_NE(with.out, plain.out);
  }
}

// A negative iprint drops even the start lines and the closing report, which an iprint of 0 keeps.
TEST_F(OptimizeTest, SilentWithNegativeIprint) {
  settings.iprint = -1;
  const Outcome r = solve_box(2, -1, 1);
  EXPECT_EQ(r.code, ExitCode::normal);
  EXPECT_EQ(r.out, "");
  EXPECT_LT(r.f, 1e-6);  // the search's reach on the sphere, whose minimum is 0: not rounding
}

// Each case leaves one rule to end the run and checks both the reason in the summary and the text.
// The `unsaid` strings guard against a message from a rule that did not apply.
TEST_F(OptimizeTest, StoppingRules) {
  struct Case {
    const char* name;
    int size, maxit, maxf;
    double vbound_factor;
    StopReason reason;
    std::vector<std::string> said, unsaid;
  };
  // When both limits are hit at once, both messages appear but the summary names the iterations.
  // In the second case the limit of 50 is passed during the second pass with 42 particles; limits
  // are tested at the head of a pass, so that pass is completed and two iterations are reported.
  const Case cases[] = {
      {"iterations and evaluations both", 42, 1, 1, 0.5, StopReason::iterations,
       {"Stopping due to maximum number of iterations reached",
        "Stopping due to maximum number of function evaluations reached"},
       {"tolerance"}},
      {"evaluations at the head", 42, 100, 50, 0.5, StopReason::evaluations,
       {"Stopping due to maximum number of function evaluations reached", "\n2 iterations\n"},
       {"iterations reached"}},
      {"single particle", 1, 100000, 1 << 30, 0.5, StopReason::single_particle,
       {"\n\nStopping due to single particle and tolerance\n\n"}, {"reached"}},
      // Particles that cannot move leave the poll step to converge alone.
      {"velocity", 42, 100000, 1 << 30, 0.0, StopReason::velocity,
       {"\n\nStopping due to velocity and tolerance\n\n"},
       {"reached"}},
  };
  for (const Case& c : cases) {
    SetUp();
    settings.size = c.size;
    settings.maxit = c.maxit;
    settings.maxf = c.maxf;
    settings.vbound_factor = c.vbound_factor;
    const Outcome r = solve_box(2, -1, 1);
    EXPECT_EQ(r.code, ExitCode::normal) << c.name;
    EXPECT_EQ(r.run.stop, c.reason) << c.name;
    for (const auto& s : c.said) EXPECT_TRUE(contains(r.out, s)) << c.name << ": " << s;
    for (const auto& s : c.unsaid) EXPECT_FALSE(contains(r.out, s)) << c.name << ": " << s;
  }
}

// Compares the reported count with the points the log received, not with its calls, so it must
// hold whether points arrive in batches or singly. The same runs check that no point, whether from
// the swarm or a poll, left the box.
TEST_F(OptimizeTest, EvalsCountsEveryPointTheObjectiveReceived) {
  for (int vectorized : {1, 0}) {
    SetUp();
    settings.vectorized = vectorized;
    const Outcome r = solve_box(3, -2, 2);
    EXPECT_TRUE(contains(r.out, "\n" + std::to_string(seen.points) + " function evaluations\n"));
    EXPECT_FALSE(seen.outside_bounds);
  }
}

double constant(const double*, int) { return 7.0; }

// On a flat objective no poll step succeeds, so the two ways of calling the
// objective must give the same run.
TEST_F(OptimizeTest, OneAtATimeGivesTheSameRunWithMoreCalls) {
  seen.f = constant;
  settings.vectorized = 1;
  const Outcome together = solve_box(3, -2, 2);
  // Saved now because the SetUp below replaces the log.
  const int calls_together = seen.calls;
  SetUp();
  seen.f = constant;
  settings.vectorized = 0;
  const Outcome apart = solve_box(3, -2, 2);
  EXPECT_EQ(apart.x, together.x);
  EXPECT_EQ(apart.f, together.f);
  // The text includes the start and final times, so the comparison works only because the clock
  // stands still.
  EXPECT_EQ(apart.out, together.out);
  EXPECT_EQ(seen.calls, seen.points);
  EXPECT_LT(calls_together, seen.calls);
}

// The clock is the sole difference between `first` and `other`, so the run's random draws depend
// on it: one second more gives another final point.
TEST_F(OptimizeTest, AFixedClockReproducesTheRunAndAnotherChangesIt) {
  seen.f = testing::rastrigin;
  const Outcome first = solve_box(4, -5, 5);
  SetUp();
  seen.f = testing::rastrigin;
  const Outcome again = solve_box(4, -5, 5);
  EXPECT_EQ(again.x, first.x);
  EXPECT_EQ(again.out, first.out);
  SetUp();
  seen.f = testing::rastrigin;
  // Has to follow SetUp, which would set the clock back to 1000.
  fixed_time = 1001;
  const Outcome other = solve_box(4, -5, 5);
  EXPECT_NE(other.x, first.x);
}

// Watches the leader through the output callback, called every iteration.
struct LeaderWatch {
  double vbound_factor = 0.0;
  std::vector<int> leaders;
  // Starts above the 1e21 that the objective holds before any evaluation, so the first report
  // cannot count as a rise.
  double last_best = 1e300;
  bool best_rose = false, not_lowest = false, velocity_escaped = false, position_escaped = false;
} watch;

// Checks the swarm at each report: the leader's best never goes up, no particle has a lower best,
// and positions and velocities keep to their limits. Coordinate j of particle i is at i * n + j.
// The box [-1, 3] is written into the checks, so the position and velocity flags mean something
// only for a run on that box.
double watch_leader(void*, const ProgressReport& at) {
  const int n = at.n, s = at.s, leader = at.leader;
  const Swarm* sw = at.swarm;
  watch.leaders.push_back(leader);
  const double best = sw->fy[leader];
  if (best > watch.last_best) watch.best_rose = true;
  watch.last_best = best;
  for (int i = 0; i < s; ++i) {
    if (sw->fy[i] < best) watch.not_lowest = true;
    for (int j = 0; j < n; ++j) {
      const double x = sw->x[i * n + j], v = sw->v[i * n + j];
      if (x < -1 || x > 3) watch.position_escaped = true;
      // The clamp sets the bound itself, the factor times the range 4,
      // which rounds once.
      const double bound = watch.vbound_factor * 4;
      if (std::fabs(v) > bound + testing_rounding::roundings(1, bound)) watch.velocity_escaped = true;
    }
  }
  return 1.0;
}

TEST_F(OptimizeTest, LeaderHoldsTheLowestBestWhichNeverRises) {
  seen.f = testing::ackley;
  settings.iprint = 1;
  progress = watch_leader;
  // Results of an earlier test would otherwise remain in the global. The factor is copied after
  // the reset because the callback cannot reach the settings.
  watch = LeaderWatch{};
  watch.vbound_factor = settings.vbound_factor;
  solve_box(3, -1, 3);
  // Without a fair number of reports the flags below could stay false merely because nothing was
  // looked at.
  EXPECT_GT(watch.leaders.size(), 10u);
  EXPECT_FALSE(watch.best_rose);
  EXPECT_FALSE(watch.not_lowest);
  EXPECT_FALSE(watch.velocity_escaped);
  EXPECT_FALSE(watch.position_escaped);
}

// Every value is 7, so particle 0 leads first and a tie never displaces it: only a strictly lower
// value would. Just the leaders are read here; the watch's other flags assume a different box and
// factor.
TEST_F(OptimizeTest, EqualValuesNeverTakeTheLead) {
  seen.f = constant;
  settings.iprint = 1;
  progress = watch_leader;
  watch = LeaderWatch{};
  const Outcome r = solve_box(2, -1, 1);
  EXPECT_EQ(r.code, ExitCode::normal);
  for (int leader : watch.leaders) EXPECT_EQ(leader, 0);
  EXPECT_EQ(r.f, 7.0);
}

// Each case spoils one argument and leaves the rest valid, so the message can be tied to it. Bad
// arguments end in an abnormal exit without a point, before a run starts.
TEST_F(OptimizeTest, RejectsBadArguments) {
  const double lb[1] = {0}, ub[1] = {1}, reversed[1] = {-1};
  struct Case {
    int n;
    const double *lb, *ub;
    int size;
    const char* message;
  };
  const Case cases[] = {
      {0, lb, ub, 42, "Number of variables must be positive\n"},
      {1, nullptr, ub, 42, "Lower and upper bounds must be defined\n"},
      {1, lb, nullptr, 42, "Lower and upper bounds must be defined\n"},
      {1, lb, reversed, 42, "Lower bound above upper bound on variable 0\n"},
      {1, lb, ub, 0, "Swarm size must be positive\n"},
      {1, lb, ub, -3, "Swarm size must be positive\n"},
  };
  for (const Case& c : cases) {
    SetUp();
    settings.size = c.size;
    Transcript said;
    // Called directly because solve() takes its dimension from the bounds and cannot pass null
    // pointers.
    const Summary run = optimize(settings, Constraints{c.n, c.lb, c.ub},
                                 Objective{logged_objective, &seen}, nullptr, said.hooks());
    const std::string& out = said.text;
    EXPECT_EQ(run.exit_code, ExitCode::abnormal) << c.message;
    EXPECT_TRUE(contains(out, c.message)) << out;
    EXPECT_TRUE(run.best_point.empty());
  }
}

// Bounds of -1e20 and 1e20 count as absent, so the second variable has no range to draw a first
// swarm from. The run gives up before calling the objective.
TEST_F(OptimizeTest, AFreeVariableWithoutGuessCannotFormAPopulation) {
  const Outcome r = solve({0, -1e20}, {1, 1e20});
  EXPECT_EQ(r.code, ExitCode::no_population);
  EXPECT_TRUE(contains(r.out, "No finite bounds on all variables and no initial guess provided\n"
                              "Unable to obtain initial population\n"
                              "Unable to initialize population\n"));
  EXPECT_TRUE(r.x.empty());
  EXPECT_EQ(seen.calls, 0);
}

double infinite(const double*, int) { return HUGE_VAL; }

// Values that never fall below the initial 1e21 leave every particle without
// a best of its own: the point handed back is one of the first swarm.
// The leader's best stays a point of the first swarm, inside the box, but no
// value was ever given for it: it is not an answer.
TEST_F(OptimizeTest, AnObjectiveThatNeverGivesAFiniteValueHandsBackNoPoint) {
  // Infinity is never below 1e21, so no particle improves in the 30 iterations and the exit code
  // matches a run that evaluated nothing.
  seen.f = infinite;
  settings.maxit = 30;
  const Outcome r = solve({1, 5}, {2, 6});
  EXPECT_EQ(r.code, ExitCode::no_value);
  EXPECT_TRUE(r.x.empty());
  EXPECT_EQ(r.f, kUnimproved);
  EXPECT_FALSE(contains(r.out, "This should not happen"));
}

// The counterpart of the case without a guess: with a starting point, bounds that are all absent
// are no obstacle.
TEST_F(OptimizeTest, FreeVariablesWithAGuessAreSolved) {
  settings.iprint = -1;
  const double guess[2] = {3.0, -2.0};
  const Outcome r = solve({-1e20, -1e20}, {1e20, 1e20}, guess);
  EXPECT_EQ(r.code, ExitCode::normal);
  EXPECT_LT(r.f, 1e-6);  // the search's reach, as above
}

// ---------------------------------------------------------------------------
// Points the objective cannot evaluate, and the time limit.

// The sphere with a hidden domain: points with x_0 < 0 cannot be evaluated.
// Its minimum, the origin, lies on the edge of the domain.
struct HiddenDomain {
  int handed = 0;     // points handed over, up to and including a failing one
  int failures = 0;
  double lowest = kUnimproved;  // among the values given
};

// Evaluates points in order and stops at the first with a negative x_0. The index returned is also
// the number of values written: if the third of five points fails it returns 2, having added 3 to
// `handed`. Points after the failing one are not looked at.
int hidden_domain(void* context, int n, int k, const double* x, double* f) {
  HiddenDomain& seen = *static_cast<HiddenDomain*>(context);
  for (int p = 0; p < k; ++p) {
    const double* point = x + static_cast<std::size_t>(p) * n;
    ++seen.handed;
    if (point[0] < 0.0) {
      ++seen.failures;
      return p;
    }
    f[p] = testing::sphere(point, n);
    seen.lowest = std::min(seen.lowest, f[p]);
  }
  return k;
}

// Takes the settings by value, so setting the clock here does not touch the caller's copy. No
// hooks are passed, hence no text.
Summary solve_hidden_domain(SolverOptions settings, HiddenDomain& seen) {
  const std::vector<double> lb(3, -1.0), ub(3, 1.0);
  const Constraints problem{3, lb.data(), ub.data()};
  settings.calendar = fixed_clock;
  return optimize(settings, problem, {hidden_domain, &seen}, nullptr);
}

// Batched and single calls must behave alike: one failure is enough to stop, and the failing point
// still counts as an evaluation. Values given earlier in the same batch are not lost.
TEST(EvaluationErrors, TheFirstFailureEndsTheRunWithTheBestPointEvaluatedBeforeIt) {
  for (int vectorized : {1, 0}) {
    SCOPED_TRACE(vectorized);
    SolverOptions settings;
    settings.vectorized = vectorized;
    HiddenDomain seen;
    const Summary run = solve_hidden_domain(settings, seen);
    EXPECT_EQ(run.exit_code, ExitCode::abnormal);
    EXPECT_EQ(run.stop, StopReason::evaluation_error);
    EXPECT_EQ(seen.failures, 1);
    EXPECT_EQ(run.stats.evals, seen.handed);
    EXPECT_EQ(run.iterations, 1);  // a first swarm in [-1, 1]^3 has points on both sides
    ASSERT_EQ(run.best_point.size(), 3u);
    EXPECT_GE(run.best_point[0], 0.0);
    // The value must be the lowest the objective ever gave, and the next check ties the returned
    // point to that value.
    EXPECT_EQ(run.best_value, seen.lowest);
    EXPECT_EQ(run.best_value, testing::sphere(run.best_point.data(), 3));
  }
}

// With evalerrors at 1 a failing point costs an evaluation and is counted as failed, but the run
// carries on to one of its usual stops.
TEST(EvaluationErrors, SkippedFailuresCountAsInfeasibleAndTheRunGoesOn) {
  for (int vectorized : {1, 0}) {
    SCOPED_TRACE(vectorized);
    SolverOptions settings;
    settings.vectorized = vectorized;
    settings.evalerrors = 1;
    HiddenDomain seen;
    const Summary run = solve_hidden_domain(settings, seen);
    EXPECT_EQ(run.exit_code, ExitCode::normal);
    EXPECT_TRUE(run.stop == StopReason::velocity || run.stop == StopReason::single_particle ||
                run.stop == StopReason::evaluations);
    // Makes sure the run really met points outside the domain; otherwise the equalities below
    // would prove little.
    EXPECT_GT(seen.failures, 0);
    EXPECT_EQ(run.stats.failed, seen.failures);
    EXPECT_EQ(run.stats.evals, seen.handed);
    ASSERT_EQ(run.best_point.size(), 3u);
    EXPECT_GE(run.best_point[0], 0.0);
    EXPECT_EQ(run.best_value, seen.lowest);
    EXPECT_LT(run.best_value, 1e-4);  // the minimum at the edge of the domain
  }
}

// With errors not skipped there is one failure, and the line "1 evaluations failed" must be
// absent; the error message stands in its place. With errors skipped it is the other way round.
TEST(EvaluationErrors, TheReportCountsTheFailedEvaluationsOnlyWhenTheyAreSkipped) {
  for (int evalerrors : {0, 1}) {
    SolverOptions settings;
    settings.evalerrors = evalerrors;
    settings.iprint = 0;
    settings.calendar = fixed_clock;
    HiddenDomain seen;
    const std::vector<double> lb(3, -1.0), ub(3, 1.0);
    Transcript said;
    optimize(settings, {3, lb.data(), ub.data()}, {hidden_domain, &seen}, nullptr, said.hooks());
    const std::string& out = said.text;
    EXPECT_EQ(contains(out, "\n" + std::to_string(seen.failures) + " evaluations failed\n"),
              evalerrors == 1)
        << out;
    EXPECT_EQ(contains(out, "\n\nStopping due to an error evaluating the objective\n\n"),
              evalerrors == 0);
  }
}

// A clock that the objective moves: time passes only inside evaluations.
double seconds_now = 0.0;
double test_clock() { return seconds_now; }

struct Stopwatch {
  int evaluations = 0;
  int after_limit = 0;  // evaluations once the clock has passed the limit
  int passes_at = 0;    // the evaluation at which the clock jumps past it
};

// Points are checked against the clock before it is moved, so the evaluation that moves it to 100,
// past the limit of 10, is not itself counted as late. Left at 0, passes_at never matches, because
// the counter is already 1 at the first comparison.
int timed_sphere(void* context, int n, int k, const double* x, double* f) {
  Stopwatch& watch = *static_cast<Stopwatch*>(context);
  for (int p = 0; p < k; ++p) {
    if (seconds_now > 10.0) ++watch.after_limit;
    if (++watch.evaluations == watch.passes_at) seconds_now = 100.0;
    f[p] = testing::sphere(x + static_cast<std::size_t>(p) * n, n);
  }
  return k;
}

// With one particle every iteration but its first evaluation is a poll, so
// the limit passes inside poll steps: the poll stops between trial points.
TEST(TimeLimit, StopsTheRunBetweenTheTrialPointsOfAPoll) {
  for (int passes_at : {2, 7, 30, 31}) {
    SCOPED_TRACE(passes_at);
    seconds_now = 0.0;
    SolverOptions settings;
    settings.size = 1;
    // One point per call lets the run look at the clock between trial points; a poll handed over
    // as one batch would go on past the evaluation at which time ran out.
    settings.vectorized = 0;
    settings.tol = 1e-300;  // only the limit stops it
    settings.maxtime = 10.0;
    settings.monotonic = test_clock;
    settings.calendar = fixed_clock;
    settings.iprint = 0;
    Stopwatch watch;
    watch.passes_at = passes_at;
    const std::vector<double> lb(5, -1.0), ub(5, 1.0);
    Transcript said;
    const Summary run = optimize(settings, {5, lb.data(), ub.data()}, {timed_sphere, &watch},
                                 nullptr, said.hooks());
    const std::string& out = said.text;
    EXPECT_EQ(run.stop, StopReason::time_limit);
    EXPECT_EQ(run.exit_code, ExitCode::normal);
    // The run stops right after the evaluation that moved the clock, with none to follow, and
    // still hands back a point.
    EXPECT_EQ(watch.evaluations, passes_at);
    EXPECT_EQ(watch.after_limit, 0);
    EXPECT_TRUE(contains(out, "\n\nStopping due to time limit\n\n")) << out;
    EXPECT_EQ(run.best_point.size(), 5u);
  }
}

// A null clock function serves as the detector: without a time limit the optimizer must not call
// it.
TEST(TimeLimit, NoLimitNeverReadsTheClock) {
  seconds_now = 0.0;
  SolverOptions settings;
  settings.maxit = 50;
  settings.monotonic = nullptr;  // reading it would crash
  settings.calendar = fixed_clock;
  settings.iprint = -1;
  Stopwatch watch;
  const std::vector<double> lb(2, -1.0), ub(2, 1.0);
  const Summary run = optimize(settings, {2, lb.data(), ub.data()}, {timed_sphere, &watch}, nullptr);
  EXPECT_EQ(run.exit_code, ExitCode::normal);
}

// Classic bounded problems over ten fixed clocks at the default settings.
TEST(OptimizeClassics, SolvesMostSeedsAtTheDefaultBudget) {
  struct Expectation {
    const char* name;
    int at_least;  // of 10 seeds, to 1e-4 relative
  };
  const Expectation expected[] = {{"branin", 9},         {"six_hump_camel", 9},
                                  {"goldstein_price", 9}, {"sphere5", 9},
                                  {"rastrigin2", 7},     {"ackley2", 9}};
  // Success is counted over ten runs per problem, since a single random run may end in a local
  // minimum. The required counts leave room for such misses.
  for (const auto& problem : testing::classic_bounded_problems()) {
    int solved = 0;
    for (int seed = 1; seed <= 10; ++seed) {
      SolverOptions settings;
      settings.iprint = -1;
      // The clock varies the random draws, so the times 1001 to 1010 give ten different but
      // repeatable runs.
      fixed_time = 1000 + seed;
      settings.calendar = fixed_clock;
      ObjectiveLog seen;
      seen.f = problem.f;
      const Summary run = optimize(settings, Constraints{problem.n, problem.lb.data(), problem.ub.data()},
                                   Objective{logged_objective, &seen}, nullptr);
      ASSERT_EQ(run.exit_code, ExitCode::normal);
      const double f = run.best_value;
      // Solved: the global minimum to four digits, the usual mark of a
      // global search's success rate (not a rounding bound).
      if (std::fabs(f - problem.f_star) <= 1e-4 * std::max(1.0, std::fabs(problem.f_star))) {
        ++solved;
      }
    }
    // Expectations are matched by name, so their order need not follow that of the problems.
    for (const auto& e : expected) {
      if (problem.name == e.name) {
        EXPECT_GE(solved, e.at_least) << problem.name;
      }
    }
    std::printf("%-16s solved in %d of 10 seeds\n", problem.name.c_str(), solved);
  }
}

}  // namespace
}  // namespace ostrel
