#include "optimizer/progress.h"

#include <gtest/gtest.h>

#include "core/records.h"
#include "tests/support/transcript.h"

namespace ostrel {
namespace {

TEST(ProgressLine, FirstCallPrintsTheHeadAndTheUnimprovedValue) {
  Swarm s;
  s.fy.assign(4, kUnimproved);
  Transcript said;
  print_progress(said.messages(), {2, 4, 0, 0, &s});
  EXPECT_EQ(said.text,
            "\n  Iter     Leader     Objective  \n  -------------------------------\n"
            "       0      0   1.000000e+21\n");
}

TEST(ProgressLine, LaterCallsPrintOnlyTheLine) {
  Swarm s;
  s.fy = {5.0, 4.0, 3.0, -0.125};
  Transcript said;
  print_progress(said.messages(), {2, 4, 25, 3, &s});
  EXPECT_EQ(said.text, "      25      3   -1.250000e-01\n");
}

}  // namespace
}  // namespace ostrel
