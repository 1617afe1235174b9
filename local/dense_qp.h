#pragma once
// A small dense quadratic programme with a positive definite Hessian, solved
// by the dual active-set method of Goldfarb and Idnani: it starts at the
// unconstrained minimiser and adds violated constraints one at a time,
// dropping an active one whenever its multiplier would turn negative, so it
// needs no feasible start and finds out when there is no feasible point. The
// constrained local step solves one per iteration, with a handful of
// variables and a few dozen constraints: the projections are formed afresh
// at each step from the active normals, in plain loops whose order of sums
// never depends on the processor.
#include <vector>

namespace ostrel {

// min 1/2 d'B d + g'd subject to a_i'd = b_i for i < equalities and
// a_i'd >= b_i for the others. B is n x n, symmetric positive definite,
// row by row; the m normals a_i are rows of n values.
struct QuadraticProgramme {
  int n = 0;
  const double* hessian = nullptr;
  const double* gradient = nullptr;
  int m = 0;
  int equalities = 0;
  const double* normals = nullptr;
  const double* sides = nullptr;
};

enum class QpStatus { solved, infeasible, singular };

struct QpSolution {
  QpStatus status = QpStatus::singular;
  std::vector<double> d;           // n values
  std::vector<double> multiplier;  // m values: >= 0 for an inequality, 0 off the active set
};

QpSolution solve_dense_qp(const QuadraticProgramme& qp);

// The Cholesky factor L of the n x n symmetric matrix a (row by row),
// a = L L', in the lower triangle of l; false when a is not positive
// definite to working precision.
bool cholesky(int n, const double* a, double* l);
// x = (L L')^-1 b.
void cholesky_solve(int n, const double* l, const double* b, double* x);

}  // namespace ostrel
