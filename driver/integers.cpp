#include "driver/integers.h"

#include <algorithm>

// ASL's headers come last: their lower-case macros clash with the standard ones.
#include "asl.h"

namespace ostrel {
namespace {

void mark(Buffer<char>& flags, int from, int to) {
  for (int j = std::max(from, 0); j < to && j < static_cast<int>(flags.size()); ++j) flags[j] = 1;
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

}  // namespace ostrel
