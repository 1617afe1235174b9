#pragma once

namespace ostrel {

// Rebuilds cone_list at x from the linear constraints (m >= 1) and bounds that
// are nearly active there: for each a direction that moves that constraint
// alone, and the coordinate directions projected parallel to all of them, each
// followed by its negation. Leaves the cone empty when nothing is nearly
// active, too many are, or the factorisation fails. Reads swarm.delta,
// swarm.scale, options.active_eps_max and options.tol.
void build_cone(int n, int m, const double* A, const double* b, const double* x,
                const double* lb, const double* ub);

}  // namespace ostrel
