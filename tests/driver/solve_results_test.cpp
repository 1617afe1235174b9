// The one table from which the solution file's solve code comes.
#include <gtest/gtest.h>

#include "driver/solve_results.h"

namespace ostrel {
namespace {

struct Outcome {
  ExitCode exit;
  StopReason stop;
  int code;
};

// AMPL's ranges: 0-99 solved, 400-499 stopped by a limit with a point,
// 500-599 failure.
TEST(SolveResultFor, FollowsAmplsRanges) {
  const Outcome outcomes[] = {
      {ExitCode::normal, StopReason::velocity, 0},
      {ExitCode::normal, StopReason::single_particle, 0},
      {ExitCode::normal, StopReason::iterations, 400},
      {ExitCode::normal, StopReason::evaluations, 401},
      {ExitCode::normal, StopReason::output_fn, 402},
      {ExitCode::normal, StopReason::interrupted, 402},
      {ExitCode::abnormal, StopReason::none, 500},
      {ExitCode::no_population, StopReason::none, 501},
      // A failure is a failure whatever the stop reason left behind.
      {ExitCode::abnormal, StopReason::iterations, 500},
      {ExitCode::no_population, StopReason::velocity, 501},
      // Never produced; should they ever be, they are not reported as solved.
      {ExitCode::normal, StopReason::none, 500},
      {ExitCode::no_memory, StopReason::none, 500},
  };
  for (const Outcome& o : outcomes) {
    EXPECT_EQ(solve_result_for(o.exit, o.stop), o.code)
        << "exit " << static_cast<int>(o.exit) << ", stop " << static_cast<int>(o.stop);
  }
}

}  // namespace
}  // namespace ostrel
