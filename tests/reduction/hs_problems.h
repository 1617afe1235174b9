/*
 * Every problem is spelled twice, as an nl::Expr tree that the writer turns into fixture text and
 * as a plain C++ function, so that a test can evaluate both at one point and compare them. The
 * small builders under hs assemble the bounds, rows and starting point of an nl::Problem, and the
 * table at the end joins each to its function, minimiser, optimum and rank. Nothing here ties the
 * two spellings together, so a change to one objective must be made in both. A change to the tree,
 * rows, bounds or guess may also alter the written text, and the fixture file must then be written
 * again to match.
 */
#pragma once
// Published test problems whose constraints are linear equalities (with
// bounds and nothing else), from W. Hock and K. Schittkowski, "Test Examples
// for Nonlinear Programming Codes", Lecture Notes in Economics and
// Mathematical Systems 187, Springer 1981, with their optima. Each is also a
// fixture fixtures/<name>.nl (written from this table by
// write_reduction_fixtures) beside its model fixtures/<name>.mod; the
// variables are numbered from 0 here and from 1 in the models.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/nl_writer.h"

namespace ostrel::testing_reduction {

namespace nl = ostrel::testing::nl;

// An aggregate that the table fills by position, so reordering or inserting a field shifts the
// values in every entry. The problem's name serves as fixture file stem and as test name suffix,
// which GoogleTest requires to be unique and made of letters, digits or underscores.
struct HsProblem {
  nl::Problem problem;             // name, bounds, objective, rows, initial guess
  // Takes no length: it reads the coordinates its formula needs, so the caller must pass problem.n
  // of them. Being a bare function pointer, it accepts a lambda only if that captures nothing.
  double (*f)(const double* x);    // the objective in C++
  // Must lie within the bounds exactly, since the tests compare with no tolerance there; the rows
  // need to hold only to rounding, so fractions such as 1.0 / 3 are fine.
  std::vector<double> x_star;      // a global minimiser
  double f_star;                   // the optimum as published
  // The test uses the larger of this and its own rounding allowance, so 0 does not demand bitwise
  // equality. For hs062 the 1e-5 is one unit in the last printed decimal of -26272.51448 and far
  // exceeds the rounding of a value that size.
  double f_tolerance;              // what the published digits allow, 0 when f* is exact
  // The reduction must report exactly this rank and list the remaining rows as dependent: hs055
  // has 6 rows and rank 5, so one row is expected there.
  int rank;                        // of the equality rows
  std::string note;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HsProblem. Without it a failure would print the parameter as raw bytes.
inline void PrintTo(const HsProblem& p, std::ostream* os) { *os << p.problem.name; }

namespace hs {

constexpr double kInf = HUGE_VAL;
constexpr double kPi = 3.14159265358979323846;

using nl::c;
using nl::power;
using nl::square;
using nl::total;
using nl::x;

// An equality is a range row whose two ends are the same double. Terms are (variable, coefficient)
// pairs, and a variable should appear once: model_of assigns coefficients rather than adding them,
// so a repeated one would keep only its last value.
inline nl::Constraint equal(std::vector<std::pair<int, double>> terms, double value) {
  return {std::move(terms), value, value};
}

// The guess must have n entries, and so must a bound vector when one is given; no size is checked
// here.
inline nl::Problem problem(const std::string& name, int n, nl::Expr f,
                           std::vector<nl::Constraint> rows, std::vector<double> x0,
                           std::vector<double> lb = {}, std::vector<double> ub = {}) {
  nl::Problem p;
  p.name = name;
  p.n = n;
  // An empty vector means that no variable has a bound on this side. A vector that is not empty is
  // taken whole, so one finite bound means writing out all n, with kInf for the others, as hs055
  // does for its upper bounds.
  p.lb = lb.empty() ? std::vector<double>(n, -kInf) : std::move(lb);
  p.ub = ub.empty() ? std::vector<double>(n, kInf) : std::move(ub);
  p.objectives = {{std::move(f)}};
  p.constraints = std::move(rows);
  p.x0 = std::move(x0);
  return p;
}

inline double sq(double v) { return v * v; }

// HS 51 and HS 53 share the objective, HS 52 and HS 53 the rows.
inline nl::Expr hs51_objective() {
  // At the x* of hs053 the four differences are -44, -48, -48 and -32 over 43; their squares sum
  // to 7568 / 1849 = 176 / 43, the optimum in the table.
  return total({square(nl::sub(x(0), x(1))), square(nl::sub(nl::add(x(1), x(2)), c(2))),
                square(nl::sub(x(3), c(1))), square(nl::sub(x(4), c(1)))});
}
inline double hs51_f(const double* v) {
  return sq(v[0] - v[1]) + sq(v[1] + v[2] - 2) + sq(v[3] - 1) + sq(v[4] - 1);
}
// The first row has 0 on the right where hs051 has 4. The point of all ones gives 1 + 3 = 4 there,
// so the zero of the shared objective is infeasible for hs053 and its optimum is positive.
inline std::vector<nl::Constraint> hs52_rows() {
  return {equal({{0, 1}, {1, 3}}, 0), equal({{2, 1}, {3, 1}, {4, -2}}, 0),
          equal({{1, 1}, {4, -1}}, 0)};
}

// HS 54: -exp(-h/2), h a quadratic form in the scaled distances from a centre.
inline nl::Expr hs54_h() {
  const nl::Expr u = nl::sub(x(0), c(1e4)), v = nl::sub(x(1), c(1));
  // The first two variables are coupled through the product u v. At x* u = 21600 / 7 and v = 9 /
  // 70, so this sum over 0.96 is 27 / 140, and halving it in the exponent gives the tabled
  // -exp(-27 / 280).
  const nl::Expr pair = total({nl::div(square(u), c(6.4e7)), nl::div(nl::mul(u, v), c(2e4)),
                               square(v)});
  // The last four terms are zero at x*, where those variables sit at their centres, so only points
  // away from x* test their divisors.
  return total({nl::div(pair, c(0.96)), nl::div(square(nl::sub(x(2), c(2e6))), c(4.9e13)),
                nl::div(square(nl::sub(x(3), c(10))), c(2.5e3)),
                nl::div(square(nl::sub(x(4), c(1e-3))), c(2.5e-3)),
                nl::div(square(nl::sub(x(5), c(1e8))), c(2.5e17))});
}
inline double hs54_f(const double* v) {
  // The second distance is w here because v already names the argument array; it is the v of
  // hs54_h.
  const double u = v[0] - 1e4, w = v[1] - 1;
  const double h = (sq(u) / 6.4e7 + u * w / 2e4 + sq(w)) / 0.96 + sq(v[2] - 2e6) / 4.9e13 +
                   sq(v[3] - 10) / 2.5e3 + sq(v[4] - 1e-3) / 2.5e-3 + sq(v[5] - 1e8) / 2.5e17;
  return -std::exp(-0.5 * h);
}

// HS 62: the log of a ratio of two shifted sums, three times.
inline nl::Expr hs62_term(double weight, const std::vector<nl::Expr>& top,
                          const std::vector<nl::Expr>& bottom) {
  // Both sums must be positive for the logarithm to exist. With variables at or above 0 the shift
  // 0.03 ensures that, even when all of them are 0.
  return nl::mul(c(weight), nl::log(nl::div(total(top), total(bottom))));
}
inline nl::Expr hs62_objective() {
  // Each ratio divides a sum by the same sum with its leading variable scaled below 1, so within
  // the bounds every logarithm is at least 0 and the negative factor keeps the objective at or
  // below 0.
  return nl::mul(
      c(-32.174),
      total({hs62_term(255, {x(0), x(1), x(2), c(0.03)},
                       {nl::mul(c(0.09), x(0)), x(1), x(2), c(0.03)}),
             hs62_term(280, {x(1), x(2), c(0.03)}, {nl::mul(c(0.07), x(1)), x(2), c(0.03)}),
             hs62_term(290, {x(2), c(0.03)}, {nl::mul(c(0.13), x(2)), c(0.03)})}));
}
inline double hs62_f(const double* v) {
  return -32.174 * (255 * std::log((v[0] + v[1] + v[2] + 0.03) / (0.09 * v[0] + v[1] + v[2] + 0.03)) +
                    280 * std::log((v[1] + v[2] + 0.03) / (0.07 * v[1] + v[2] + 0.03)) +
                    290 * std::log((v[2] + 0.03) / (0.13 * v[2] + 0.03)));
}

// HS 112: the free energy of a chemical mixture, sum of x_j (c_j + log(x_j / sum x)).
constexpr double kHs112Energy[10] = {-6.089, -17.164, -34.054, -5.914, -24.721,
                                     -14.986, -24.100, -10.708, -26.662, -22.179};
inline nl::Expr hs112_objective() {
  std::vector<nl::Expr> all, terms;
  for (int j = 0; j < 10; ++j) all.push_back(x(j));
  // The sum is itself an expression in the variables and enters all ten logarithms, so every term
  // depends on every variable.
  const nl::Expr mass = total(all);
  for (int j = 0; j < 10; ++j) {
    terms.push_back(nl::mul(x(j), nl::add(c(kHs112Energy[j]), nl::log(nl::div(x(j), mass)))));
  }
  return total(terms);
}
// Needs every v[j] above 0: at exactly 0 the product 0 * log(0) is NaN, not the limit 0.
inline double hs112_f(const double* v) {
  double mass = 0.0, f = 0.0;
  // The total must be complete before the second loop, since each logarithm there divides by it.
  for (int j = 0; j < 10; ++j) mass += v[j];
  for (int j = 0; j < 10; ++j) f += v[j] * (kHs112Energy[j] + std::log(v[j] / mass));
  return f;
}

}  // namespace hs

// Builds a fresh table on each call. Leaving out the trailing bound vectors of problem() makes all
// variables free.
inline std::vector<HsProblem> hs_problems() {
  using namespace hs;  // NOLINT(google-build-using-namespace)
  // Shared minimiser of hs048 to hs051. In hs050, for example, every row gives 1 + 2 + 3 = 6 and
  // every difference in the objective is 0.
  const std::vector<double> ones5(5, 1.0);
  // In the first entry x* = (-3, -4) keeps the row, 4 * -3 - 3 * -4 = 0, and gives sin(-pi/4) *
  // cos(-pi/4) = -0.5.
  return {
      {problem("hs009", 2, nl::mul(nl::sin(nl::mul(c(kPi / 12), x(0))), nl::cos(nl::mul(c(kPi / 16), x(1)))),
               {equal({{0, 4}, {1, -3}}, 0)}, {0, 0}),
       [](const double* v) { return std::sin(kPi / 12 * v[0]) * std::cos(kPi / 16 * v[1]); },
       {-3, -4}, -0.5, 0, 1,
       "periodic: every (12k - 3, 16k - 4) is a global minimiser"},
      {problem("hs028", 3, total({square(nl::add(x(0), x(1))), square(nl::add(x(1), x(2)))}),
               {equal({{0, 1}, {1, 2}, {2, 3}}, 1)}, {-4, 1, 1}),
       [](const double* v) { return sq(v[0] + v[1]) + sq(v[1] + v[2]); }, {0.5, -0.5, 0.5}, 0.0,
       0, 1, ""},
      {problem("hs041", 4, nl::sub(c(2), nl::mul(nl::mul(x(0), x(1)), x(2))),
               {equal({{0, 1}, {1, 2}, {2, 2}, {3, -1}}, 0)}, {2, 2, 2, 2}, {0, 0, 0, 0},
               {1, 1, 1, 2}),
       [](const double* v) { return 2 - v[0] * v[1] * v[2]; }, {2.0 / 3, 1.0 / 3, 1.0 / 3, 2},
       52.0 / 27, 0, 1, "the upper bound of x4 is active"},
      {problem("hs048", 5,
               total({square(nl::sub(x(0), c(1))), square(nl::sub(x(1), x(2))),
                      square(nl::sub(x(3), x(4)))}),
               {equal({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, 5),
                equal({{2, 1}, {3, -2}, {4, -2}}, -3)},
               {3, 5, -3, 2, -2}),
       [](const double* v) { return sq(v[0] - 1) + sq(v[1] - v[2]) + sq(v[3] - v[4]); }, ones5,
       0.0, 0, 2, ""},
      {problem("hs049", 5,
               total({square(nl::sub(x(0), x(1))), square(nl::sub(x(2), c(1))),
                      power(nl::sub(x(3), c(1)), 4), power(nl::sub(x(4), c(1)), 6)}),
               {equal({{0, 1}, {1, 1}, {2, 1}, {3, 4}}, 7), equal({{2, 1}, {4, 5}}, 6)},
               {10, 7, 2, -3, 0.8}),
       [](const double* v) {
         // A change of 1e-3 in v[4] moves its sixth power by only 1e-18, which disappears in the
         // tests' rounding allowance, so small steps say little about that variable.
         return sq(v[0] - v[1]) + sq(v[2] - 1) + std::pow(v[3] - 1, 4) + std::pow(v[4] - 1, 6);
       },
       ones5, 0.0, 0, 2, "the minimum is flat: quartic and sixth powers"},
      {problem("hs050", 5,
               total({square(nl::sub(x(0), x(1))), square(nl::sub(x(1), x(2))),
                      power(nl::sub(x(2), x(3)), 4), square(nl::sub(x(3), x(4)))}),
               {equal({{0, 1}, {1, 2}, {2, 3}}, 6), equal({{1, 1}, {2, 2}, {3, 3}}, 6),
                equal({{2, 1}, {3, 2}, {4, 3}}, 6)},
               {35, -31, 11, 5, -5}),
       [](const double* v) {
         // Only differences enter, so any point with equal coordinates gives 0; the rows, each 6 t
         // = 6 at such a point, single out t = 1.
         return sq(v[0] - v[1]) + sq(v[1] - v[2]) + std::pow(v[2] - v[3], 4) + sq(v[3] - v[4]);
       },
       ones5, 0.0, 0, 3, ""},
      {problem("hs051", 5, hs51_objective(),
               {equal({{0, 1}, {1, 3}}, 4), equal({{2, 1}, {3, 1}, {4, -2}}, 0),
                equal({{1, 1}, {4, -1}}, 0)},
               {2.5, 0.5, 2, -1, 0.5}),
       hs51_f, ones5, 0.0, 0, 3, ""},
      {problem("hs052", 5,
               total({square(nl::sub(nl::mul(c(4), x(0)), x(1))),
                      square(nl::sub(nl::add(x(1), x(2)), c(2))), square(nl::sub(x(3), c(1))),
                      square(nl::sub(x(4), c(1)))}),
               hs52_rows(), {2, 2, 2, 2, 2}),
       [](const double* v) {
         // At x* the differences are -143, -507, -507 and -338 over 349, whose squares sum to
         // 648791 / 349^2 = 1859 / 349.
         return sq(4 * v[0] - v[1]) + sq(v[1] + v[2] - 2) + sq(v[3] - 1) + sq(v[4] - 1);
       },
       {-33.0 / 349, 11.0 / 349, 180.0 / 349, -158.0 / 349, 11.0 / 349}, 1859.0 / 349, 0, 3,
       ""},
      {problem("hs053", 5, hs51_objective(), hs52_rows(), {2, 2, 2, 2, 2},
               std::vector<double>(5, -10), std::vector<double>(5, 10)),
       hs51_f, {-33.0 / 43, 11.0 / 43, 27.0 / 43, -5.0 / 43, 11.0 / 43}, 176.0 / 43, 0, 3,
       "the bounds are not active"},
      {problem("hs054", 6, nl::neg(nl::exp(nl::mul(c(-0.5), hs54_h()))),
               {equal({{0, 1}, {1, 4e3}}, 1.76e4)}, {6e3, 1.5, 4e6, 2, 3e-3, 5e7},
               {0, -10, 0, 0, -1, 0}, {2e4, 10, 1e7, 20, 1, 2e8}),
       hs54_f, {91600.0 / 7, 79.0 / 70, 2e6, 10, 1e-3, 1e8}, -std::exp(-27.0 / 280), 0, 1,
       "variables of very different scales"},
      {problem("hs055", 6,
               total({x(0), nl::mul(c(2), x(1)), nl::mul(c(4), x(4)),
                      nl::exp(nl::mul(x(0), x(3)))}),
               {equal({{0, 1}, {1, 2}, {4, 5}}, 6), equal({{0, 1}, {1, 1}, {2, 1}}, 3),
                equal({{3, 1}, {4, 1}, {5, 1}}, 2), equal({{0, 1}, {3, 1}}, 1),
                equal({{1, 1}, {4, 1}}, 2), equal({{2, 1}, {5, 1}}, 2)},
               {1, 2, 0, 0, 0, 2}, {0, 0, 0, 0, 0, 0}, {1, kInf, kInf, 1, kInf, kInf}),
       [](const double* v) { return v[0] + 2 * v[1] + 4 * v[4] + std::exp(v[0] * v[3]); },
       {0, 4.0 / 3, 5.0 / 3, 1, 2.0 / 3, 1.0 / 3}, 19.0 / 3, 0, 5,
       "rows 2 + 3 equal rows 4 + 5 + 6: one row is dependent; the lower bound of x1 is active"},
      {problem("hs062", 3, hs62_objective(), {equal({{0, 1}, {1, 1}, {2, 1}}, 1)}, {0.7, 0.2, 0.1},
               {0, 0, 0}, {1, 1, 1}),
       hs62_f, {0.6178126908126925, 0.32820222311966907, 0.05398508606763841}, -26272.51448,
       1e-5, 1, "x* refined here by Newton's method on the optimality conditions"},
      {problem("hs112", 10, hs112_objective(),
               {equal({{0, 1}, {1, 2}, {2, 2}, {5, 1}, {9, 1}}, 2),
                equal({{3, 1}, {4, 2}, {5, 1}, {6, 1}}, 1),
                equal({{2, 1}, {6, 1}, {7, 1}, {8, 2}, {9, 1}}, 1)},
               std::vector<double>(10, 0.1), std::vector<double>(10, 1e-6)),
       hs112_f,
       {0.04066808735569011, 0.14773035434082196, 0.7831533540092342, 0.0014142198090301222,
        0.4852466486992728, 0.000693172078421064, 0.027399310714003294, 0.01794727958492543,
        0.037314365913030334, 0.09687132386577647},
       -47.76109086, 1e-8, 3,
       "the lower bounds keep log(x_j / sum x) defined; x* and f* computed here by Newton's "
       "method on the optimality conditions (the 1981 printing gives -47.707579 at a point "
       "that is not a minimiser)"},
  };
}

}  // namespace ostrel::testing_reduction
