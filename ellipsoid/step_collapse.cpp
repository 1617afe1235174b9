#include "ellipsoid/step_collapse.h"

#include <cmath>

namespace ostrel {

namespace {

// Whether kRatio^iterations * alpha < vanished: the comparison in logarithms,
// so that no power underflows.
bool vanishes_within(double alpha, double vanished, double iterations) {
  return std::log(alpha) + iterations * std::log(StepCollapse::kRatio) < std::log(vanished);
}

}  // namespace

bool StepCollapse::collapsed(double alpha, int binding_row, double vanished,
                             double iterations_left) {
  const bool shrank = binding_row >= 0 && binding_row == last_row_ && alpha <= kRatio * last_alpha_;
  collapsed_steps_ = shrank ? collapsed_steps_ + 1 : 0;
  last_alpha_ = alpha;
  last_row_ = binding_row;
  return collapsed_steps_ >= kSteps && vanishes_within(alpha, vanished, iterations_left);
}

}  // namespace ostrel
