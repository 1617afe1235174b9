#pragma once
// The few vector sums of the local descent, as plain loops in index order
// rather than BLAS calls: BLAS kernels sum in an order of their own that
// differs between processors, and a descent takes every decision (a row
// active or not, a step accepted or not) from these sums.

#include <algorithm>
#include <cmath>

namespace ostrel {

inline double dot(int n, const double* a, const double* b) {
  double sum = 0.0;
  for (int j = 0; j < n; ++j) sum += a[j] * b[j];
  return sum;
}

// dot(n, rows[k], x) for k = 0, 1, 2, 3, each summed as dot() sums it: the
// four chains of additions advance side by side, not one after another.
inline void four_dots(int n, const double* const* rows, const double* x, double* out) {
  const double* r0 = rows[0];
  const double* r1 = rows[1];
  const double* r2 = rows[2];
  const double* r3 = rows[3];
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  for (int j = 0; j < n; ++j) {
    s0 += r0[j] * x[j];
    s1 += r1[j] * x[j];
    s2 += r2[j] * x[j];
    s3 += r3[j] * x[j];
  }
  out[0] = s0;
  out[1] = s1;
  out[2] = s2;
  out[3] = s3;
}

// out[i] = dot(n, row(i), x) for i < count, four rows at a time.
template <typename Row>
void dots_with(int n, int count, const Row& row, const double* x, double* out) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const double* rows[4] = {row(i), row(i + 1), row(i + 2), row(i + 3)};
    four_dots(n, rows, x, out + i);
  }
  for (; i < count; ++i) out[i] = dot(n, row(i), x);
}

inline double largest_magnitude(int n, const double* a) {
  double most = 0.0;
  for (int j = 0; j < n; ++j) most = std::max(most, std::fabs(a[j]));
  return most;
}

}  // namespace ostrel
