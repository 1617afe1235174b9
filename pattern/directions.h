#pragma once
// The direction lists of the pattern search: the coordinate poll basis, built
// once per run, and the tangent cone, rebuilt before each poll step of a
// problem with linear constraints.
#include <forward_list>

#include "core/memory.h"
#include "core/messages.h"

namespace ostrel {

// A poll direction, not normalised. A coordinate direction sign * e_axis is
// kept as its axis and sign, so that the 2n directions of the basis take
// memory linear in n; any other direction keeps its n components.
struct PollDirection {
  Buffer<double> dir;  // the n components; empty for a coordinate direction
  int axis = -1;       // a coordinate direction's axis; -1 for any other
  double sign = 0.0;   // a coordinate direction's one nonzero component, 1 or -1
  // A tangent cone's direction keeps its row rates A d (m values) and its
  // largest |d_j|, for screening the rows of its trial points; empty: none.
  Buffer<double> rates;
  double reach = 0.0;
};

using DirectionList = std::forward_list<PollDirection, AbortingAllocator<PollDirection>>;

// The direction of the last successful poll step, kept by its n components
// (empty: none). Two directions are the same when their components are
// equal: the coordinate basis holds distinct unit vectors, and a tangent cone
// rebuilt at the same nearly active set yields the same directions bit for
// bit, so a cone direction that wins twice in a row counts as a repeated win,
// and so does a cone direction equal to the coordinate one that won before it.
using RememberedDirection = Buffer<double>;

// e_1..e_n, -e_1..-e_n. Any `pollbasis` other than 0 names an order that does
// not exist: it is announced through `messages` and this order is used.
DirectionList coordinate_basis(int n, int pollbasis, const Messages& messages = {});

// Puts v and then -v at the front of `list`. Does nothing for a null v.
void add_direction_pair(int n, const double* v, DirectionList& list);

// The n components of d, as a list of dense directions would hold them.
void components(int n, const PollDirection& d, Buffer<double>& out);

// The components of d equal those of `last`, compared as numbers (so -0 is 0
// and a NaN equals nothing); an empty `last` equals no direction.
bool same_direction(int n, const RememberedDirection& last, const PollDirection& d);

// The trial point t = y + delta d, each component formed as d_i * delta + y_i
// from the components of d; t may be y itself.
void trial_point(int n, const double* y, const PollDirection& d, double delta, double* t);

}  // namespace ostrel
