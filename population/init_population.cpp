#include "population/init_population.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "population/inscribed_draw.h"

namespace ostrel {
namespace {

void project_onto_bounds(const Constraints& c, const double* guess, double* x) {
  for (int j = 0; j < c.n; ++j) {
    if (guess[j] < c.lb[j]) {
      x[j] = c.lb[j];
    } else if (guess[j] > c.ub[j]) {
      x[j] = c.ub[j];
    } else {
      x[j] = guess[j];  // a NaN is copied as it is
    }
  }
}

// Places the guesses that survive projection and the linear test as the first
// particles; returns how many were accepted. A guess is kept when no row is
// violated once it is projected onto the bounds; a NaN comparison does not fail.
int place_guesses(const Constraints& c, int ninit, const double* xinit, Swarm& swarm) {
  const int n = c.n;
  int k = 0;
  if (ninit < 1 || xinit == nullptr) return 0;
  Buffer<double> scratch(static_cast<std::size_t>(c.m));
  for (int i = 0; i < ninit; ++i) {
    double* row = swarm.x.data() + offset_of(k, n);
    project_onto_bounds(c, xinit + offset_of(i, n), row);
    if (!c.contains(row, scratch.data())) continue;  // the next particle overwrites it
    swarm.fy[k] = kUnimproved;
    swarm.active[k] = 1;
    ++k;
  }
  return k;
}

// The spread of free coordinates: the squared length of the first accepted
// guess when that is at least 10 (or NaN), else the spread_radius setting.
double spread_radius(int n, int accepted, const Swarm& swarm, double setting) {
  if (accepted == 0) return 10.0;
  double sum = 0.0;
  for (int j = 0; j < n; ++j) sum += std::pow(swarm.x[j], 2.0);
  return (sum >= 10.0 || std::isnan(sum)) ? sum : setting;
}

// 2u - 1 in (-1, 1), formed so that it is exactly symmetric around u = 0.5.
double symmetric(double u) { return (u - 0.5) + (u - 0.5); }

// Draws one particle inside the bounds; unbounded sides spread around the
// guess g. Returns false when a coordinate needs g and there is none.
bool draw_in_bounds(const Constraints& c, const double* g, double radius, RandomSource& random,
                    double* x) {
  const double* lb = c.lb;
  const double* ub = c.ub;
  for (int j = 0; j < c.n; ++j) {
    const double u = random.uniform();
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

// All s particles take part, in the order of their slots.
void list_every_particle(int s, Swarm& swarm) {
  swarm.active_list.resize(static_cast<std::size_t>(s));
  std::iota(swarm.active_list.begin(), swarm.active_list.end(), 0);
}

void reset_motion(int n, int s, double delta, Swarm& swarm) {
  swarm.delta = delta;
  std::fill(swarm.v.begin(), swarm.v.begin() + offset_of(s, n), 0.0);
}

// Draws particles from..s-1 and gives each its first state. Returns false
// when a coordinate needs a guess and there is none.
bool draw_particles(const Constraints& c, SwarmSource& source, int from, int s,
                    RandomSource& random, Swarm& swarm) {
  for (int i = from; i < s; ++i) {
    double* x = swarm.x.data() + offset_of(i, c.n);
    if (c.m > 0) {
      draw_inscribed(source.inscribed, random, x);
    } else if (!draw_in_bounds(c, source.guess, source.radius, random, x)) {
      return false;
    }
    swarm.fy[i] = kUnimproved;
    swarm.active[i] = 1;
  }
  return true;
}

}  // namespace

int init_population(const Constraints& c, const FirstSwarmSettings& settings, int s, int ninit,
                    const double* xinit, RandomSource& random, Swarm& swarm, SwarmSource& source) {
  const int n = c.n;
  if (ninit > s) {
    settings.messages.say("Populations should be increased to %d particles\n", ninit);
    ninit = s;
  }
  const int accepted = place_guesses(c, ninit, xinit, swarm);
  source.radius = spread_radius(n, accepted, swarm, settings.spread_radius);
  if (accepted < ninit) {
    settings.messages.say("Only %d particles were linear feasible after projection\n", accepted);
  }

  if (c.m > 0) {
    const int setup = setup_inscribed_draw(c, settings.iprint, source.inscribed, settings.stop,
                                           settings.messages);
    if (setup == kSetupInterrupted) return kPopulationInterrupted;
    if (setup != 0) return 1;
  }

  source.guess = (ninit >= 1 && xinit != nullptr) ? xinit : nullptr;
  if (!draw_particles(c, source, accepted, s, random, swarm)) {
    settings.messages.say("No finite bounds on all variables and no initial guess provided\n");
    settings.messages.say("Unable to obtain initial population\n");
    return 1;
  }
  list_every_particle(s, swarm);
  reset_motion(n, s, settings.delta, swarm);
  return 0;
}

int init_population(const Constraints& c, const FirstSwarmSettings& settings, int s, int ninit,
                    const double* xinit, RandomSource& random, Swarm& swarm) {
  SwarmSource source;
  return init_population(c, settings, s, ninit, xinit, random, swarm, source);
}

void redraw_population(const Constraints& c, double delta, int s, SwarmSource& source,
                       RandomSource& random, Swarm& swarm) {
  draw_particles(c, source, 0, s, random, swarm);
  list_every_particle(s, swarm);
  reset_motion(c.n, s, delta, swarm);
}

}  // namespace ostrel
