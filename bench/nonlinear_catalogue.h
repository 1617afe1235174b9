#pragma once
// Published problems with nonlinear constraints, for `ostrel nonlinear=1`:
// each as a .nl problem (the nonlinear constraints first, then linear rows)
// with its published minimiser and minimum.
#include <string>
#include <vector>

#include "tests/support/nl_writer.h"

namespace ostrel::bench {

struct NonlinearProblem {
  testing::nl::Problem problem;  // every variable boxed, one objective
  std::vector<double> x_star;    // a published global minimiser
  double f_star;                 // the published global minimum
  std::string source;            // where it comes from, and what was changed
};

std::vector<NonlinearProblem> nonlinear_catalogue();

}  // namespace ostrel::bench
