// Seeded random models: equality rows of a known rank, repeated as scaled
// combinations, over some of the variables, fixed variables, bounds and
// inequality rows around a known feasible point. Whatever the draw, the
// factorization finds the rank, and every point of the reduced problem maps
// to an x that keeps the bounds exactly and the equalities to rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "reduction/mapping.h"
#include "reduction/reduction.h"
#include "tests/reduction/model.h"
#include "tests/support/rounding.h"

namespace ostrel {
namespace {

using testing_reduction::dot;
using testing_reduction::kInf;
using testing_reduction::Model;
using testing_reduction::Vector;

struct Draw {
  Model model{0};
  Vector feasible;  // strictly inside every bound and inequality
  int rank = 0;     // of the equality rows
  int rows = 0;     // equality rows
  int fixed = 0;
};

std::vector<int> shuffled(int n, std::mt19937& gen) {
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), gen);
  return order;
}

// `rank` base rows over `coupled` of the variables (and any fixed ones),
// dense or sparse, then scaled combinations of them, in a shuffled order.
void add_equalities(Draw& d, const std::vector<int>& coupled, const std::vector<int>& fixed,
                    std::mt19937& gen) {
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> unit(0.0, 1.0), exponent(-3.0, 3.0);
  const int n = d.model.n;
  // Half the draws sparse: each base row keeps its own variable and about
  // a third of the others, which leaves its rank as drawn.
  const double density = unit(gen) < 0.5 ? 1.0 : 0.35;
  std::vector<Vector> base;
  for (int k = 0; k < d.rank; ++k) {
    Vector a(n, 0.0);
    for (std::size_t t = 0; t < coupled.size(); ++t) {
      const bool kept = static_cast<int>(t) == k || unit(gen) < density;
      if (kept) a[coupled[t]] = normal(gen);
    }
    for (int j : fixed) a[j] = unit(gen) < 0.5 ? normal(gen) : 0.0;
    base.push_back(a);
  }
  std::vector<Vector> rows = base;
  for (int extra = std::uniform_int_distribution<int>(0, 3)(gen); extra > 0 && d.rank > 0; --extra) {
    Vector a(n, 0.0);
    for (const Vector& b : base) {
      const double c = normal(gen);
      for (int j = 0; j < n; ++j) a[j] += c * b[j];
    }
    rows.push_back(a);
  }
  d.rows = static_cast<int>(rows.size());
  for (int i : shuffled(d.rows, gen)) {
    const double scale = std::pow(10.0, exponent(gen));
    for (double& v : rows[i]) v *= scale;
    d.model.equal(rows[i], dot(rows[i], d.feasible));
  }
}

// Rows that keep the feasible point inside by a margin, one or two sides.
void add_inequalities(Draw& d, std::mt19937& gen) {
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> margin(0.05, 1.0);
  for (int q = std::uniform_int_distribution<int>(0, 4)(gen); q > 0; --q) {
    Vector a(d.model.n);
    for (double& v : a) v = normal(gen);
    const double ax = dot(a, d.feasible), norm = std::sqrt(dot(a, a));
    const int kind = std::uniform_int_distribution<int>(0, 2)(gen);
    const double lo = kind != 1 ? ax - margin(gen) * norm : -kInf;
    const double hi = kind != 0 ? ax + margin(gen) * norm : kInf;
    d.model.row(a, lo, hi);
  }
}

Draw random_draw(std::mt19937& gen) {
  std::uniform_real_distribution<double> coordinate(-5.0, 5.0), gap(0.1, 3.0), unit(0.0, 1.0);
  const int n = std::uniform_int_distribution<int>(2, 12)(gen);
  Draw d;
  d.model = Model(n);
  d.fixed = std::uniform_int_distribution<int>(0, std::min(2, n - 2))(gen);
  d.rank = std::uniform_int_distribution<int>(d.fixed > 0 ? 0 : 1, n - 1 - d.fixed)(gen);
  for (int j = 0; j < n; ++j) d.feasible.push_back(coordinate(gen));

  const std::vector<int> order = shuffled(n, gen);
  const std::vector<int> fixed(order.begin(), order.begin() + d.fixed);
  const int free = n - d.fixed;
  const int coupled = d.rank == 0 ? 0 : std::uniform_int_distribution<int>(d.rank, free)(gen);
  const std::vector<int> coupled_vars(order.begin() + d.fixed, order.begin() + d.fixed + coupled);

  for (int j = 0; j < n; ++j) {
    const double x = d.feasible[j];
    d.model.bound(j, unit(gen) < 0.8 ? x - gap(gen) : -kInf, unit(gen) < 0.8 ? x + gap(gen) : kInf);
  }
  for (int j : fixed) d.model.bound(j, d.feasible[j], d.feasible[j]);
  add_equalities(d, coupled_vars, fixed, gen);
  add_inequalities(d, gen);
  return d;
}

// How far z can go along u and stay in the reduced rows and the box: the ray
// ends on the boundary, or after 10 when nothing stops it.
double ray_length(const ReducedProblem& p, const Buffer<double>& z, const Vector& u) {
  double t = 10.0;
  for (int r = 0; r < p.m; ++r) {
    double az = 0.0, au = 0.0;
    for (int k = 0; k < p.dim; ++k) {
      az += p.A[static_cast<std::size_t>(k) * p.m + r] * z[k];
      au += p.A[static_cast<std::size_t>(k) * p.m + r] * u[k];
    }
    if (au > 0.0) t = std::min(t, (p.b[r] - az) / au);
  }
  for (int k = 0; k < p.dim; ++k) {
    if (u[k] > 0.0 && p.zub[k] < 1e20) t = std::min(t, (p.zub[k] - z[k]) / u[k]);
    if (u[k] < 0.0 && p.zlb[k] > -1e20) t = std::min(t, (p.zlb[k] - z[k]) / u[k]);
  }
  return std::max(t, 0.0);
}

// The point keeps every bound exactly and every equality and inequality of
// the model to rounding; z lies in the outer box. z is centre + t u, each
// coordinate to 4 roundings of |centre_k| + |t u_k| (`z_size`) beyond the
// side that ended the ray.
void expect_kept(const Draw& d, const Reduction& red, const Vector& z, const Vector& z_size,
                 const std::string& where) {
  const Model& model = d.model;
  for (int k = 0; k < red.dim(); ++k) {
    const double slack = testing_rounding::roundings(4, z_size[k]);
    EXPECT_GE(z[k], red.problem.zlb[k] - slack) << where << ", z" << k;
    EXPECT_LE(z[k], red.problem.zub[k] + slack) << where << ", z" << k;
  }
  const Buffer<double> mapped = map_point(red.map, z.data());
  const Vector x(mapped.begin(), mapped.end());
  for (int j = 0; j < model.n; ++j) {
    if (model.lb[j] > -1e20) {
      EXPECT_GE(x[j], model.lb[j]) << where << ", x" << j;
    }
    if (model.ub[j] < 1e20) {
      EXPECT_LE(x[j], model.ub[j]) << where << ", x" << j;
    }
  }
  // The reduced rows are the model's sides scaled to unit norm in z: a point
  // on one lies on the side to the map's rounding, besides z's own.
  double worst_equality = 0.0;
  for (int i = 0; i < model.m(); ++i) {
    const Vector& a = model.rows[i];
    const double ax = dot(a, x), norm = std::sqrt(dot(a, a));
    double z_error = 0.0;
    for (int k = 0; k < red.dim(); ++k) z_error += testing_rounding::roundings(4, z_size[k]);
    const double rounding = testing_reduction::row_rounding(red.map, a, x) + norm * z_error;
    if (is_equality_row(model.lo[i], model.hi[i])) {
      EXPECT_LE(std::fabs(ax - model.lo[i]), rounding) << where << ", equality " << i;
      worst_equality = std::max(worst_equality, rounding / norm);
      continue;
    }
    if (model.lo[i] > -1e20) {
      EXPECT_GE(ax - model.lo[i], -rounding) << where << ", row " << i;
    }
    if (model.hi[i] < 1e20) {
      EXPECT_GE(model.hi[i] - ax, -rounding) << where << ", row " << i;
    }
  }
  EXPECT_LE(equality_residual(red, x.data()), worst_equality) << where;
}

class RandomModels : public ::testing::TestWithParam<ReductionRule> {};

TEST_P(RandomModels, EveryReducedPointKeepsTheEqualitiesAndTheBounds) {
  const ReductionRule rule = GetParam();
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 gen(seed);
    Draw d = random_draw(gen);
    const std::string where = "seed " + std::to_string(seed);
    const Reduction red = reduce(d.model.view(), {}, rule);

    ASSERT_EQ(red.status, ReductionStatus::reduced) << where;
    EXPECT_EQ(red.rank, d.rank + d.fixed) << where;
    EXPECT_EQ(static_cast<int>(red.dependent.size()), d.rows - d.rank) << where;
    EXPECT_EQ(red.dim(), d.model.n - d.rank - d.fixed) << where;
    if (rule == ReductionRule::orthonormal) {
      testing_reduction::expect_orthonormal_null_space(red, d.model);
    } else {
      testing_reduction::expect_solved_null_space(red, d.model);
    }

    // The feasible point is a point of the reduced problem, strictly inside.
    const Buffer<double> centre = map_guess(red.map, d.feasible.data());
    testing_reduction::expect_round_trip(red, d.feasible, where);
    const ReducedProblem& p = red.problem;
    for (int r = 0; r < p.m; ++r) {
      double az = 0.0;
      for (int k = 0; k < p.dim; ++k) az += p.A[static_cast<std::size_t>(k) * p.m + r] * centre[k];
      EXPECT_GT(p.b[r] - az, 0.0) << where << ", row " << r;
    }

    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int ray = 0; ray < 20; ++ray) {
      Vector u(red.dim());
      for (double& v : u) v = normal(gen);
      const double length = ray_length(p, centre, u);
      for (double t : {unit(gen) * length, length}) {
        Vector z(red.dim()), z_size(red.dim());
        for (int k = 0; k < red.dim(); ++k) {
          z[k] = centre[k] + t * u[k];
          z_size[k] = std::fabs(centre[k]) + std::fabs(t * u[k]);
        }
        expect_kept(d, red, z, z_size, where + ", ray " + std::to_string(ray));
      }
    }
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, RandomModels,
                         ::testing::Values(ReductionRule::orthonormal, ReductionRule::solved),
                         [](const ::testing::TestParamInfo<ReductionRule>& info) {
                           return info.param == ReductionRule::solved ? "solved" : "orthonormal";
                         });

}  // namespace
}  // namespace ostrel
