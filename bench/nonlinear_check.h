#pragma once
// What ASL makes of a point of a problem with nonlinear constraints, by the
// rule the nonlinear benchmark judges every answer by, and the check of a
// catalogue problem against its published minimum.
#include <string>
#include <vector>

#include "bench/nonlinear_catalogue.h"

namespace ostrel::bench {

// A nonlinear constraint holds when it misses its side by at most this much
// of max(1, |side|).
constexpr double kNonlinearFeastol = 1e-6;

// The point as ASL sees it through the .nl at `stub`: its value, its largest
// scaled miss of a nonlinear constraint (infinite when one cannot be
// evaluated), and whether it keeps the box and the linear rows.
struct CheckedPoint {
  double f = 0.0, violation = 0.0;
  bool inside = false;
  bool feasible() const { return inside && violation <= kNonlinearFeastol; }
};
CheckedPoint check_point(const std::string& stub, const std::vector<double>& x);

// Why the .nl at `stub`, written from `problem`, does not hold its published
// minimum: x* outside the box or a row, a constraint missed by more than the
// tolerance, f(x*) other than f* (by more than 1e-6 of max(1, |f*|)), or a
// feasible random point of the box below f* by more than the success
// tolerance. Empty when it holds it.
std::string check_catalogue(const NonlinearProblem& problem, const std::string& stub);

}  // namespace ostrel::bench
