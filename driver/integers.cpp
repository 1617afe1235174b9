#include "driver/integers.h"

#include <algorithm>
#include <string>

#include "driver/outcome.h"
#include "optimizer/optimize.h"

// ASL's headers come last: their lower-case macros clash with the standard ones.
#include "asl.h"

namespace ostrel {
namespace {

void mark(Buffer<char>& flags, int from, int to) {
  for (int j = std::max(from, 0); j < to && j < static_cast<int>(flags.size()); ++j) flags[j] = 1;
}

// 0: a row without integer variables, 1: over integer ones alone, 2: both.
int row_kind(const LinearModel& model, const Buffer<char>& integer, int i) {
  bool some_integer = false, some_continuous = false;
  for (int j = 0; j < model.n; ++j) {
    if (model.A[static_cast<std::size_t>(j) * model.m + i] == 0.0) continue;
    (integer[j] != 0 ? some_integer : some_continuous) = true;
  }
  if (some_integer && some_continuous) return 2;
  return some_integer ? 1 : 0;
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

EqualityKind equality_kind(const LinearModel& model, const Buffer<char>& integer, int& row) {
  bool integer_rows = false, continuous_rows = false;
  row = -1;
  for (int i = 0; i < model.m; ++i) {
    if (!is_equality_row(model.lo[i], model.hi[i])) continue;
    const int kind = row_kind(model, integer, i);
    if (kind == 2 || (kind == 1 && continuous_rows) || (kind == 0 && integer_rows)) {
      row = i;
      return EqualityKind::mixed;
    }
    (kind == 1 ? integer_rows : continuous_rows) = true;
  }
  return integer_rows ? EqualityKind::integer : EqualityKind::continuous;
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

int refuse_mixed_equalities(ASL* asl, const LinearRanges& ranges, int row, SolutionFile& solution,
                            int iprint) {
  const std::string name = constraint_name(asl, ranges.constraint[static_cast<std::size_t>(row)]);
  Printf("integer=1: equality %s couples integer variables with continuous ones, or stands beside "
         "equalities of the other kind; the reduction of equalities would make its integer "
         "variables continuous. Solve it with integer=0.\n", name.c_str());
  return report_outcome(solution, Summary{}, nullptr, iprint);
}

}  // namespace ostrel
