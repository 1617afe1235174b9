#include "ellipsoid/step_collapse.h"

#include <gtest/gtest.h>

#include <vector>

namespace ostrel {
namespace {

constexpr double kVanished = 1e-8;
constexpr double kLeft = 70.0;

struct Step {
  double alpha;
  int row;
  double left = kLeft;
};

struct Case {
  const char *name;
  std::vector<Step> steps;
  int fires_at;  // index of the step that reports the collapse; -1: none does
};

int first_collapse(const std::vector<Step> &steps) {
  StepCollapse collapse;
  for (std::size_t k = 0; k < steps.size(); ++k)
    if (collapse.collapsed(steps[k].alpha, steps[k].row, kVanished, steps[k].left))
      return static_cast<int>(k);
  return -1;
}

// Each step a third of the one before, the bound of the rule itself.
std::vector<Step> thirds(int count, int row, double left = kLeft) {
  std::vector<Step> steps;
  double alpha = 0.5;
  for (int k = 0; k < count; ++k, alpha *= StepCollapse::kRatio)
    steps.push_back({alpha, row, left});
  return steps;
}

TEST(StepCollapse, FiresOnThreeShrinkingStepsBoundByOneRowThatVanishInTime) {
  const double q = 0.25;  // a damping factor of 0.75
  const Case cases[] = {
      {"quartering steps at one row",
       {{0.1, 4}, {0.1 * q, 4}, {0.1 * q * q, 4}, {0.1 * q * q * q, 4}, {1e-4, 4}},
       3},
      {"exactly a third each time", thirds(5, 2), 3},
      {"two shrinks are not yet a collapse", thirds(3, 2), -1},
      {"a little more than a third",
       {{0.1, 1}, {0.034, 1}, {0.0116, 1}, {0.004, 1}, {0.0014, 1}},
       -1},
      {"another row binds on the way",
       {{0.1, 1}, {0.025, 1}, {0.006, 7}, {0.0015, 7}, {4e-4, 7}, {1e-4, 7}},
       5},
      {"the slack of no row binds", thirds(6, -1), -1},
      {"a longer step starts over",
       {{0.1, 3}, {0.025, 3}, {0.006, 3}, {0.5, 3}, {0.1, 3}, {0.025, 3}, {0.006, 3}, {0.0015, 3}},
       6},
      // 1e-2 / 3^12 is above 1e-8, 1e-2 / 3^13 below: the limit would
      // come before the step vanished.
      {"too few iterations left", {{0.64, 5, 12}, {0.16, 5, 12}, {0.04, 5, 12}, {0.01, 5, 12}}, -1},
      {"just enough iterations left",
       {{0.64, 5, 13}, {0.16, 5, 13}, {0.04, 5, 13}, {0.01, 5, 13}},
       3},
  };
  for (const Case &c : cases) EXPECT_EQ(first_collapse(c.steps), c.fires_at) << c.name;
}

}  // namespace
}  // namespace ostrel
