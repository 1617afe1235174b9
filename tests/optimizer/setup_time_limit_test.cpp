// The time limit during the set-up of the first swarm: the inscribed
// ellipsoid of thousands of rows takes seconds an iteration, and a limit that
// passes there ends the run before its first evaluation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optimizer/optimize.h"
#include "tests/support/transcript.h"

namespace ostrel {
namespace {

// Reads 0 the first time (the run's start), then a time far past any limit.
double clock_reading = 0.0;
double jumping_clock() {
  const double now = clock_reading;
  clock_reading = 1e6;
  return now;
}
std::time_t fixed_calendar() { return 1700000000; }

int never_called(void*, int, int, const double*, double*) {
  ADD_FAILURE() << "the objective was evaluated";
  return 0;
}

TEST(SetupTimeLimit, EndsTheFirstSwarmsEllipsoidWithoutAPoint) {
  clock_reading = 0.0;
  SolverOptions settings;
  settings.maxtime = 10.0;
  settings.monotonic = jumping_clock;
  settings.calendar = fixed_calendar;
  settings.iprint = 0;
  const std::vector<double> lb(2, -1.0), ub(2, 1.0), A = {1.0, 1.0}, b = {1.0};
  Transcript said;
  const Summary run = optimize(settings, {2, lb.data(), ub.data(), 1, A.data(), b.data()},
                               {never_called, nullptr}, nullptr, said.hooks());
  const std::string& out = said.text;
  EXPECT_EQ(run.stop, StopReason::time_limit);
  EXPECT_EQ(run.exit_code, ExitCode::no_value);
  EXPECT_TRUE(run.best_point.empty());
  EXPECT_NE(out.find("Generating ellipsoid\n\n\nStopping due to time limit\n\n"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("iterations\n"), std::string::npos) << "the run went on to its report:\n" << out;
}

}  // namespace
}  // namespace ostrel
