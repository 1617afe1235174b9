/*
 * Holds the solver's settings to their ranges, names and switching rule. check_settings answers
 * with an empty string or the message for one refused setting, while find_setting gives the entry
 * through which setting_value reads a SolverOptions. feature_on turns a three-way setting and the
 * restart count into a yes or no.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace ostrel {
namespace {

TEST(Settings, TheDefaultsLieInTheirRanges) { EXPECT_EQ(check_settings(SolverOptions{}), ""); }

TEST(Settings, TheFirstSettingOutsideItsRangeIsNamed) {
  struct Case {
    void (*change)(SolverOptions&);
    const char* refusal;
  };
  // NaN fails every ordered comparison, so a check for tol <= 0 alone would let it pass.
  const Case cases[] = {
      {[](SolverOptions& o) { o.ddelta = 1.0; }, "ddelta=1 is out of range: it must be > 0 and < 1"},
      {[](SolverOptions& o) { o.size = 0; }, "size=0 is out of range: it must be >= 1"},
      {[](SolverOptions& o) { o.tol = std::nan(""); }, "tol=nan is out of range: it must be > 0"},
      {[](SolverOptions& o) { o.threads = 257; },
       "threads=257 is out of range: it must be >= 1 and <= 256"},
      {[](SolverOptions& o) { o.descent = 2; }, "descent=2 is out of range: it must be >= -1 and <= 1"},
      {[](SolverOptions& o) {
         // Both values are out of range, yet the message names cognitial alone.
         o.cognitial = INFINITY;
         o.vectorized = 3;
       },
       "cognitial=inf is out of range: it must be finite"},
  };
  for (const Case& c : cases) {
    SolverOptions o;
    c.change(o);
    EXPECT_EQ(check_settings(o), c.refusal);
  }
}

TEST(Settings, FoundByNameWithTheirValues) {
  SolverOptions o;
  o.maxf = 1234;
  o.tol = 0.25;
  const Setting* maxf = find_setting("maxf");
  const Setting* tol = find_setting("tol");
  ASSERT_NE(maxf, nullptr);
  ASSERT_NE(tol, nullptr);
  EXPECT_EQ(setting_value(o, *maxf), 1234.0);
  EXPECT_EQ(setting_value(o, *tol), 0.25);
  EXPECT_EQ(find_setting("output_fn"), nullptr);
  // A prefix of maxf is not enough: the whole name must match.
  EXPECT_EQ(find_setting("max"), nullptr);
}

TEST(Settings, AFeatureFollowsRestartsUnlessItIsNamed) {
  struct Case {
    int setting, restarts;
    bool on;
  };
  // With -1 the feature is on from one restart up; 0 and 1 decide whatever the count.
  const Case cases[] = {{-1, 0, false}, {-1, 1, true}, {-1, 5, true}, {0, 0, false},
                        {0, 3, false},  {1, 0, true},  {1, 3, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(feature_on(c.setting, c.restarts), c.on) << c.setting << " " << c.restarts;
  }
}

}  // namespace
}  // namespace ostrel
