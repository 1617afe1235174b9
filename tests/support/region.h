#pragma once
// A feasible set held in vectors, for the tests' tables of problems: the box
// and the rows A x <= b (m x n, column by column), seen the way the
// optimizer sees it.
#include <vector>

#include "core/constraints.h"

namespace ostrel::testing {

struct Region {
  int n = 0;
  std::vector<double> lb, ub;
  int m = 0;
  std::vector<double> A, b;

  Constraints view() const {
    return {n, lb.data(), ub.data(), m, m ? A.data() : nullptr, m ? b.data() : nullptr};
  }
};

}  // namespace ostrel::testing
