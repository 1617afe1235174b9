#pragma once
// The default per-iteration output: one line of a small table with the
// iteration count, the leader and its best value.
#include "core/records.h"
