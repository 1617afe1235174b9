#include "core/row_entries.h"

#include <algorithm>

namespace ostrel {

RowEntries row_entries(const Constraints& c) {
  RowEntries rows;
  rows.start.assign(static_cast<std::size_t>(c.m) + 1, 0);
  for (int k = 0; k < c.m; ++k) {
    for (int j = 0; j < c.n; ++j) {
      if (c.coefficient(k, j) == 0.0) continue;
      rows.column.push_back(j);
      rows.value.push_back(c.coefficient(k, j));
    }
    rows.start[static_cast<std::size_t>(k) + 1] = rows.value.size();
  }
  return rows;
}

std::size_t nonzero_entries(const Constraints& c) {
  const double* a = c.A;
  const std::size_t all = static_cast<std::size_t>(c.m) * static_cast<std::size_t>(c.n);
  return static_cast<std::size_t>(std::count_if(a, a + all, [](double v) { return v != 0.0; }));
}

void RowEntries::multiply(const double* d, double* out) const {
  for (std::size_t k = 0; k + 1 < start.size(); ++k) {
    double sum = 0.0;
    for (std::size_t e = start[k]; e < start[k + 1]; ++e) sum += value[e] * d[column[e]];
    out[k] = sum;
  }
}

}  // namespace ostrel
