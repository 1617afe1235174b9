#include "population/init_population.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/lapack.h"
#include "core/random.h"
#include "population/inscribed_draw.h"

namespace ostrel {
namespace {

void project_onto_bounds(int n, const double* guess, const double* lb, const double* ub,
                         double* x) {
  for (int j = 0; j < n; ++j) {
    if (guess[j] < lb[j]) {
      x[j] = lb[j];
    } else if (guess[j] > ub[j]) {
      x[j] = ub[j];
    } else {
      x[j] = guess[j];  // a NaN is copied as it is
    }
  }
}

// A guess is kept when no row is violated; a NaN comparison does not fail.
bool satisfies_rows(int n, int m, const double* A, const double* b, const double* x) {
  if (m == 0) return true;
  Buffer<double> ax(static_cast<std::size_t>(m));
  la::gemv('N', m, n, 1.0, A, m, x, 0.0, ax.data());
  for (int r = 0; r < m; ++r) {
    if (b[r] < ax[r]) return false;
  }
  return true;
}

// Places the guesses that survive projection and the linear test as the first
// particles; returns how many were accepted.
int place_guesses(int n, int m, Swarm& swarm, const double* lb, const double* ub,
                  const double* A, const double* b, int ninit, const double* xinit) {
  int k = 0;
  if (ninit < 1 || xinit == nullptr) return 0;
  for (int i = 0; i < ninit; ++i) {
    double* row = swarm.x.data() + static_cast<std::size_t>(k) * n;
    project_onto_bounds(n, xinit + static_cast<std::size_t>(i) * n, lb, ub, row);
    if (!satisfies_rows(n, m, A, b, row)) continue;  // the next particle overwrites it
    swarm.fy[k] = kUnimproved;
    swarm.active[k] = 1;
    ++k;
  }
  return k;
}

// The spread of free coordinates: the squared length of the first accepted
// guess when that is at least 10 (or NaN), else the spread_radius setting.
double spread_radius(int n, int accepted, const Swarm& swarm) {
  if (accepted == 0) return 10.0;
  double sum = 0.0;
  for (int j = 0; j < n; ++j) sum += std::pow(swarm.x[j], 2.0);
  return (sum >= 10.0 || std::isnan(sum)) ? sum : options.spread_radius;
}

// 2u - 1 in (-1, 1), formed so that it is exactly symmetric around u = 0.5.
double symmetric(double u) { return (u - 0.5) + (u - 0.5); }

// Draws one particle inside the bounds; unbounded sides spread around the
// guess g. Returns false when a coordinate needs g and there is none.
bool draw_in_bounds(int n, const double* lb, const double* ub, const double* g, double radius,
                    double* x) {
  for (int j = 0; j < n; ++j) {
    const double u = rand_uniform(&rng_seed, 0);
    const bool lower = has_lower(lb[j]);
    const bool upper = has_upper(ub[j]);
    if (lower && upper) {
      x[j] = lb[j] + u * (ub[j] - lb[j]);
      continue;
    }
    if (g == nullptr) return false;
    if (!lower && !upper) {
      x[j] = g[j] + symmetric(u) * radius;
    } else if (lower) {
      x[j] = g[j] + symmetric(u) * (g[j] - lb[j]);
    } else {
      x[j] = g[j] + symmetric(u) * (ub[j] - g[j]);
    }
  }
  return true;
}

void reset_motion(int n, int s, Swarm& swarm) {
  swarm.delta = options.delta;
  std::fill(swarm.v.begin(), swarm.v.begin() + static_cast<std::size_t>(s) * n, 0.0);
}

}  // namespace

int init_population(int n, int s, int m, Swarm& swarm, const double* lb, const double* ub,
                    const double* A, const double* b, int ninit, const double* xinit) {
  if (ninit > s) {
    std::printf("Populations should be increased to %d particles\n", ninit);
    ninit = s;
  }
  const int accepted = place_guesses(n, m, swarm, lb, ub, A, b, ninit, xinit);
  const double radius = spread_radius(n, accepted, swarm);
  if (accepted < ninit) {
    std::printf("Only %d particles were linear feasible after projection\n", accepted);
  }

  InscribedDraw inscribed;
  if (m > 0 && setup_inscribed_draw(n, m, lb, ub, A, b, inscribed) != 0) return 1;

  const double* g = (ninit >= 1 && xinit != nullptr) ? xinit : nullptr;
  for (int i = accepted; i < s; ++i) {
    double* x = swarm.x.data() + static_cast<std::size_t>(i) * n;
    if (m > 0) {
      draw_inscribed(n, inscribed, x);
    } else if (!draw_in_bounds(n, lb, ub, g, radius, x)) {
      std::printf("No finite bounds on all variables and no initial guess provided\n");
      std::printf("Unable to obtain initial population\n");
      return 1;
    }
    swarm.fy[i] = kUnimproved;
    swarm.active[i] = 1;
  }
  reset_motion(n, s, swarm);
  return 0;
}

}  // namespace ostrel
