// A .nl problem for other languages: a small C interface over AslProblem, so
// that SciPy's optimizers (through ctypes, bench/scipy_solve.py) evaluate the
// very objective, box and rows that `ostrel` and the NLopt runs see.
#include <cstddef>
#include <exception>

#include "bench/asl_problem.h"

using ostrel::bench::AslProblem;

namespace {
AslProblem* problem(void* handle) { return static_cast<AslProblem*>(handle); }
}  // namespace

extern "C" {

// The problem of `stub` (with or without .nl), or null when it cannot be read.
void* ostrel_asl_open(const char* stub) {
  try {
    return new AslProblem(ostrel::bench::read_problem(stub));
  } catch (const std::exception&) {
    return nullptr;
  }
}

int ostrel_asl_variables(void* handle) { return problem(handle)->n; }
int ostrel_asl_rows(void* handle) { return problem(handle)->rows.m; }

// lb and ub: n values each.
void ostrel_asl_bounds(void* handle, double* lb, double* ub) {
  const AslProblem& p = *problem(handle);
  for (int j = 0; j < p.n; ++j) {
    lb[j] = p.lb[j];
    ub[j] = p.ub[j];
  }
}

// A x <= b with A row by row (m x n) and b (m values).
void ostrel_asl_row_system(void* handle, double* A, double* b) {
  const AslProblem& p = *problem(handle);
  const int m = p.rows.m;
  for (int i = 0; i < m; ++i) {
    b[i] = p.rows.b[i];
    for (int j = 0; j < p.n; ++j) {
      A[static_cast<std::size_t>(i) * p.n + j] = p.rows.A[static_cast<std::size_t>(j) * m + i];
    }
  }
}

double ostrel_asl_evaluate(void* handle, const double* x) {
  return ostrel::bench::evaluate(*problem(handle), x);
}

int ostrel_asl_nonlinear(void* handle) { return ostrel::bench::nonlinear_count(*problem(handle)); }

// lo and hi: one value per nonlinear constraint each.
void ostrel_asl_nonlinear_sides(void* handle, double* lo, double* hi) {
  ostrel::bench::nonlinear_sides(*problem(handle), lo, hi);
}

// One pass at x: the objective into *f and the nonlinear constraints into c;
// 1 when all of them could be evaluated, 0 otherwise.
int ostrel_asl_pass(void* handle, const double* x, double* f, double* c) {
  const AslProblem& p = *problem(handle);
  return ostrel::bench::evaluated(p, x, f) && ostrel::bench::nonlinear_values(p, x, c) ? 1 : 0;
}

void ostrel_asl_close(void* handle) {
  ostrel::bench::release_problem(*problem(handle));
  delete problem(handle);
}

}  // extern "C"
