#pragma once
#include "core/constraints.h"
#include "core/messages.h"
#include "core/random.h"
#include "core/records.h"
#include "population/inscribed_draw.h"

namespace ostrel {

// What the first swarm is drawn from: the settings it reads and the guesses
// (ninit points of n values, or none) placed first.
struct FirstSwarmSettings {
  double delta;          // the initial poll step the swarm starts with
  double spread_radius;  // spread of free coordinates when no guess is large
  int iprint;            // < 0: the ellipsoid set-up says only failures
  StopRequest stop = {};  // asked between the steps of the ellipsoid's set-up
  Messages messages = {};  // where its messages go
};

// Where the draws of a problem's swarms come from, set up once with its
// first swarm: the inscribed ellipsoid (rows), or the guess and the spread
// around it for coordinates without two bounds. A restart draws from it again
// without computing the ellipsoid anew.
struct SwarmSource {
  InscribedDraw inscribed;       // empty without rows
  const double* guess = nullptr;  // the caller's first guess, kept alive by the caller
  double radius = 10.0;           // spread of free coordinates
};

// Gives the swarm (arrays sized by the caller for s particles) its first
// state: accepted guesses first, then random draws inside the bounds (no rows)
// or inside the largest ellipsoid in the polytope (rows). Every particle gets
// fy = 1e21, active = 1 (and a place in the active list) and zero velocity;
// swarm.delta = settings.delta.
// Returns 0 on success, 1 when no population could be formed (after saying
// why), kPopulationInterrupted when settings.stop stopped the set-up of the
// ellipsoid (nothing more is said). `source` is left ready for
// redraw_population.
constexpr int kPopulationInterrupted = 2;
int init_population(const Constraints& c, const FirstSwarmSettings& settings, int s, int ninit,
                    const double* xinit, RandomSource& random, Swarm& swarm, SwarmSource& source);
int init_population(const Constraints& c, const FirstSwarmSettings& settings, int s, int ninit,
                    const double* xinit, RandomSource& random, Swarm& swarm);

// A fresh swarm of s particles from the source that init_population set up,
// without guesses and without a message: the same draws as the first swarm's
// random particles, and the same first state. It cannot fail once the first
// swarm was formed.
void redraw_population(const Constraints& c, double delta, int s, SwarmSource& source,
                       RandomSource& random, Swarm& swarm);

}  // namespace ostrel
