#include "driver/linear_rows.h"

#include <cstddef>

#include "core/records.h"

// ASL's headers come last: their lower-case macros clash with the standard ones.
#include "asl.h"

namespace ostrel {
namespace {

// ASL keeps the two sides of constraint i next to each other in LUrhs.
double lower_side(ASL* asl, int i) { return LUrhs[2 * i]; }
double upper_side(ASL* asl, int i) { return LUrhs[2 * i + 1]; }
bool lower_counts(ASL* asl, int i) { return lower_side(asl, i) > -kNone; }
bool upper_counts(ASL* asl, int i) { return upper_side(asl, i) < kNone; }

// Writes sign * (the constraint's linear terms) into row r.
void write_row(ASL* asl, int i, double sign, int r, LinearConstraints& rows) {
  const std::size_t m = static_cast<std::size_t>(rows.m);
  for (const cgrad* term = Cgrad[i]; term != nullptr; term = term->next) {
    rows.A[static_cast<std::size_t>(term->varno) * m + r] = sign * term->coef;
  }
}

}  // namespace

LinearConstraints assemble_linear_rows(ASL* asl) {
  LinearConstraints rows;
  if (n_con == nlc) return rows;

  for (int i = nlc; i < n_con; ++i) rows.m += lower_counts(asl, i) + upper_counts(asl, i);
  rows.A.assign(static_cast<std::size_t>(rows.m) * n_var, 0.0);
  rows.b.assign(static_cast<std::size_t>(rows.m), 0.0);

  int r = 0;
  for (int i = nlc; i < n_con; ++i) {
    if (lower_counts(asl, i)) {
      rows.b[r] = -lower_side(asl, i);
      write_row(asl, i, -1.0, r++, rows);
    }
    if (upper_counts(asl, i)) {
      rows.b[r] = upper_side(asl, i);
      write_row(asl, i, 1.0, r++, rows);
    }
  }
  return rows;
}

}  // namespace ostrel
