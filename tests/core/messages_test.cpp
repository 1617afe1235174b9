#include "core/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/transcript.h"

namespace ostrel {
namespace {

TEST(Messages, FormatTextsOfAnyLength) {
  Transcript said;
  const Messages messages = said.messages();
  messages.say("%d & %.4f\n", 7, 0.5);
  const std::string long_part(1000, 'x');
  messages.say("[%s]", long_part.c_str());
  EXPECT_EQ(said.text, "7 & 0.5000\n[" + long_part + "]");
}

TEST(Messages, WithoutASinkNothingIsSaid) {
  const Messages none;
  EXPECT_TRUE(none.silent());
  none.say("%s", "lost");  // must not crash
}

TEST(RunHooks, AStopIsRequestedOnlyThroughTheRequest) {
  RunHooks hooks;
  EXPECT_FALSE(hooks.stop_requested());
  StopFlag stop;
  hooks.stop = &stop;
  EXPECT_FALSE(hooks.stop_requested());
  stop.request();
  EXPECT_TRUE(hooks.stop_requested());
  stop.clear();
  EXPECT_FALSE(hooks.stop_requested());
}

}  // namespace
}  // namespace ostrel
