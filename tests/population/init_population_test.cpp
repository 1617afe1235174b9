/*
 * Checks that a swarm's starting positions follow exactly from the bounds, the guess and the
 * sequence of random draws. Each test sizes and prefills the arrays with allocate, then calls run,
 * which reseeds the source, calls init_population and keeps the messages it printed. Expected
 * positions are recomputed from a second source given the same seed, so most comparisons are exact
 * and a draw added, dropped or reordered makes them fail. allocate has to come before run, because
 * run takes its sizes from the fixture.
 */
#include "population/init_population.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/random.h"
#include "tests/support/transcript.h"

namespace ostrel {
namespace {

using Vec = std::vector<double>;

constexpr double kFree = 1e20;  // an absent side, at the threshold itself
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reseeds the source and takes the draw the optimizer's seeding takes.
void seed(RandomSource& random, int value) {
  random.reseed(value);
  random.uniform();
}

// The next `count` numbers a source gives after seed(value).
Vec draws_after_seed(int value, int count) {
  // A local source replays the sequence, so the fixture's own source keeps its place.
  RandomSource random;
  seed(random, value);
  Vec u(static_cast<std::size_t>(count));
  for (double& d : u) d = random.uniform();
  return u;
}

// Maps a draw from (0, 1) onto (-1, 1): 0.5 gives 0 and 0.75 gives 0.25 + 0.25 = 0.5.
double symmetric(double u) { return (u - 0.5) + (u - 0.5); }

class InitPopulationTest : public ::testing::Test {
 protected:
  // Arrays for s particles, filled with values the routine must overwrite
  // (x, v, fy, active) or leave alone (y, fx).
  void allocate(int particles, int dimension) {
    s = particles;
    n = dimension;
    const std::size_t cells = static_cast<std::size_t>(s) * n;
    // Starting from a fresh Swarm keeps results of an earlier run in the same test from passing as
    // new ones.
    pop = Swarm{};
    pop.x.assign(cells, -99.0);
    pop.v.assign(cells, 3.0);
    pop.y.assign(cells, 4.0);
    pop.fx.assign(s, 5.0);
    pop.fy.assign(s, 6.0);
    pop.active.assign(s, 0);
    pop.active_list = {3, 1};  // replaced, not appended to
    pop.scale = 2.5;
  }

  // Returns init_population's result. The source is left just past the last draw used, so a test
  // can take one more number to count the draws.
  int run(const Vec& lb, const Vec& ub, const Vec* guess, int seed_value = 7) {
    seed(random, seed_value);
    const Constraints problem{n, lb.data(), ub.data(), 0, nullptr, nullptr};
    Transcript said;
    const FirstSwarmSettings settings{options.delta, options.spread_radius, options.iprint, {},
                                      said.messages()};
    const int result = init_population(problem, settings, s, guess ? 1 : 0,
                                       guess ? guess->data() : nullptr, random, pop);
    output = said.text;
    return result;
  }

  double x(int i, int j) const { return pop.x[static_cast<std::size_t>(i) * n + j]; }

  // With s = 3 the active list must be exactly 0, 1, 2; appending to the prefilled list would give
  // 3, 1, 0, 1, 2 and fail.
  void expect_ready_to_start() const {
    Buffer<int> every;
    for (int i = 0; i < s; ++i) {
      EXPECT_EQ(pop.fy[i], 1e21);
      EXPECT_EQ(pop.active[i], 1);
      EXPECT_EQ(pop.fx[i], 5.0);
      every.push_back(i);
    }
    EXPECT_EQ(pop.active_list, every);
    for (double v : pop.v) EXPECT_EQ(v, 0.0);
    for (double y : pop.y) EXPECT_EQ(y, 4.0);
    EXPECT_EQ(pop.scale, 2.5);
    EXPECT_EQ(pop.delta, options.delta);
  }

  int s = 0, n = 0;
  SolverOptions options;
  RandomSource random;
  Swarm pop;
  std::string output;
};

TEST_F(InitPopulationTest, GuessFirstThenOneDrawPerBoxedCoordinate) {
  options.delta = 0.3;
  allocate(3, 2);
  const Vec lb = {-1, 2}, ub = {3, 5}, guess = {0.25, 4.5};
  ASSERT_EQ(run(lb, ub, &guess), 0);
  EXPECT_EQ(output, "");
  EXPECT_EQ(x(0, 0), 0.25);
  EXPECT_EQ(x(0, 1), 4.5);
  const double next = random.uniform();

  // Guesses take no draws; particles 1 and 2 take one per coordinate, in order.
  const Vec u = draws_after_seed(7, 5);
  for (int i = 1; i < 3; ++i) {
    for (int j = 0; j < 2; ++j) {
      EXPECT_EQ(x(i, j), lb[j] + u[(i - 1) * 2 + j] * (ub[j] - lb[j])) << i << "," << j;
    }
  }
  // Two drawn particles of two coordinates use u[0] to u[3], so the source's next number must be
  // u[4].
  EXPECT_EQ(next, u[4]);
  expect_ready_to_start();
}

// One guess for zero particles only prints advice: the result is still 0, and the guess must not
// be written into the empty arrays.
TEST_F(InitPopulationTest, MoreGuessesThanParticlesAsksForALargerSwarm) {
  allocate(0, 2);
  const Vec lb = {0, 0}, ub = {1, 1}, guess = {0.5, 0.5};
  EXPECT_EQ(run(lb, ub, &guess), 0);
  EXPECT_EQ(output, "Populations should be increased to 1 particles\n");
  EXPECT_TRUE(pop.x.empty());
}

TEST_F(InitPopulationTest, GuessIsProjectedOntoTheBounds) {
  const struct {
    Vec guess, particle;
  } cases[] = {
      {{-5, 3}, {0, 1}},
      {{-1e-9, 1 + 1e-9}, {0, 1}},
      {{0.25, 1}, {0.25, 1}},
      {{kNaN, 2}, {kNaN, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.guess[0] << ", " << c.guess[1]);
    // With a single particle the guess fills the whole swarm, so projection is tested without
    // draws.
    allocate(1, 2);
    ASSERT_EQ(run({0, 0}, {1, 1}, &c.guess), 0);
    EXPECT_EQ(output, "");
    // NaN compares unequal even to itself, so EXPECT_EQ could not confirm that it came through the
    // projection.
    if (std::isnan(c.particle[0])) {
      EXPECT_TRUE(std::isnan(x(0, 0)));
    } else {
      EXPECT_EQ(x(0, 0), c.particle[0]);
    }
    EXPECT_EQ(x(0, 1), c.particle[1]);
    expect_ready_to_start();
  }
}

TEST_F(InitPopulationTest, BoxedDrawsIgnoreTheGuess) {
  const Vec lb = {-1, 2}, ub = {3, 5}, far_guess = {100, -100};
  // One particle more than in the second run, because the guess occupies particle 0; both runs
  // then draw 40 particles.
  allocate(41, 2);
  ASSERT_EQ(run(lb, ub, &far_guess), 0);
  const Buffer<double> with_guess = pop.x;
  allocate(40, 2);
  ASSERT_EQ(run(lb, ub, nullptr), 0);
  EXPECT_EQ(output, "");
  // Without a guess particle i takes the draws that particle i+1 takes with one.
  EXPECT_EQ(Buffer<double>(with_guess.begin() + 2, with_guess.end()), pop.x);
  for (int i = 0; i < s; ++i) {
    for (int j = 0; j < n; ++j) {
      EXPECT_GT(x(i, j), lb[j]);
      EXPECT_LT(x(i, j), ub[j]);
    }
  }
  expect_ready_to_start();
}

TEST_F(InitPopulationTest, UnboundedSidesSpreadAroundTheGuess) {
  const struct {
    const char* name;
    Vec lb, ub, guess;
    double spread_setting;
    Vec half_width;  // coordinate j is drawn as guess_j + (2u-1) * half_width_j
  } cases[] = {
      {"free, small guess", {-kFree, -kFree}, {kFree, kFree}, {2, 0}, 10.0, {10, 10}},
      {"free, large guess", {-kFree, -kFree}, {kFree, kFree}, {5, 0}, 10.0, {25, 25}},
      {"free, spread setting", {-kFree, -kFree}, {kFree, kFree}, {2, 0}, 4.0, {4, 4}},
      // The radius comes from the projected guess (1, 0), not from (100, 0).
      {"radius after projection", {0, -kFree}, {1, kFree}, {100, 0}, 10.0, {0, 10}},
      {"lower side only", {0, 0}, {kFree, kFree}, {3, -3}, 10.0, {3, -3}},
      {"upper side only", {-kFree, -kFree}, {0, 0}, {-3, 3}, 10.0, {3, -3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    options.spread_radius = c.spread_setting;
    allocate(50, 2);
    ASSERT_EQ(run(c.lb, c.ub, &c.guess), 0);
    EXPECT_EQ(output, "");
    // Particle 0 is the guess and takes no draws, so 50 particles need 2 * 49 = 98 numbers.
    const Vec u = draws_after_seed(7, 2 * (s - 1));
    for (int i = 1; i < s; ++i) {
      for (int j = 0; j < 2; ++j) {
        const double draw = u[(i - 1) * 2 + j];
        // The boxed coordinate still uses up its draw, so the index into u counts it even though
        // the check is skipped.
        if (c.half_width[j] == 0) continue;  // boxed: covered elsewhere
        EXPECT_EQ(x(i, j), c.guess[j] + symmetric(draw) * c.half_width[j]) << i << "," << j;
        // A negative half width mirrors the draw: guess -3, half width -3 and u = 0.75 give -3 +
        // 0.5 * -3 = -4.5. The interval around the guess needs the magnitude.
        const double w = std::fabs(c.half_width[j]);
        EXPECT_GT(x(i, j), c.guess[j] - w);
        EXPECT_LT(x(i, j), c.guess[j] + w);
      }
    }
    expect_ready_to_start();
  }
}

// One absent side is enough to fail: coordinate 1 has a lower bound of 0 but no upper one.
TEST_F(InitPopulationTest, UnboundedCoordinateWithoutGuessFails) {
  allocate(3, 2);
  EXPECT_EQ(run({0, 0}, {1, kFree}, nullptr), 1);
  EXPECT_EQ(output,
            "No finite bounds on all variables and no initial guess provided\n"
            "Unable to obtain initial population\n");
}

TEST_F(InitPopulationTest, SameSeedSamePopulation) {
  // Mixes a free, a lower-bounded and a boxed coordinate, so each kind of draw has to repeat.
  const Vec lb = {-kFree, 0, -1}, ub = {kFree, kFree, 1}, guess = {1, 2, 0};
  allocate(10, 3);
  ASSERT_EQ(run(lb, ub, &guess, 12345), 0);
  const Buffer<double> first = pop.x;
  allocate(10, 3);
  ASSERT_EQ(run(lb, ub, &guess, 12345), 0);
  EXPECT_EQ(pop.x, first);
  allocate(10, 3);
  ASSERT_EQ(run(lb, ub, &guess, 54321), 0);
  // Particle 0 is the same guess under either seed, so the difference must come from the drawn
  // particles.
  EXPECT_NE(pop.x, first);
}

}  // namespace
}  // namespace ostrel
