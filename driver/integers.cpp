#include "driver/integers.h"

#include <algorithm>

// ASL's headers come last: their lower-case macros clash with the standard ones.
#include "asl.h"

namespace ostrel {
namespace {

void mark(Buffer<char>& flags, int from, int to) {
  for (int j = std::max(from, 0); j < to && j < static_cast<int>(flags.size()); ++j) flags[j] = 1;
}

bool touches_integers(const LinearModel& model, const Buffer<char>& integer, int i) {
  for (int j = 0; j < model.n; ++j) {
    if (integer[j] != 0 && model.A[static_cast<std::size_t>(j) * model.m + i] != 0.0) return true;
  }
  return false;
}

}  // namespace

Buffer<char> integer_variables(ASL* asl, int n) {
  Buffer<char> flags(static_cast<std::size_t>(n), 0);
  mark(flags, nlvb - nlvbi, nlvb);
  mark(flags, nlvc - nlvci, nlvc);
  mark(flags, nlvo - nlvoi, nlvo);
  mark(flags, n - nbv - niv, n);
  if (std::none_of(flags.begin(), flags.end(), [](char f) { return f != 0; })) flags.clear();
  return flags;
}

bool equality_touches_integers(const LinearModel& model, const Buffer<char>& integer) {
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
