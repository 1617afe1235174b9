#include "solve/integers.h"

#include <algorithm>

namespace ostrel {
namespace {

bool touches_integers(const LinearModel& model, const char* integer, int i) {
  for (int j = 0; j < model.n; ++j) {
    if (integer[j] != 0 && model.A[static_cast<std::size_t>(j) * model.m + i] != 0.0) return true;
  }
  return false;
}

}  // namespace

const char* grid_mask(const SolverOptions& settings, int n, const char* integer) {
  if (settings.integer == 0 || integer == nullptr) return nullptr;
  return std::any_of(integer, integer + n, [](char f) { return f != 0; }) ? integer : nullptr;
}

bool equality_touches_integers(const LinearModel& model, const char* integer) {
  if (integer == nullptr) return false;
  for (int i = 0; i < model.m; ++i) {
    if (is_equality_row(model.lo[i], model.hi[i]) && touches_integers(model, integer, i)) {
      return true;
    }
  }
  return false;
}

Buffer<char> integers_in_z(const AffineMap& map, const char* integer) {
  Buffer<char> flags(static_cast<std::size_t>(map.dim), 0);
  const int dc = map.coupled_dim();
  bool any = false;
  for (std::size_t t = 0; t < map.carried.size(); ++t) {
    flags[dc + t] = integer[map.carried[t]];
    any = any || flags[dc + t] != 0;
  }
  if (!any) flags.clear();
  return flags;
}

}  // namespace ostrel
