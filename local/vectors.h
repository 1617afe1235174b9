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

inline double largest_magnitude(int n, const double* a) {
  double most = 0.0;
  for (int j = 0; j < n; ++j) most = std::max(most, std::fabs(a[j]));
  return most;
}

}  // namespace ostrel
