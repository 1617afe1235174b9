#include "ellipsoid/analytic_centre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/counted_stop.h"

namespace ostrel {
namespace {

constexpr double kTol = 1e-8;

struct System {
  int m = 0, n = 0;
  std::vector<double> A, b;  // A column by column

  // Appends the row a x <= rhs, times `scale` (which leaves the polytope as it is).
  void add_row(const std::vector<double>& a, double rhs, double scale = 1.0) {
    std::vector<double> grown(static_cast<std::size_t>(m + 1) * n);
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i < m; ++i) grown[i + j * (m + 1)] = A[i + j * m];
      grown[m + j * (m + 1)] = scale * a[j];
    }
    A = grown;
    b.push_back(scale * rhs);
    ++m;
  }
  int centre(std::vector<double>& x, const StopRequest& stop = {}) const {
    return analytic_centre(m, n, A.data(), b.data(), 0, kTol, x.data(), stop);
  }
};

std::vector<double> unit(int n, int j, double sign) {
  std::vector<double> e(n, 0.0);
  e[j] = sign;
  return e;
}

// The box [lo, hi] and then the corner simplex {x >= 0, sum x <= total},
// whose centre is total / (n + 1) in every coordinate; each row scaled by
// its own factor, which the analytic centre does not see (the deepest point
// does: a long row scaled down pulls it towards the row's own face).
struct CentreCase {
  const char* name;
  System system;
  std::vector<double> start, centre;
  double width;  // the polytope's extent, the scale of the centre's error
};

System box(const std::vector<double>& lo, const std::vector<double>& hi) {
  System s;
  s.n = static_cast<int>(lo.size());
  for (int j = 0; j < s.n; ++j) {
    s.add_row(unit(s.n, j, 1.0), hi[j], 1.0 + j);
    s.add_row(unit(s.n, j, -1.0), -lo[j], 0.5);
  }
  return s;
}

System corner_simplex(int n, double total) {
  System s;
  s.n = n;
  for (int j = 0; j < n; ++j) s.add_row(unit(n, j, -1.0), 0.0, 3.0);
  s.add_row(std::vector<double>(n, 1.0), total, 1.0 / std::sqrt(n));
  return s;
}

TEST(AnalyticCentre, BoxAndCornerSimplexGiveTheirKnownCentres) {
  const int n = 40;
  const std::vector<CentreCase> cases = {
      {"box", box({-1, 0, 2}, {3, 10, 2.5}), {-0.9, 9.0, 2.1}, {1, 5, 2.25}, 10},
      {"corner simplex", corner_simplex(n, 100), std::vector<double>(n, 0.01),
       std::vector<double>(n, 100.0 / (n + 1)), 100},
  };
  for (const CentreCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x = c.start;
    ASSERT_EQ(c.system.centre(x), 0);
    for (std::size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(x[j], c.centre[j], 10 * kTol * c.width);
  }
}

TEST(AnalyticCentre, NoCentreWithoutAnInteriorStartOrABoundedHessian) {
  System strip = box({0, 0}, {1, 1});
  std::vector<double> outside = {2, 0.5};
  EXPECT_EQ(strip.centre(outside), kCentreUnusable);
  EXPECT_EQ(outside, (std::vector<double>{2, 0.5}));

  System half_plane;  // one row in the plane: the Hessian has rank one
  half_plane.n = 2;
  half_plane.add_row({1, 1}, 1);
  std::vector<double> below = {0, 0};
  EXPECT_EQ(half_plane.centre(below), kCentreUnusable);
}

TEST(AnalyticCentre, ARequestToStopEndsItInsideThePolytope) {
  const System simplex = corner_simplex(5, 1);
  for (int at = 1; at <= 3; ++at) {
    SCOPED_TRACE(at);
    testing_stops::CountedStop stop{at};
    std::vector<double> x(5, 0.01);
    EXPECT_EQ(simplex.centre(x, stop.request()), kCentreInterrupted);
    double sum = 0.0;
    for (double v : x) {
      EXPECT_GT(v, 0.0);
      sum += v;
    }
    EXPECT_LT(sum, 1.0);
  }
}

}  // namespace
}  // namespace ostrel
