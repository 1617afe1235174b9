#pragma once
#include "core/records.h"

namespace ostrel {

// One poll step around the leader's best position: tries y_L + delta*d for
// every direction d of the poll set, moves the leader's best to the best
// strictly improving feasible trial point, and grows delta (the same direction
// won twice in a row), keeps it (a new winner) or shrinks it (no success).
void poll_leader(int n, int m, int leader, ObjectiveFn objective, const double* lb,
                 const double* ub, const double* A, const double* b,
                 RememberedDirection& last_winner);

}  // namespace ostrel
