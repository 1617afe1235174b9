#pragma once
// Writes problems in the text ("g") form of AMPL's .nl files, the form ASL
// reads: enough of it for the tests to make problems of any size at run time
// (bounds, linear rows, an initial guess, objectives as expressions, and
// nonlinear constraint bodies). A side or a bound at plus or minus infinity is
// absent.
#include <string>
#include <utility>
#include <vector>

namespace ostrel::testing::nl {

// An expression in the file's prefix notation, one token per line.
struct Expr {
  std::string text;
};

Expr variable(int j);
Expr number(double c);
Expr add(const Expr& a, const Expr& b);
Expr sub(const Expr& a, const Expr& b);
Expr mul(const Expr& a, const Expr& b);
Expr div(const Expr& a, const Expr& b);
Expr pow(const Expr& a, const Expr& b);
Expr neg(const Expr& a);
Expr log(const Expr& a);
Expr sqrt(const Expr& a);
Expr exp(const Expr& a);
Expr sin(const Expr& a);
Expr cos(const Expr& a);
Expr abs(const Expr& a);
Expr sum(const std::vector<Expr>& terms);  // needs at least three terms
// A call of the problem's imported function number f (Problem::functions).
Expr call(int f, const std::vector<Expr>& arguments);

// Shorthands for writing test problems.
inline Expr x(int j) { return variable(j); }
inline Expr c(double value) { return number(value); }
inline Expr times(double k, const Expr& a) { return mul(c(k), a); }
inline Expr plus(const Expr& a, double k) { return add(a, c(k)); }
inline Expr square(const Expr& a) { return pow(a, c(2)); }
inline Expr power(const Expr& a, double p) { return pow(a, c(p)); }
// A sum of any length: the sum list needs three terms, shorter sums are
// plain additions, and an empty one is 0.
Expr total(const std::vector<Expr>& terms);
Expr product(const std::vector<Expr>& factors);  // an empty one is 1
// The sum over j < n of term(j).
template <class Term>
Expr sum_over(int n, Term term) {
  std::vector<Expr> terms;
  for (int j = 0; j < n; ++j) terms.push_back(term(j));
  return total(terms);
}

// The sum over j of (x_j - centre_j)^2, the bowl most tests minimise.
Expr squared_distance(const std::vector<double>& centre);

struct Objective {
  Expr f;
  bool maximize = false;
};

// lo <= body + sum of c x_j over the terms <= hi. A body other than the
// constant 0 makes the constraint nonlinear; nonlinear constraints come first.
struct Constraint {
  std::vector<std::pair<int, double>> terms;  // (variable, coefficient), each variable once
  double lo;
  double hi;
  Expr body = number(0.0);
};

bool is_linear(const Constraint& c);
// Whether x satisfies the linear part of c, up to rounding in the sums that
// form it.
bool linear_row_holds(const Constraint& c, const std::vector<double>& x);

struct Function {
  std::string name;
  int arguments = 1;  // -1: any number
};

struct Problem {
  std::string name;
  int n = 0;
  std::vector<double> lb, ub;  // n each
  std::vector<Objective> objectives;
  std::vector<Constraint> constraints;
  std::vector<double> x0;  // n values, or empty for no initial guess
  // Pyomo's way with the initial-value segment: always written, with entries
  // only for the variables listed (their values from x0). AMPL's way, when
  // false: one entry per variable when x0 has values, no segment otherwise.
  bool pyomo_guess = false;
  std::vector<int> given = {};
  std::vector<Function> functions = {};  // imported (AMPLFUNC), real-valued
  // The last `integers` variables are integer: ASL's order puts the integer
  // variables of each group last, and here every variable is in one group.
  int integers = 0;
};

// The file text; throws std::invalid_argument when the problem is inconsistent
// (sizes, variable indices, a nonlinear constraint after a linear one).
std::string to_nl(const Problem& problem);
void write_nl(const std::string& path, const Problem& problem);

}  // namespace ostrel::testing::nl
