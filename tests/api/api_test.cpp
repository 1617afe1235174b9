// The public interface as a caller meets it.
#include "ostrel/ostrel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/status.h"

namespace ostrel {
namespace {

// Drives minimize() from problem to Result on small boxes, equalities, rows and integer flags, and
// checks the mapping from an ending to a status on its own. The objectives are plain functions
// that reach a test's state through the void* context: recorders keep the points or progress
// reports they are handed, and the test inspects them after the run. A global countdown makes one
// objective fail at a chosen call, so it has to be set before each run that uses it. Runs whose
// course matters fix the seed, since exact points and counts are compared.
double sphere(void*, const double* x, int n) {
  double f = 0.0;
  for (int j = 0; j < n; ++j) f += x[j] * x[j];
  return f;
}

// Every point the objective sees, for checks of feasibility.
struct Seen {
  // One copy of the coordinates per call, in call order. A Seen handed to two runs goes on
  // growing, so check it before reusing it.
  std::vector<std::vector<double>> points;
};

// Reads x[0] to x[2] whatever n is, so a model that gets as far as an evaluation with it needs at
// least three variables.
double shifted_bowl(void* context, const double* x, int n) {
  static_cast<Seen*>(context)->points.emplace_back(x, x + n);
  return (x[0] - 1) * (x[0] - 1) + (x[1] - 2) * (x[1] - 2) + x[2] * x[2];
}

// The block holds k points one after another, n coordinates each: with n = 3, point 2 starts at
// offset 6. The return value is the number of values written, here the whole block.
int block_sphere(void*, int n, int k, const double* points, double* values) {
  for (int p = 0; p < k; ++p) values[p] = sphere(nullptr, points + static_cast<std::size_t>(p) * n, n);
  return k;
}

TEST(Minimize, FindsTheMinimumOfABoxAndRepeatsWithTheSeed) {
  Settings settings;
  settings.set("seed", 1);
  const Result first = minimize(Problem(3, -5, 5), {sphere}, settings);
  ASSERT_TRUE(first.success) << first.message;
  ASSERT_EQ(first.x.size(), 3u);
  EXPECT_LT(first.f, 1e-6);
  // Compared without a tolerance: f has to be the value computed at the returned x, not one from a
  // neighbouring point or a rounded copy.
  EXPECT_EQ(first.f, sphere(nullptr, first.x.data(), 3));
  EXPECT_GT(first.evaluations, 0);
  EXPECT_GT(first.iterations, 0);
  const Result again = minimize(Problem(3, -5, 5), {sphere}, settings);
  EXPECT_EQ(again.x, first.x);
  EXPECT_EQ(again.evaluations, first.evaluations);
  // A block objective gives the same run.
  const Result blocks = minimize(Problem(3, -5, 5), {block_sphere}, settings);
  // block_sphere calls sphere point by point, so the values agree to the last bit and the search
  // has no reason to take another course.
  EXPECT_EQ(blocks.x, first.x);
}

// The equality and the row hold at every point the objective sees.
TEST(Minimize, KeepsEqualitiesAndRowsAtEveryPoint) {
  Problem problem(3, -5, 5);
  problem.add_equality({1, 1, 1}, 2).add_row({1, -1, 0}, -kNoSide, 0);  // x0 + x1 + x2 = 2, x0 <= x1
  Seen seen;
  Settings settings;
  settings.set("seed", 4).set("maxf", 3000);
  const Result r = minimize(problem, {shifted_bowl, &seen}, settings);
  ASSERT_TRUE(r.success) << r.message;
  const double eps = 1e-14;  // a few ulps of the sums of coordinates of magnitude 5
  for (const std::vector<double>& x : seen.points) {
    EXPECT_NEAR(x[0] + x[1] + x[2], 2.0, eps);
    EXPECT_LE(x[0] - x[1], eps);
    // Unlike the equality and the row, the bounds get no tolerance: a coordinate even one ulp
    // outside [-5, 5] fails.
    for (double v : x) EXPECT_TRUE(v >= -5 && v <= 5);
  }
  // The minimum of the bowl on the plane: (1, 2, 0) moved back by (1/3)(1, 1, 1).
  EXPECT_NEAR(r.x[0], 2.0 / 3, 1e-3);
  // The bowl's centre sums to 1 + 2 + 0 = 3, one more than the plane's 2, so each coordinate gives
  // up 1/3. The result keeps x0 <= x1 (2/3 against 5/3), so the row does not move the minimum.
  EXPECT_NEAR(r.x[1], 5.0 / 3, 1e-3);
  EXPECT_NEAR(r.x[2], -1.0 / 3, 1e-3);
}

// With integer=1 the flagged variables take whole values at every point, the
// equality over them included; without a whole point the run says so.
TEST(Minimize, KeepsFlaggedVariablesOnTheIntegerGrid) {
  Problem problem(3, -5, 5);
  problem.integer = {1, 1, 0};
  problem.add_equality({1, 1, 0}, 3);  // x0 + x1 = 3: kept as rows over the integers
  Seen seen;
  Settings settings;
  settings.set("seed", 4).set("maxf", 3000).set("integer", 1);
  const Result r = minimize(problem, {shifted_bowl, &seen}, settings);
  ASSERT_TRUE(r.success) << r.message;
  // Without this, a run that evaluated nothing would pass the loop below unchecked.
  ASSERT_FALSE(seen.points.empty());
  for (const std::vector<double>& x : seen.points) {
    ASSERT_EQ(x[0], std::round(x[0]));
    ASSERT_EQ(x[1], std::round(x[1]));
    // Whole numbers this small add without rounding, so the equality can be tested exactly.
    ASSERT_EQ(x[0] + x[1], 3.0);
  }
  // The bowl's own minimum (1, 2, 0) already meets x0 + x1 = 3 on the grid, so the whole
  // coordinates must match exactly; only the continuous x2 needs a tolerance.
  EXPECT_EQ(r.x[0], 1.0);
  EXPECT_EQ(r.x[1], 2.0);
  EXPECT_NEAR(r.x[2], 0.0, 1e-3);

  Problem odd(1, -5, 5);
  odd.integer = {1};
  odd.add_equality({2}, 1);  // 2 x0 = 1 has no whole solution
  // x0 = 0.5 solves the equality within the bounds, so it is the grid alone that rules out a
  // point; hence a status of its own rather than infeasible.
  const Result none = minimize(odd, {shifted_bowl, &seen}, settings);
  EXPECT_EQ(none.status, Status::no_integer_point);
  EXPECT_FALSE(none.success);
  EXPECT_TRUE(none.x.empty());
}

TEST(Minimize, ContradictingEqualitiesAreInfeasibleWithoutAnEvaluation) {
  Problem problem(2, -5, 5);
  // The first asks for x0 = 1, the second for x0 = 1.5. Both lie within the bounds, so only the
  // two equalities together contradict each other.
  problem.add_equality({1, 0}, 1).add_equality({2, 0}, 3);
  Seen seen;
  const Result r = minimize(problem, {shifted_bowl, &seen});
  EXPECT_EQ(r.status, Status::infeasible);
  EXPECT_FALSE(r.success);
  EXPECT_TRUE(r.x.empty());
  EXPECT_TRUE(seen.points.empty());
  EXPECT_NE(r.message.find("cannot hold with the equalities"), std::string::npos) << r.message;
}

TEST(Minimize, RefusesBadInputWithoutEvaluating) {
  struct Case {
    Problem problem;
    Settings settings;
    const char* message;
  };
  Problem crossed(2, -1, 1);
  // Only variable 1 is crossed (2 above 1), which pins the message to 0-based numbering.
  crossed.lower[1] = 2;
  Problem ragged(2, -1, 1);
  // Three coefficients where the problem has two variables.
  ragged.add_row({1, 1, 1}, 0, 1);
  Problem nan_bound(2, -1, 1);
  nan_bound.upper[0] = NAN;
  Problem sides(2, -1, 1);
  sides.add_row({1, 1}, 1, 0);
  Problem short_mask(2, -1, 1);
  short_mask.integer = {1};
  const Case cases[] = {
      {Problem(0, 0, 1), {}, "The problem needs at least one variable"},
      {crossed, {}, "The lower bound of variable 1 lies above its upper bound"},
      {ragged, {}, "The linear rows need m x n coefficients and m values on each side"},
      {nan_bound, {}, "A bound or a side is NaN"},
      {sides, {}, "The lower side of row 0 lies above its upper side"},
      {short_mask, {}, "The integer flags need 2 values, or none"},
      {Problem(2, -1, 1), Settings().set("maxfev", 10), "There is no setting maxfev"},
      {Problem(2, -1, 1), Settings().set("maxf", 10.5), "maxf takes a whole number"},
      {Problem(2, -1, 1), Settings().set("size", 0), "size=0 is out of range: it must be >= 1"},
      {Problem(2, -1, 1), Settings().set("threads", 2),
       "threads is the console solver's: spread a block in the objective"},
  };
  for (const Case& c : cases) {
    // A fresh recorder for each case, so a point seen in one cannot be blamed on the next.
    Seen seen;
    const Result r = minimize(c.problem, {shifted_bowl, &seen}, c.settings);
    EXPECT_EQ(r.status, Status::invalid_input);
    EXPECT_EQ(r.message, c.message);
    EXPECT_TRUE(seen.points.empty());
  }
}

// Calls that may still succeed. It is decremented on each call and not restored, so once it is
// used up the later calls fail too.
int calls_before_failure = 0;
double fails_late(void*, const double* x, int n) {
  // Set to 100, it reaches 0 on the 100th call, which still returns a value; the 101st takes it to
  // -1 and throws.
  if (--calls_before_failure < 0) throw std::runtime_error("no value here");
  return sphere(nullptr, x, n);
}

TEST(Minimize, AnExceptionEndsTheRunWithTheBestPointOrCountsAsInfeasible) {
  calls_before_failure = 100;
  Result r = minimize(Problem(2, -1, 1), {fails_late}, Settings().set("seed", 2));
  EXPECT_EQ(r.status, Status::evaluation_error);
  EXPECT_EQ(r.message, "The objective could not be evaluated at a point: no value here");
  // The 100 calls with a value plus the one that threw: a failed call counts as an evaluation.
  EXPECT_EQ(r.evaluations, 101);
  ASSERT_EQ(r.x.size(), 2u);
  EXPECT_EQ(r.f, sphere(nullptr, r.x.data(), 2));
  EXPECT_FALSE(r.success);

  // The first run left the counter below zero; without the reset this one would fail from its
  // first call.
  calls_before_failure = 100;
  r = minimize(Problem(2, -1, 1), {fails_late}, Settings().set("seed", 2).set("evalerrors", 1));
  // With evalerrors=1 the exception no longer ends the run. It goes on to its evaluation limit,
  // which counts as a success because the early calls gave it a point.
  EXPECT_EQ(r.status, Status::evaluation_limit);
  EXPECT_TRUE(r.success);
}

struct Listener {
  std::string text;
  std::vector<int> iterations;
  // Matches no iteration number, as those start at 0, so a Listener left at its default does not
  // stop the run.
  int stop_at = -1;
};

void listen(void* context, const char* text) { static_cast<Listener*>(context)->text += text; }
bool progress(void* context, const Progress& at) {
  auto& l = *static_cast<Listener*>(context);
  l.iterations.push_back(at.iteration);
  // Before a point has a value there is no best value to compare, so such a report only has its
  // iteration recorded.
  if (at.best_f < kNoSide) {
    EXPECT_EQ(at.best_f, sphere(nullptr, at.best_x, at.n));
  }
  // Returning false asks the run to stop.
  return at.iteration != l.stop_at;
}

TEST(Minimize, CallbacksHearTheTraceAndTheProgressAndMayStop) {
  Listener l;
  Callbacks callbacks;
  callbacks.message = listen;
  callbacks.message_context = &l;
  callbacks.progress = progress;
  callbacks.progress_context = &l;
  // Has to be an iteration that is reported: reports come at 0, 10 and 20 here, so 15 would not
  // match and the run would go on.
  l.stop_at = 20;
  const Result r =
      minimize(Problem(2, -1, 1), {sphere}, Settings().set("seed", 1), nullptr, callbacks);
  EXPECT_EQ(r.status, Status::stopped);
  EXPECT_EQ(r.message, "The progress callback asked to stop");
  EXPECT_FALSE(r.success);
  EXPECT_EQ(l.iterations, (std::vector<int>{0, 10, 20}));
  EXPECT_EQ(r.iterations, 20);
  // The leading newline ties the match to a whole line, so "120 iterations" would not pass for it.
  EXPECT_NE(l.text.find("\n20 iterations\n"), std::string::npos) << l.text;
}

// Under an equality the run searches fewer directions than the model has
// variables; the callback still hears of points in the model's variables,
// each on the equality, with their values.
struct Heard {
  int calls = 0, other_lengths = 0;
  double largest_residual = 0.0;
};

bool hear_point(void* context, const Progress& at) {
  auto& h = *static_cast<Heard*>(context);
  ++h.calls;
  // Counted and left before the coordinates are read, because the code below indexes three of
  // them.
  if (at.n != 3) {
    ++h.other_lengths;
    return true;
  }
  if (at.best_f < kNoSide) {
    EXPECT_EQ(at.best_f, sphere(nullptr, at.best_x, at.n));
    // The residual over the size of the sum it comes from.
    const double* x = at.best_x;
    // At least 2, so the division is defined. At (1, 1, 0) the size is 4, and the bound of 16
    // epsilons checked later allows a residual of about 1.4e-14.
    const double size = 2 + std::fabs(x[0]) + std::fabs(x[1]) + std::fabs(x[2]);
    h.largest_residual = std::max(h.largest_residual, std::fabs(x[0] + x[1] + x[2] - 2) / size);
  }
  return true;
}

TEST(Minimize, TheProgressCallbackHearsOfPointsInTheModelsVariables) {
  Problem problem(3, -5, 5);
  problem.add_equality({1, 1, 1}, 2);
  Heard heard;
  Callbacks callbacks;
  callbacks.progress = hear_point;
  callbacks.progress_context = &heard;
  const Result r = minimize(problem, {sphere}, Settings().set("seed", 1), nullptr, callbacks);
  EXPECT_TRUE(r.success) << r.message;
  // Guards the two checks below, which would hold trivially if the callback had not been called.
  EXPECT_GT(heard.calls, 1);
  EXPECT_EQ(heard.other_lengths, 0);
  EXPECT_LE(heard.largest_residual, 16 * std::numeric_limits<double>::epsilon());
}

TEST(Minimize, ASetStopFlagStopsTheRunWithItsBestPoint) {
  // Raised before the run starts, so the run ends with no evaluation and has no point to return.
  std::atomic<int> stop{1};
  Callbacks callbacks;
  callbacks.stop = &stop;
  const Result r = minimize(Problem(2, -1, 1), {sphere}, Settings().set("seed", 1), nullptr,
                            callbacks);
  EXPECT_EQ(r.status, Status::stopped);
  EXPECT_EQ(r.message, "The run was asked to stop before it found a point with a value");
  EXPECT_EQ(r.evaluations, 0);
  EXPECT_TRUE(r.x.empty());
}

// Calls status_of directly, without a run. Reaching a limit counts as success, being stopped does
// not. The exit code alone does not decide: no_value becomes stopped when the run was interrupted,
// and a normal exit without a stop reason is converged for a single point but invalid_input on the
// direct path.
TEST(Status, EachEndingHasItsStatus) {
  struct Case {
    ModelPath path;
    ExitCode exit;
    StopReason stop;
    Status status;
    bool success;
  };
  const Case cases[] = {
      {ModelPath::direct, ExitCode::normal, StopReason::velocity, Status::converged, true},
      {ModelPath::reduced, ExitCode::normal, StopReason::single_particle, Status::converged, true},
      {ModelPath::direct, ExitCode::normal, StopReason::grid, Status::converged, true},
      {ModelPath::direct, ExitCode::normal, StopReason::evaluations, Status::evaluation_limit, true},
      {ModelPath::direct, ExitCode::normal, StopReason::iterations, Status::iteration_limit, true},
      {ModelPath::direct, ExitCode::normal, StopReason::time_limit, Status::time_limit, true},
      {ModelPath::direct, ExitCode::normal, StopReason::output_fn, Status::stopped, false},
      {ModelPath::direct, ExitCode::normal, StopReason::interrupted, Status::stopped, false},
      {ModelPath::direct, ExitCode::abnormal, StopReason::evaluation_error,
       Status::evaluation_error, false},
      {ModelPath::single_point, ExitCode::normal, StopReason::none, Status::converged, true},
      {ModelPath::single_point, ExitCode::abnormal, StopReason::evaluation_error,
       Status::evaluation_error, false},
      {ModelPath::direct, ExitCode::no_value, StopReason::evaluations, Status::no_value, false},
      {ModelPath::direct, ExitCode::no_value, StopReason::interrupted, Status::stopped, false},
      {ModelPath::direct, ExitCode::no_population, StopReason::none, Status::no_population, false},
      {ModelPath::direct, ExitCode::no_integer_point, StopReason::iterations,
       Status::no_integer_point, false},
      {ModelPath::direct, ExitCode::abnormal, StopReason::none, Status::invalid_input, false},
      {ModelPath::direct, ExitCode::normal, StopReason::none, Status::invalid_input, false},
      {ModelPath::infeasible, ExitCode::abnormal, StopReason::none, Status::infeasible, false},
  };
  for (const Case& c : cases) {
    Summary summary;
    summary.exit_code = c.exit;
    summary.stop = c.stop;
    const StatusOf s = status_of(c.path, summary);
    // The enums are printed as numbers, exit code then stop reason, to show which row of the table
    // failed.
    EXPECT_EQ(s.status, c.status) << static_cast<int>(c.exit) << " " << static_cast<int>(c.stop);
    EXPECT_EQ(s.success, c.success) << static_cast<int>(c.exit) << " " << static_cast<int>(c.stop);
  }
}

}  // namespace
}  // namespace ostrel
