#include "pattern/poll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "pattern/directions.h"
#include "tests/support/transcript.h"

namespace ostrel {
namespace {

using Point = std::vector<double>;
using Value = double (*)(const double* x);

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every objective call as the poll step made it: the points it handed over.
std::vector<std::vector<Point>> calls;
Value value_of = nullptr;

int recording_objective(void*, int n, int k, const double* points, double* values) {
  std::vector<Point> call;
  for (int p = 0; p < k; ++p) {
    const double* x = points + p * n;
    call.emplace_back(x, x + n);
    values[p] = value_of(x);
  }
  calls.push_back(call);
  return k;
}

// Fails the point of this position among all points handed over (-1: none).
long failing_point = -1;
long points_seen = 0;

int failing_objective(void* context, int n, int k, const double* points, double* values) {
  for (int p = 0; p < k; ++p, ++points_seen) {
    if (points_seen == failing_point) {
      recording_objective(context, n, p, points, values);
      return p;
    }
  }
  return recording_objective(context, n, k, points, values);
}

std::vector<Point> evaluated_points() {
  std::vector<Point> all;
  for (const auto& call : calls) all.insert(all.end(), call.begin(), call.end());
  return all;
}

Point as_point(const RememberedDirection& d) { return Point(d.begin(), d.end()); }

// Trial points of the coordinate basis around (0, 0) with delta 0.5.
const Point kE0 = {0.5, 0}, kE1 = {0, 0.5}, kMinusE0 = {-0.5, 0}, kMinusE1 = {0, -0.5};

// The stop request of every poll below; a test that sets it clears it.
StopFlag the_stop;

class PollTest : public ::testing::Test {
 protected:
  static constexpr int kParticles = 3;
  static constexpr int kLeader = 1;
  Transcript said;

  void SetUp() override { reset(); }
  void reset() {
    options = SolverOptions{};
    stats = RunStats{};
    state = PollState{};
    calls.clear();
    m = 0;
    lb.clear();
    ub.clear();
    A.clear();
    b.clear();
  }

  // A swarm whose leader's best is y with value fy; everything else holds
  // sentinels that the poll step must leave alone.
  void make_swarm(const Point& y, double fy, double delta) {
    n = static_cast<int>(y.size());
    const std::size_t cells = static_cast<std::size_t>(kParticles) * n;
    swarm = Swarm{};
    swarm.x.assign(cells, 7.0);
    swarm.v.assign(cells, 0.0);
    swarm.y.assign(cells, 9.0);
    swarm.fx.assign(kParticles, 11.0);
    swarm.fy.assign(kParticles, 13.0);
    swarm.active.assign(kParticles, 1);
    for (int i = 0; i < n; ++i) swarm.y[kLeader * n + i] = y[i];
    swarm.fy[kLeader] = fy;
    swarm.delta = delta;
    swarm.scale = 1.0;
    state.basis = coordinate_basis(n, options.pollbasis);
    state.cone.clear();
    if (lb.empty()) {
      lb.assign(n, -10.0);
      ub.assign(n, 10.0);
    }
  }

  void poll(Value f, ObjectiveFn objective = recording_objective) {
    value_of = f;
    points_seen = 0;
    const Constraints problem{n, lb.data(), ub.data(), m, A.empty() ? nullptr : A.data(),
                              b.empty() ? nullptr : b.data()};
    const RunHooks hooks = said.hooks(&the_stop);
    Evaluator evaluator({objective, nullptr}, options, stats, &hooks);
    poll_leader(problem, evaluator, options, kLeader, swarm, state, stats);
  }

  Point leader_best() const {
    return Point(swarm.y.begin() + kLeader * n, swarm.y.begin() + (kLeader + 1) * n);
  }
  double leader_value() const { return swarm.fy[kLeader]; }

  // Only the leader's best may change.
  void expect_others_untouched() const {
    for (std::size_t c = 0; c < swarm.x.size(); ++c) EXPECT_EQ(swarm.x[c], 7.0);
    for (int i = 0; i < kParticles; ++i) {
      EXPECT_EQ(swarm.fx[i], 11.0);
      if (i == kLeader) continue;
      EXPECT_EQ(swarm.fy[i], 13.0);
      for (int j = 0; j < n; ++j) EXPECT_EQ(swarm.y[i * n + j], 9.0);
    }
  }

  int n = 0;
  int m = 0;
  Point lb, ub, A, b;
  SolverOptions options;
  Swarm swarm;
  PollState state;
  RunStats stats;
};

double minus_x0(const double* x) { return -x[0]; }
double minus_x1(const double* x) { return -x[1]; }
double flat(const double*) { return 5.0; }

struct PollOutcome {
  Value f;
  double delta_after;
  Point winner_after;  // empty: none remembered
};

TEST_F(PollTest, StepGrowsOnlyWhenTheSameDirectionWinsTwiceInARow) {
  const struct {
    const char* name;
    double idelta, ddelta;
    std::vector<PollOutcome> polls;
  } cases[] = {
      {"same direction", 2.0, 0.5,
       {{minus_x0, 0.5, {1, 0}}, {minus_x0, 1.0, {1, 0}}, {minus_x0, 2.0, {1, 0}}}},
      {"alternating directions", 2.0, 0.5,
       {{minus_x0, 0.5, {1, 0}}, {minus_x1, 0.5, {0, 1}}, {minus_x0, 0.5, {1, 0}}}},
      {"failure forgets the winner", 2.0, 0.5,
       {{minus_x0, 0.5, {1, 0}}, {flat, 0.25, {}}, {minus_x0, 0.25, {1, 0}},
        {minus_x0, 0.5, {1, 0}}}},
      {"other factors", 3.0, 0.25,
       {{minus_x0, 0.5, {1, 0}}, {minus_x0, 1.5, {1, 0}}, {flat, 0.375, {}}}},
  };
  for (const auto& c : cases) {
    for (int vectorized : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (vectorized ? ", all at once" : ", one at a time"));
      reset();
      options.vectorized = vectorized;
      options.idelta = c.idelta;
      options.ddelta = c.ddelta;
      make_swarm({0, 0}, 0.0, 0.5);
      int successes = 0;
      for (const PollOutcome& p : c.polls) {
        // The caller keeps fy equal to the objective at y.
        swarm.fy[kLeader] = p.f(swarm.y.data() + kLeader * n);
        poll(p.f);
        EXPECT_EQ(swarm.delta, p.delta_after);
        EXPECT_EQ(as_point(state.last_winner), p.winner_after);
        if (!p.winner_after.empty()) ++successes;
      }
      EXPECT_EQ(stats.polls_ok, successes);
      EXPECT_EQ(stats.polls, static_cast<int>(c.polls.size()));
      EXPECT_EQ(stats.evals, static_cast<int>(evaluated_points().size()));
    }
  }
}

TEST_F(PollTest, NoFeasibleTrialPointFailsWithoutCallingTheObjective) {
  for (int vectorized : {0, 1}) {
    SCOPED_TRACE(vectorized);
    reset();
    options.vectorized = vectorized;
    lb = ub = {0.5, 0.5};  // the leader sits on a box of width 0
    make_swarm({0.5, 0.5}, 1.0, 0.5);
    stats.evals = 7;
    state.last_winner.assign({1.0, 0.0});
    poll(flat);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(stats.evals, 7);
    EXPECT_EQ(swarm.delta, 0.25);
    EXPECT_TRUE(state.last_winner.empty());
    EXPECT_EQ(leader_best(), (Point{0.5, 0.5}));
    EXPECT_EQ(leader_value(), 1.0);
  }
}

TEST_F(PollTest, ValuesNotStrictlyBelowTheLeaderOrAt1e20AreFailures) {
  const struct {
    const char* name;
    double fy;
    Value f;
  } cases[] = {
      {"equal to the leader", 5.0, flat},
      {"1e20 for an unimproved leader", 1e21, [](const double*) { return 1e20; }},
      {"above 1e20 but below the leader", 1e21, [](const double*) { return 5e20; }},
      {"NaN for an unimproved leader", 1e21, [](const double*) { return kNaN; }},
  };
  for (const auto& c : cases) {
    for (int vectorized : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (vectorized ? ", all at once" : ", one at a time"));
      reset();
      options.vectorized = vectorized;
      make_swarm({0, 0}, c.fy, 0.5);
      state.last_winner.assign({1.0, 0.0});
      poll(c.f);
      EXPECT_EQ(evaluated_points(), (std::vector<Point>{kE0, kE1, kMinusE0, kMinusE1}));
      EXPECT_EQ(stats.evals, 4);
      EXPECT_EQ(stats.polls_ok, 0);
      EXPECT_EQ(swarm.delta, 0.25);
      EXPECT_TRUE(state.last_winner.empty());
      EXPECT_EQ(leader_best(), (Point{0, 0}));
      EXPECT_EQ(leader_value(), c.fy);
    }
  }
}

// e0 0.3, e1 0.1 (both lower the best so far, neither beats the leader's 0),
// -e0 -0.2 (beats it), -e1 -5.
double staircase(const double* x) {
  if (x[0] > 0) return 0.3;
  if (x[1] > 0) return 0.1;
  if (x[0] < 0) return -0.2;
  if (x[1] < 0) return -5.0;
  return 0.0;
}

TEST_F(PollTest, OneAtATimeStopsAtTheFirstImprovementAllAtOnceTakesTheLowest) {
  const struct {
    const char* name;
    Value f;
    int vectorized;
    std::vector<std::vector<Point>> calls;
    Point winner;
    double fy_after;
  } cases[] = {
      {"head improves, one at a time", [](const double* x) { return -x[0] - 2 * x[1]; }, 0,
       {{kE0}}, {1, 0}, -0.5},
      {"head improves, all at once", [](const double* x) { return -x[0] - 2 * x[1]; }, 1,
       {{kE0, kE1, kMinusE0, kMinusE1}}, {0, 1}, -1.0},
      {"tie, one at a time", [](const double* x) { return -std::fabs(x[1]); }, 0,
       {{kE0}, {kE1}}, {0, 1}, -0.5},
      {"tie goes to the earlier direction", [](const double* x) { return -std::fabs(x[1]); }, 1,
       {{kE0, kE1, kMinusE0, kMinusE1}}, {0, 1}, -0.5},
      {"lower but not below the leader walks on", staircase, 0,
       {{kE0}, {kE1}, {kMinusE0}}, {-1, 0}, -0.2},
      {"lower but not below the leader, all at once", staircase, 1,
       {{kE0, kE1, kMinusE0, kMinusE1}}, {0, -1}, -5.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    options.vectorized = c.vectorized;
    make_swarm({0, 0}, 0.0, 0.5);
    poll(c.f);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(stats.evals, static_cast<int>(evaluated_points().size()));
    EXPECT_EQ(stats.polls_ok, 1);
    EXPECT_EQ(as_point(state.last_winner), c.winner);
    EXPECT_EQ(leader_best(), (Point{0.5 * c.winner[0], 0.5 * c.winner[1]}));
    EXPECT_EQ(leader_value(), c.fy_after);
    EXPECT_EQ(swarm.delta, 0.5);
  }
}

TEST_F(PollTest, InfeasibleTrialPointsAreNeverEvaluated) {
  const struct {
    const char* name;
    Point y, lb, ub, A, b;
    Value f;
    double fy;
    std::vector<Point> evaluated;
    Point y_after;
  } cases[] = {
      // e1 and -e0 leave the box; e0 is worse, -e1 better.
      {"bounds", {0, 1}, {0, 0}, {1, 1}, {}, {}, [](const double* x) { return x[0] + 2 * x[1]; },
       2.0, {{0.5, 1}, {0, 0.5}}, {0, 0.5}},
      // x0 + x1 <= 0.3 cuts off e0 and e1; -e0 ties the leader, -e1 wins. The
      // leader is farther than 0.1 from every side, so no cone applies.
      {"linear row", {0, 0}, {-10, -10}, {10, 10}, {1, 1}, {0.3},
       [](const double* x) { return x[1]; }, 0.0, {kMinusE0, kMinusE1}, {0, -0.5}},
  };
  for (const auto& c : cases) {
    for (int vectorized : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (vectorized ? ", all at once" : ", one at a time"));
      reset();
      options.vectorized = vectorized;
      lb = c.lb;
      ub = c.ub;
      A = c.A;
      b = c.b;
      m = static_cast<int>(c.b.size());
      make_swarm(c.y, c.fy, 0.5);
      said.text.clear();
      poll(c.f);
      EXPECT_EQ(said.text, "");  // a feasible leader raises no diagnostics
      EXPECT_EQ(evaluated_points(), c.evaluated);
      EXPECT_EQ(calls.size(), vectorized ? 1u : c.evaluated.size());
      EXPECT_EQ(stats.evals, static_cast<int>(c.evaluated.size()));
      EXPECT_EQ(leader_best(), c.y_after);
      EXPECT_EQ(leader_value(), c.f(c.y_after.data()));
    }
  }
}

TEST_F(PollTest, SuccessMovesOnlyTheLeadersBestByExactlyDelta) {
  for (int vectorized : {0, 1}) {
    SCOPED_TRACE(vectorized);
    reset();
    options.vectorized = vectorized;
    make_swarm({0.3, -1.7}, 0.0, 0.1);
    poll(minus_x0);
    const Point moved = {1.0 * 0.1 + 0.3, 0.0 * 0.1 + -1.7};
    EXPECT_EQ(leader_best(), moved);
    EXPECT_EQ(leader_value(), -moved[0]);
    EXPECT_EQ(swarm.delta, 0.1);
    expect_others_untouched();
  }
}

// The basis is built once per run; the poll step walks the one it is handed.
TEST_F(PollTest, WalksTheBasisItIsGivenAndNeverRebuildsIt) {
  make_swarm({0, 0}, 0.0, 0.5);
  options.pollbasis = 1;  // would warn if the poll step built a basis again
  const PollDirection* head = &state.basis.front();
  said.text.clear();
  poll(minus_x0);
  EXPECT_EQ(said.text, "");
  EXPECT_EQ(&state.basis.front(), head);
  EXPECT_EQ(std::distance(state.basis.begin(), state.basis.end()), 4);

  reset();
  make_swarm({0, 0}, 0.0, 0.5);
  state.basis.clear();
  const double diagonal[] = {1, 1};
  add_direction_pair(2, diagonal, state.basis);
  poll(minus_x0);
  EXPECT_EQ(evaluated_points(), (std::vector<Point>{{0.5, 0.5}, {-0.5, -0.5}}));
  EXPECT_EQ(leader_best(), (Point{0.5, 0.5}));
}

// The trial points go to the objective in calls of at most 2^21 values, in
// list order: the 2n coordinate directions in one call up to n = 1024, in
// more beyond, so that a poll's storage stays linear in n.
TEST_F(PollTest, ManyLargeTrialPointsGoInBlocksOfAtMostTwoToTheTwentyOneValues) {
  const struct {
    int n;
    std::vector<std::size_t> calls;
  } cases[] = {{1024, {2048}}, {1025, {2046, 4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    reset();
    make_swarm(Point(static_cast<std::size_t>(c.n), 0.0), 0.0, 0.5);
    poll([](const double* x) { return x[1] - x[0]; });
    std::vector<std::size_t> sizes;
    for (const auto& call : calls) sizes.push_back(call.size());
    EXPECT_EQ(sizes, c.calls);
    const std::vector<Point> points = evaluated_points();
    ASSERT_EQ(points.size(), static_cast<std::size_t>(2 * c.n));
    for (std::size_t k = 0; k < points.size(); ++k) {
      Point expected(static_cast<std::size_t>(c.n), 0.0);
      expected[k % c.n] = k < static_cast<std::size_t>(c.n) ? 0.5 : -0.5;
      if (points[k] != expected) ADD_FAILURE() << "trial point " << k << " out of order";
    }
    EXPECT_EQ(stats.evals, 2 * c.n);
    EXPECT_EQ(as_point(state.last_winner)[0], 1.0);  // e_0 and -e_1 tie: the earlier wins
    EXPECT_EQ(leader_value(), -0.5);
  }
}

// A failed evaluation that ends the run ends the poll: no later block goes out.
TEST_F(PollTest, AFailedEvaluationStopsTheBlocksThatFollow) {
  const int n = 1025;  // two blocks: 2046 points, then 4
  const struct {
    long failing;
    std::size_t calls;
    int evals;
    double fy_after;
  } cases[] = {
      {10, 1, 11, 0.0},       // in the first block: e_0 .. e_9 only tie the leader
      {2047, 2, 2048, -0.5},  // the second point of the second: its first, -e_1021, wins
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    reset();
    options.evalerrors = 0;
    make_swarm(Point(static_cast<std::size_t>(n), 0.0), 0.0, 0.5);
    failing_point = c.failing;
    poll([](const double* x) { return x[1021]; }, failing_objective);
    failing_point = -1;
    EXPECT_EQ(calls.size(), c.calls);
    EXPECT_EQ(stats.evals, c.evals);
    EXPECT_EQ(leader_value(), c.fy_after);
  }
}

// A limit reached during a block ends the poll there: the blocks that follow
// stay unsent, and the best of the points evaluated still wins. The clock
// stands still until the first call moves it past the deadline.
double clock_now = 0.0;
double stopped_clock() { return clock_now; }
enum class Limit { time, interrupt };
Limit limit_to_reach = Limit::time;

int objective_reaching_the_limit(void* context, int n, int k, const double* points,
                                 double* values) {
  if (limit_to_reach == Limit::time) {
    clock_now = 10.0;
  } else {
    the_stop.request();
  }
  return recording_objective(context, n, k, points, values);
}

TEST_F(PollTest, ALimitReachedInABlockStopsTheBlocksThatFollow) {
  const struct {
    int n;
    int vectorized;
    Limit limit;
    double fy_after;
  } cases[] = {
      {1025, 1, Limit::time, -0.5},  // two blocks, 2046 points then 4: e_1 in the first wins
      {1025, 1, Limit::interrupt, -0.5},
      {2, 0, Limit::time, 0.0},  // a point a call: e_1 would win, second
      {2, 0, Limit::interrupt, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + (c.limit == Limit::time ? " time" : " interrupt"));
    reset();
    options.vectorized = c.vectorized;
    options.maxtime = 1.0;
    options.monotonic = stopped_clock;
    clock_now = 0.0;
    limit_to_reach = c.limit;
    make_swarm(Point(static_cast<std::size_t>(c.n), 0.0), 0.0, 0.5);
    poll(minus_x1, objective_reaching_the_limit);
    the_stop.clear();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(stats.polls, 1);
    EXPECT_EQ(leader_value(), c.fy_after);
  }
}

// A coordinate trial point keeps the leader's other coordinates: outside a
// bound in one of them, the leader leaves every trial point along the
// others outside it too, whatever the rows say. Three rows through the
// leader and the bound it is beyond are more than n = 2 nearly active
// constraints, so the basis is polled; e0 passes every row and its own
// bound, and only x1 = 1.5 keeps it out.
TEST_F(PollTest, ALeaderOutsideABoundKeepsTheTrialPointsAlongOtherAxesOutside) {
  lb = {0, 0};
  ub = {1, 1};
  A = {-1, -1, -1, 0, 0.1, -0.1};  // rows -x0, -x0 + 0.1 x1, -x0 - 0.1 x1
  b = {-0.5, -0.35, -0.65};
  m = 3;
  make_swarm({0.5, 1.5}, 10.0, 0.5);
  poll([](const double* x) { return x[0] + x[1]; });
  EXPECT_EQ(evaluated_points(), std::vector<Point>{});
  EXPECT_TRUE(state.cone.empty());
}

TEST_F(PollTest, InfeasibleLeaderIsReported) {
  const std::string bound = "Leader Particle is not bound feasible\nThis should not happen!!!\n";
  const std::string linear = "Leader particle 1 is not linear feasible\nThis should not happen!!!\n";
  const struct {
    const char* name;
    Point y;
    bool rows;  // A = I, b = (1, 1) inside [-10, 10]^2, else no rows and [0, 1]^2
    std::string output;
  } cases[] = {
      {"above one bound", {2, 0.5}, false, bound},
      {"outside two bounds", {2, -1}, false, bound + bound},
      {"below one bound", {-1, 0.5}, false, bound},
      {"on the bounds", {1, 0}, false, ""},
      {"NaN coordinate", {kNaN, 0.5}, false, ""},
      {"one row", {0.5, 1.5}, true,
       "Linear constraint 1 is -0.500000 and should be greater than zero\n" + linear},
      {"two rows", {2, 3}, true,
       "Linear constraint 0 is -1.000000 and should be greater than zero\n"
       "Linear constraint 1 is -2.000000 and should be greater than zero\n" + linear},
      {"within tol", {0.5, 1.000005}, true, ""},
      {"row and bound", {20, 0}, true,
       "Linear constraint 0 is -19.000000 and should be greater than zero\n" + linear + bound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    if (c.rows) {
      lb = {-10, -10};
      ub = {10, 10};
      A = {1, 0, 0, 1};
      b = {1, 1};
      m = 2;
    } else {
      lb = {0, 0};
      ub = {1, 1};
    }
    make_swarm(c.y, 0.0, 0.5);
    said.text.clear();
    poll([](const double*) { return 0.0; });
    EXPECT_EQ(said.text, c.output);
  }
}

}  // namespace
}  // namespace ostrel
