#pragma once
// The direction lists of the pattern search: the coordinate poll basis, built
// once per run, and the tangent cone, rebuilt before each poll step of a
// problem with linear constraints.
#include <forward_list>

#include "core/memory.h"

namespace ostrel {

struct PollDirection {
  Buffer<double> dir;  // n components, not normalised
};

using DirectionList = std::forward_list<PollDirection, AbortingAllocator<PollDirection>>;

extern DirectionList basis_list;  // I then -I, 2n entries, once built
extern DirectionList cone_list;   // pairs v, -v; empty when no cone applies
// The list the poll step in progress walks; null outside a poll step.
extern const DirectionList* poll_list;

void setup_directions(int n);
void release_directions();
void build_basis(int n);  // keeps an existing basis
void free_basis();
void free_cone();
// Puts v and then -v at the front of the cone. Does nothing for a null v.
void add_cone_direction(int n, const double* v);

}  // namespace ostrel
