#include "core/row_entries.h"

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

void RowEntries::multiply(const double* d, double* out) const {
  for (std::size_t k = 0; k + 1 < start.size(); ++k) {
    double sum = 0.0;
    for (std::size_t e = start[k]; e < start[k + 1]; ++e) sum += value[e] * d[column[e]];
    out[k] = sum;
  }
}

}  // namespace ostrel
