#pragma once
// Linear equalities and fixed variables taken out of the search: the points
// that keep every equality are x = x_p + Z z, and the optimizer moves z and
// never steps off an equality. Two rules build Z (the keyword `reduction`).
//
// Solved (reduction=1, and the default beyond kOrthonormalUpTo coupled
// variables): the independent equalities are solved for as many of
// the coupled variables, the basic ones, and every other variable is a
// coordinate of z as it is, z_k = x_j, with its own bounds as the box of z.
// Only the basic variables' bounds become rows, each over the variables its
// equalities hold, so a budget row over n variables adds two rows and costs
// O(n) per point, and a sparse system keeps its zeros in Z. The basic
// variables are chosen by QR with column pivoting on the independent rows,
// scaled to unit norm, each column weighted by pivot_preference(): among
// columns of like size a variable with an absent bound is preferred, its
// side adding no row. The coordinates of z being the model's own variables,
// the poll step, `tol`, `delta`, the velocity bounds and the population
// scale mean in z what they mean in x for the variables that move freely;
// a basic variable moves by its row of Z times the step.
//
// Orthonormal (reduction=0, and the default up to kOrthonormalUpTo coupled
// variables): x_p is the least-norm solution of the equalities and Z an
// orthonormal basis of the directions they leave free over the coupled
// variables. Distances in z are distances in x, but every
// bound of a coupled variable becomes a dense row in z.
//
// Under both rules variables that no equality row touches are carried into z
// unchanged: their bounds stay a box and their coordinates stay what the
// model says.
#include "core/interrupt.h"
#include "core/memory.h"

namespace ostrel {

// The variables and linear constraints as read: lb <= x <= ub (n each) and
// lo <= A x <= hi with A of m rows stored column by column (row i, column j at
// A[j*m + i]). A bound or a side at or beyond 1e20 in magnitude is absent.
struct LinearModel {
  int n = 0;
  const double* lb = nullptr;
  const double* ub = nullptr;
  int m = 0;
  const double* A = nullptr;
  const double* lo = nullptr;
  const double* hi = nullptr;
};

// Both sides present and no further apart than rounding of their size:
// |hi - lo| <= 10 eps max(1, |lo| + |hi|).
bool is_equality_row(double lo, double hi);
// lb = ub, both present.
bool is_fixed_variable(double lb, double ub);

// True when the model has an equality row, or linear rows together with a
// fixed variable. Every other model goes to the optimizer as it is.
bool needs_reduction(const LinearModel& model);

// How Z is built (the header's comment): reduction=0 orthonormal, 1 solved;
// -1 automatic, the orthonormal rule while few variables are coupled and the
// solved one beyond (rule_for).
enum class ReductionRule { automatic = -1, orthonormal = 0, solved = 1 };

// Up to this many coupled variables the automatic rule is the orthonormal
// one: its dense rows (two per bounded coupled variable) and its map cost
// O(c^2) per point, here still less than an evaluation of a typical model
// (0.7 of one over a budget row at c = 100), and the equality problems of
// bench's many-variable catalogue up to this size solve more often under it.
// Beyond, the rows cost more than the evaluation (1.9 evaluations at 200
// over a budget row, 2.8 with restarts, 6 at 500) where the solved rule
// keeps two rows and O(c) per point, and its runs end lower about as often.
constexpr int kOrthonormalUpTo = 100;

// The rule that `rule` stands for with `coupled` variables that equalities
// touch: automatic resolved as said above, any other as it is.
ReductionRule rule_for(ReductionRule rule, int coupled);

// The weight of a coupled variable's column in the choice of the basic ones:
// 1 with both bounds, 2 with one absent, 4 with none. Small enough that the
// pivoting stays rank-revealing (a basic column at least a quarter the size
// of the one it displaces), large enough that a free variable of like
// coefficient is solved for, adding no row.
double pivot_preference(double lb, double ub);

enum class ReductionStatus {
  reduced,       // optimize over z
  single_point,  // the equalities leave one point, map_point(map, nullptr): evaluate
                 // it once and return it
  infeasible,    // the equalities, or a row they empty of coefficients, cannot hold
  stopped,       // the caller's stop request ended the set-up: the rest is no result
};



// A side of a constraint row of the model, or of a variable's bounds.
struct RowRef {
  enum class Origin { constraint, variable };
  enum class Side { lower, upper, equal };
  Origin origin = Origin::constraint;
  int index = 0;  // the 0-based constraint row or variable of the model
  Side side = Side::equal;
};

// A row that cannot hold and by how much it fails, in the row's scaling to
// unit norm (an equality: |a x_p - c|, an inequality: the violation of its side).
struct Conflict {
  RowRef row;
  double residual = 0.0;
};

// A sparse matrix by rows: row i holds value[e] at column[e] for e from
// start[i] to start[i + 1].
struct SparseRows {
  Buffer<int> start{0};
  Buffer<int> column;
  Buffer<double> value;

  int rows() const { return static_cast<int>(start.size()) - 1; }
};

// The affine map from z to x. Under the orthonormal rule the coupled block
// holds the variables equalities touch and `solved` is empty; under the solved
// rule the coupled block is empty, the carried variables are every variable
// that is neither basic nor fixed, and x[solved[i]] = xp + (row i of
// solved_rows) z.
struct AffineMap {
  int n = 0;    // variables of the model
  int dim = 0;  // coordinates of z: the coupled block's, then the carried ones
  Buffer<double> xp;       // n: the particular solution, fixed variables exact, carried ones 0
  Buffer<int> coupled;     // variables that equality rows touch, not fixed
  Buffer<double> basis;    // coupled.size() x coupled_dim(), column by column
  Buffer<int> carried;     // z[coupled_dim() + t] = x[carried[t]]
  Buffer<int> fixed;       // x[j] = lb[j] exactly
  Buffer<double> lb, ub;   // the model's bounds, n each
  Buffer<int> solved;      // basic variables, in the model's order
  SparseRows solved_rows;  // one row per basic variable over z

  int coupled_dim() const { return dim - static_cast<int>(carried.size()); }
};

// The problem the optimizer solves in z: the outer box zlb <= z <= zub that
// interval arithmetic gives from the bounds of x (an absent bound makes every
// side it reaches absent, +-1e20), and m rows A z <= b, each of unit norm:
// first one row per present side of each inequality constraint of the model
// in its order, the lower side (-a x <= -lo) before the upper (a x <= hi), then
// the lower and upper bounds of the coupled variables, then those of the
// basic ones. Rows whose coefficients vanish are left out.
struct ReducedProblem {
  int dim = 0;
  Buffer<double> zlb, zub;  // dim each
  int m = 0;
  Buffer<double> A;  // m x dim, column by column
  Buffer<double> b;  // m
  Buffer<RowRef> origin;  // m: the side of the model each row comes from
};

// The equality rows of the model scaled to unit norm, for residuals.
struct EqualityRows {
  int p = 0;
  Buffer<int> row;        // p: the model's row
  Buffer<double> a;       // p x n, column by column
  Buffer<double> target;  // p: the middle of the two sides, scaled alike
};

struct Reduction {
  ReductionStatus status = ReductionStatus::reduced;
  int equality_rows = 0;  // constraint rows that are equalities
  int fixed = 0;          // fixed variables, each an equality x_j = lb_j
  int rank = 0;           // of all of them together
  Buffer<RowRef> dependent;  // equality rows dropped as combinations of the others
  Buffer<Conflict> conflicts;  // why it is infeasible (empty otherwise)

  AffineMap map;
  ReducedProblem problem;
  EqualityRows equalities;

  int n() const { return map.n; }
  int dim() const { return map.dim; }
};

// Factors the equalities (rank-revealing QR of the scaled rows, coupled
// variables only, which names the dependent rows), finds x_p and Z by `rule`,
// checks every equality at x_p and builds the reduced problem. x_p is refined
// against the model's own rows while that lowers their largest componentwise
// backward error |a x - c| / (|a| |x| + |c|) from above rounding, so that a row with
// coefficients of very different sizes (x0 - 1e12 x1 = 0) holds as written
// and not only scaled to unit norm. With status infeasible from the
// equalities, `problem` is left empty. `stop` is asked between the steps of
// the set-up, whose factorisation takes seconds for thousands of coupled
// variables: true ends it with status stopped.
Reduction reduce(const LinearModel& model, const StopRequest& stop = {},
                 ReductionRule rule = ReductionRule::orthonormal);

// Z as one n x dim matrix, column by column.
Buffer<double> null_space_basis(const AffineMap& map);

}  // namespace ostrel
