#pragma once
// The nonzero entries of the rows of a Constraints view, row by row. The
// rows of a solved equality reduction touch the few variables of their
// equalities; products with them cost their entries, not m n.
#include <cstddef>
#include <vector>

#include "core/constraints.h"

namespace ostrel {

struct RowEntries {
  std::vector<std::size_t> start;  // m + 1: row k's entries are start[k] to start[k+1] - 1
  std::vector<int> column;
  std::vector<double> value;

  std::size_t entries() const { return value.size(); }
  // out[k] = sum_j a_kj d_j over row k's entries, in the order of j.
  void multiply(const double* d, double* out) const;
};

RowEntries row_entries(const Constraints& c);
// How many coefficients of the rows are nonzero, without keeping them.
std::size_t nonzero_entries(const Constraints& c);

// A product entry by entry pays where at most an eighth of the m n
// coefficients are nonzero: BLAS's blocked product does several times as
// many multiplications in the time of one indexed one.
constexpr bool rows_are_sparse(std::size_t entries, int m, int n) {
  return 8 * entries <= static_cast<std::size_t>(m) * static_cast<std::size_t>(n);
}

}  // namespace ostrel
