#include "presolve/parallel_rows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <vector>

#include "core/records.h"
#include "presolve/phase_one.h"

namespace ostrel {
namespace {

std::size_t sz(int count) { return static_cast<std::size_t>(count); }

using Side = RowRef::Side;

// Unit normals that agree to about 1e-11 share a key: multiples of one row
// differ in their last bits only, after the division by their norms.
constexpr double kKeyGrid = 68719476736.0;  // 2^36

// One end of the interval of u x that a group of rows allows.
struct End {
  bool present = false;
  double value = 0.0;
  RowRef side;
};

struct Group {
  End lower, upper;
};

void offer_lower(End& end, double value, const RowRef& side) {
  if (!end.present || value > end.value) end = {true, value, side};
}
void offer_upper(End& end, double value, const RowRef& side) {
  if (!end.present || value < end.value) end = {true, value, side};
}

double coefficient(const LinearModel& model, int i, int j) { return model.A[sz(j) * model.m + i]; }

// The key of row i's unit normal, its first nonzero coefficient made positive,
// and that sign (0 for a row without coefficients).
double normal_key(const LinearModel& model, int i, std::vector<long long>& key) {
  double sum = 0.0, first = 0.0;
  for (int j = 0; j < model.n; ++j) {
    const double a = coefficient(model, i, j);
    sum += a * a;
    if (first == 0.0) first = a;
  }
  if (sum == 0.0) return 0.0;
  const double sign = first > 0.0 ? 1.0 : -1.0;
  const double unit = sign / std::sqrt(sum);
  key.resize(sz(model.n));
  for (int j = 0; j < model.n; ++j) key[sz(j)] = std::llround(coefficient(model, i, j) * unit * kKeyGrid);
  return unit;
}

// Row i's sides as ends of u x = unit * (a x).
void add_row(const LinearModel& model, int i, double unit, Group& g) {
  const RowRef lower{RowRef::Origin::constraint, i, Side::lower};
  const RowRef upper{RowRef::Origin::constraint, i, Side::upper};
  const bool has_lo = has_lower(model.lo[i]), has_hi = has_upper(model.hi[i]);
  if (unit > 0.0) {
    if (has_lo) offer_lower(g.lower, model.lo[i] * unit, lower);
    if (has_hi) offer_upper(g.upper, model.hi[i] * unit, upper);
  } else {
    if (has_hi) offer_lower(g.lower, model.hi[i] * unit, upper);
    if (has_lo) offer_upper(g.upper, model.lo[i] * unit, lower);
  }
}

}  // namespace

ParallelRows parallel_rows(const LinearModel& model) {
  std::map<std::vector<long long>, Group> groups;
  std::vector<long long> key;
  for (int i = 0; i < model.m; ++i) {
    const double unit = normal_key(model, i, key);
    if (unit != 0.0) add_row(model, i, unit, groups[key]);
  }
  ParallelRows found;
  for (const auto& entry : groups) {
    const Group& g = entry.second;
    if (!g.lower.present || !g.upper.present || g.lower.side.index == g.upper.side.index) continue;
    const double gap = g.upper.value - g.lower.value;
    const double tolerance = kPhaseOneTolerance * std::max({1.0, std::fabs(g.lower.value), std::fabs(g.upper.value)});
    const bool both_equalities = is_equality_row(model.lo[g.lower.side.index], model.hi[g.lower.side.index]) &&
                                 is_equality_row(model.lo[g.upper.side.index], model.hi[g.upper.side.index]);
    if (gap < -tolerance && !both_equalities) {
      if (found.contradiction.empty() || gap < found.gap) {
        found.contradiction = {g.lower.side, g.upper.side};
        found.gap = gap;
      }
    } else if (gap <= tolerance) {
      const int row = g.lower.side.index;
      if (!is_equality_row(model.lo[row], model.hi[row])) found.equal.push_back(g.lower.side);
    }
  }
  return found;
}

}  // namespace ostrel
