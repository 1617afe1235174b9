/*
 * Builds published constrained minimisation problems as expression trees, each with its box, its
 * constraints, a known minimiser, the value there and its source. Small helpers make the
 * expressions and constraints, one function per problem puts them together through make(), and
 * nonlinear_catalogue() returns them all in a fixed order. Variables are numbered from 0, so x(0)
 * is the x1 of the sources. In each list the nonlinear constraints come before the linear rows.
 * Minimisers and minima are entered by hand, not computed, so a changed formula or bound needs
 * both looked at again.
 */
#include "bench/nonlinear_catalogue.h"

#include <cmath>
#include <limits>
#include <utility>

#include "bench/catalogue.h"
#include "bench/nl_expressions.h"

namespace ostrel::bench {
namespace {

constexpr double kPi = 3.14159265358979323846;
// As a side of a constraint it means that there is no limit in that direction.
constexpr double kInf = std::numeric_limits<double>::infinity();

using Point = std::vector<double>;
using Terms = std::vector<std::pair<int, double>>;
using nl::add;
using nl::div;
using nl::mul;
using nl::neg;
using nl::sub;

Expr cube(const Expr& a) { return power(a, 3); }
// Adds k, so a centre is passed negated: shifted(0, -10) is x0 - 10.
Expr shifted(int j, double k) { return plus(x(j), k); }

// body <= hi, lo <= body, lo <= body <= hi, body = side; nonlinear bodies.
nl::Constraint body_at_most(Expr body, double hi) { return {{}, -kInf, hi, std::move(body)}; }
// The members are the linear terms, the lower side, the upper side and the nonlinear body; the
// empty first braces say that there are no linear terms.
nl::Constraint body_at_least(Expr body, double lo) { return {{}, lo, kInf, std::move(body)}; }
nl::Constraint body_between(Expr body, double lo, double hi) { return {{}, lo, hi, std::move(body)}; }
// An equality has the same number on both sides, with no tolerance built in.
nl::Constraint body_equal(Expr body, double side) { return {{}, side, side, std::move(body)}; }
// The same for linear rows, which follow the nonlinear constraints.
nl::Constraint row_at_most(Terms terms, double hi) { return {std::move(terms), -kInf, hi}; }
// Each term is a variable's index and its coefficient. The fourth member, the nonlinear body, is
// left at its default.
nl::Constraint row_between(Terms terms, double lo, double hi) { return {std::move(terms), lo, hi}; }
nl::Constraint row_equal(Terms terms, double side) { return {std::move(terms), side, side}; }

Expr rosenbrock2() { return add(times(100, square(sub(x(1), square(x(0))))), square(sub(c(1), x(0)))); }
// Takes the centre itself, unlike shifted: shifted_square(0, 5) is (x0 - 5)^2.
Expr shifted_square(int j, double centre) { return square(shifted(j, -centre)); }

// The two bounds and the minimiser need one entry per variable, in the order of the indices. All
// three are Points, so a swap of arguments still compiles.
NonlinearProblem make(const std::string& name, Point lb, Point ub, Expr f,
                      std::vector<nl::Constraint> constraints, Point x_star, double f_star,
                      std::string source) {
  return {boxed_problem(name, std::move(lb), std::move(ub), std::move(f), std::move(constraints)),
          std::move(x_star), f_star, std::move(source)};
}

NonlinearProblem g04() {
  // At the minimiser u reaches its upper side 92 and w its lower side 20, while x0, x1 and x3 lie
  // on their bounds 78, 33 and 45.
  const Expr u = total({c(85.334407), times(0.0056858, mul(x(1), x(4))), times(0.0006262, mul(x(0), x(3))),
                        times(-0.0022053, mul(x(2), x(4)))});
  const Expr v = total({c(80.51249), times(0.0071317, mul(x(1), x(4))), times(0.0029955, mul(x(0), x(1))),
                        times(0.0021813, square(x(2)))});
  const Expr w = total({c(9.300961), times(0.0047026, mul(x(2), x(4))), times(0.0012547, mul(x(0), x(2))),
                        times(0.0019085, mul(x(2), x(3)))});
  return make("g04", {78, 33, 27, 27, 27}, {102, 45, 45, 45, 45},
              total({times(5.3578547, square(x(2))), times(0.8356891, mul(x(0), x(4))),
                     times(37.293239, x(0)), c(-40792.141)}),
              {body_between(u, 0, 92), body_between(v, 90, 110), body_between(w, 20, 25)},
              {78, 33, 29.9952560256815985, 45, 36.7758129057882073}, -30665.53867178332,
              "CEC 2006 g04 (Himmelblau's problem)");
}

NonlinearProblem g06() {
  // The feasible points form a thin crescent between two circles, outside the first and inside the
  // second. Both are touched at the minimiser: 9.095^2 + 4.157^2 is about 100 and 8.095^2 +
  // 4.157^2 about 82.81.
  return make("g06", {13, 0}, {100, 100}, add(cube(shifted(0, -10)), cube(shifted(1, -20))),
              {body_at_least(add(square(shifted(0, -5)), square(shifted(1, -5))), 100),
               body_at_most(add(square(shifted(0, -6)), square(shifted(1, -5))), 82.81)},
              {14.09500000000000064, 0.8429607892154795668}, -6961.81387558015, "CEC 2006 g06");
}

// The quotient divides by x0 at its lower bound 0: a run needs evalerrors=1.
NonlinearProblem g08() {
  // Each constraint joins a linear term to a nonlinear body: the first is x0^2 - x1 <= -1, the
  // second (x1 - 4)^2 - x0 <= -1. At the minimiser they are about -2.74 and -1.17, so neither is
  // active and the minimum lies inside the region.
  return make("g08", {0, 0}, {10, 10},
              neg(div(mul(cube(sin(times(2 * kPi, x(0)))), sin(times(2 * kPi, x(1)))),
                      mul(cube(x(0)), add(x(0), x(1))))),
              {{{{1, -1.0}}, -kInf, -1, square(x(0))}, {{{0, -1.0}}, -kInf, -1, square(shifted(1, -4))}},
              {1.22797135260752599, 4.24537336612274885}, -0.0958250414180359,
              "CEC 2006 g08, maximisation written as the minimisation of the negated objective");
}

NonlinearProblem g11() {
  // The equality x1 - x0^2 = 0 is split into the linear term x1 and the body -x0^2. At the
  // minimiser the value is 0.5 + 0.25 = 0.75; the mirrored point with x0 negative has the same
  // value.
  return make("g11", {-1, -1}, {1, 1}, add(square(x(0)), square(shifted(1, -1))),
              {{{{1, 1.0}}, 0, 0, neg(square(x(0)))}}, {0.70710678118654752, 0.5}, 0.75,
              "CEC 2006 g11 with its equality kept exactly (CEC's 1e-4 tolerance gives 0.7499)");
}

NonlinearProblem hs043() {
  // At (0, 1, 2, -1) this is 1 + 4 + 1 - 1 + 2 + 1 = 8, its limit. g3 is also at its limit 5,
  // while g2 is 9 and stays below 10.
  const Expr g1 = total({square(x(0)), square(x(1)), square(x(2)), square(x(3)), x(0), neg(x(1)), x(2), neg(x(3))});
  const Expr g2 = total({square(x(0)), times(2, square(x(1))), square(x(2)), times(2, square(x(3))), neg(x(0)),
                         neg(x(3))});
  const Expr g3 = total({times(2, square(x(0))), square(x(1)), square(x(2)), times(2, x(0)), neg(x(1)), neg(x(3))});
  return make("hs043", Point(4, -10), Point(4, 10),
              total({square(x(0)), square(x(1)), times(2, square(x(2))), square(x(3)), times(-5, x(0)),
                     times(-5, x(1)), times(-21, x(2)), times(7, x(3))}),
              {body_at_most(g1, 8), body_at_most(g2, 10), body_at_most(g3, 5)}, {0, 1, 2, -1}, -44,
              "Hock-Schittkowski 43 (Rosen-Suzuki), boxed in [-10, 10]");
}

NonlinearProblem hs071() {
  // At the minimiser the product is at its lower side 25, and the objective is 1.3794 * 9.5641 +
  // 3.8211, about 17.0140.
  return make("hs071", Point(4, 1), Point(4, 5), add(mul(mul(x(0), x(3)), total({x(0), x(1), x(2)})), x(2)),
              {body_at_least(product({x(0), x(1), x(2), x(3)}), 25),
               body_equal(total({square(x(0)), square(x(1)), square(x(2)), square(x(3))}), 40)},
              {1, 4.74299963, 3.82114998, 1.37940829}, 17.0140173, "Hock-Schittkowski 71");
}

// The wire diameter d, the coil diameter D and the number of coils N.
NonlinearProblem spring() {
  const Expr d = x(0), D = x(1), N = x(2);
  // The objective (N + 2) D d^2 is about 13.289 * 0.35672 * 0.0026718 = 0.012665 at the minimiser.
  // The second constraint has D d^3 - d^4 as a divisor, which is zero where D = d, a place the box
  // contains, so an evaluation can fail there. The last constraint, d + D <= 1.5, is divided by
  // 1.5 to have the side 1.
  return make(
      "spring", {0.05, 0.25, 2}, {2, 1.3, 15}, mul(mul(plus(N, 2), D), square(d)),
      {body_at_most(sub(c(1), div(mul(cube(D), N), times(71785, power(d, 4)))), 0),
       body_at_most(add(div(sub(times(4, square(D)), mul(d, D)), times(12566, sub(mul(D, cube(d)), power(d, 4)))),
                        div(c(1), times(5108, square(d)))),
                    1),
       body_at_most(sub(c(1), div(times(140.45, d), mul(square(D), N))), 0),
       {{{0, 1 / 1.5}, {1, 1 / 1.5}}, -kInf, 1}},
      {0.051689061, 0.356717736, 11.288964}, 0.012665233,
      "tension/compression spring design (Belegundu; Arora)");
}

// Continuous thicknesses, as most published comparisons take them.
NonlinearProblem vessel() {
  // The volume is kept at its raw side of 1296000. Both rows are active at the minimiser, 0.0193 *
  // 40.3196 = 0.77817 being x0 and 0.00954 * 40.3196 = 0.38465 being x1, and x3 lies on its upper
  // bound 200.
  return make("vessel", {0, 0, 10, 10}, {99, 99, 200, 200},
              total({times(0.6224, product({x(0), x(2), x(3)})), times(1.7781, mul(x(1), square(x(2)))),
                     times(3.1661, mul(square(x(0)), x(3))), times(19.84, mul(square(x(0)), x(2)))}),
              {body_at_least(add(times(kPi, mul(square(x(2)), x(3))), times(4.0 / 3.0 * kPi, cube(x(2)))), 1296000),
               {{{0, -1.0}, {2, 0.0193}}, -kInf, 0},
               {{{1, -1.0}, {2, 0.00954}}, -kInf, 0}},
              {0.778168641, 0.3846491624, 40.3196187, 200}, 5885.3328,
              "pressure vessel design (Sandgren), continuous thicknesses");
}

// --- Hock and Schittkowski, Test Examples for Nonlinear Programming Codes (1981) ---
// A problem the book leaves unbounded in a variable is boxed, as its source line says.

NonlinearProblem hs010() {
  // The constraint is active at (0, 1), where the body is 0 + 0 - 1 = -1.
  return make("hs010", Point(2, -10), Point(2, 10), sub(x(0), x(1)),
              {body_at_least(total({times(-3, square(x(0))), times(2, mul(x(0), x(1))), neg(square(x(1)))}), -1)},
              {0, 1}, -1, "Hock-Schittkowski 10, boxed in [-10, 10]");
}

NonlinearProblem hs011() {
  // The minimiser lies on the parabola x1 = x0^2, as 1.23477^2 = 1.52466. The constant -25 shifts
  // the value only, but f* includes it.
  return make("hs011", Point(2, -10), Point(2, 10), total({shifted_square(0, 5), square(x(1)), c(-25)}),
              {body_at_least(sub(x(1), square(x(0))), 0)}, {1.2347728250532972, 1.5246639294901005}, -8.498464223,
              "Hock-Schittkowski 11, boxed in [-10, 10]");
}

NonlinearProblem hs012() {
  // At (2, 3) the constraint is 16 + 9 = 25, its limit, and the value is 2 + 9 - 6 - 14 - 21 =
  // -30.
  return make("hs012", Point(2, -10), Point(2, 10),
              total({times(0.5, square(x(0))), square(x(1)), neg(mul(x(0), x(1))), times(-7, x(0)), times(-7, x(1))}),
              {body_at_most(add(times(4, square(x(0))), square(x(1))), 25)}, {2, 3}, -30,
              "Hock-Schittkowski 12, boxed in [-10, 10]");
}

NonlinearProblem hs014() {
  // The closed form keeps the row x0 - 2 x1 = -1 to within rounding: 0.5 (r7 - 1) - 0.5 (r7 + 1) =
  // -1.
  const double r7 = std::sqrt(7.0);
  return make("hs014", Point(2, -10), Point(2, 10), add(shifted_square(0, 2), shifted_square(1, 1)),
              {body_at_most(add(times(0.25, square(x(0))), square(x(1))), 1), row_equal({{0, 1}, {1, -2}}, -1)},
              {0.5 * (r7 - 1), 0.25 * (r7 + 1)}, 9 - 2.875 * r7, "Hock-Schittkowski 14, boxed in [-10, 10]");
}

NonlinearProblem hs015() {
  // The minimiser lies in the corner where x0 meets its upper bound 0.5 and the product its lower
  // side 1; the second constraint is slack at 4.5.
  return make("hs015", {-10, -10}, {0.5, 10}, rosenbrock2(),
              {body_at_least(mul(x(0), x(1)), 1), body_at_least(add(x(0), square(x(1))), 0)}, {0.5, 2}, 306.5,
              "Hock-Schittkowski 15, boxed in [-10, 10] below its bound x1 <= 0.5");
}

NonlinearProblem hs018() {
  // The product of the two roots is sqrt(625) = 25, so the first constraint is active, and the
  // value is 0.01 * 250 + 2.5 = 5.
  return make("hs018", {2, 0}, {50, 50}, add(times(0.01, square(x(0))), square(x(1))),
              {body_at_least(mul(x(0), x(1)), 25), body_at_least(add(square(x(0)), square(x(1))), 25)},
              {std::sqrt(250.0), std::sqrt(2.5)}, 5, "Hock-Schittkowski 18");
}

NonlinearProblem hs020() {
  // Only the third constraint is active, with 0.25 + 0.75 = 1, together with the upper bound of
  // x0.
  return make("hs020", {-0.5, -10}, {0.5, 10}, rosenbrock2(),
              {body_at_least(add(x(0), square(x(1))), 0), body_at_least(add(square(x(0)), x(1)), 0),
               body_at_least(add(square(x(0)), square(x(1))), 1)},
              {0.5, std::sqrt(3.0) / 2}, 81.5 - 25 * std::sqrt(3.0),
              "Hock-Schittkowski 20, x2 boxed in [-10, 10]");
}

NonlinearProblem hs023() {
  // At (1, 1) the two parabolas x0^2 = x1 and x1^2 = x0 cross, so both of those constraints are
  // active. The row is x0 + x1 >= 1 with its signs turned.
  return make("hs023", Point(2, -50), Point(2, 50), add(square(x(0)), square(x(1))),
              {body_at_least(add(square(x(0)), square(x(1))), 1),
               body_at_least(add(times(9, square(x(0))), square(x(1))), 9),
               body_at_least(sub(square(x(0)), x(1)), 0), body_at_least(sub(square(x(1)), x(0)), 0),
               row_at_most({{0, -1}, {1, -1}}, -1)},
              {1, 1}, 2, "Hock-Schittkowski 23");
}

NonlinearProblem hs026() {
  // The minimum is 0, so the "of at least 1" in the definition of solved matters here: the value
  // has to be within 1e-4 in absolute terms.
  return make("hs026", Point(3, -10), Point(3, 10), add(square(sub(x(0), x(1))), power(sub(x(1), x(2)), 4)),
              {body_equal(add(mul(plus(square(x(1)), 1), x(0)), power(x(2), 4)), 3)}, {1, 1, 1}, 0,
              "Hock-Schittkowski 26, boxed in [-10, 10]");
}

NonlinearProblem hs029() {
  // Each square contributes 16 to the limit of 48. Turning the signs of any two variables changes
  // neither product nor squares, so there are other minimisers with the same value.
  return make("hs029", Point(3, -10), Point(3, 10), neg(product({x(0), x(1), x(2)})),
              {body_at_most(total({square(x(0)), times(2, square(x(1))), times(4, square(x(2)))}), 48)},
              {4, 2 * std::sqrt(2.0), 2}, -16 * std::sqrt(2.0), "Hock-Schittkowski 29, boxed in [-10, 10]");
}

NonlinearProblem hs032() {
  // At (0, 0, 1) the objective is 1^2 + 0 = 1, the nonlinear constraint is slack with 4 against 3,
  // and x0 and x1 lie on their lower bounds.
  return make("hs032", Point(3, 0), Point(3, 10),
              add(square(total({x(0), times(3, x(1)), x(2)})), times(4, square(sub(x(0), x(1))))),
              {body_at_least(total({times(6, x(1)), times(4, x(2)), neg(cube(x(0)))}), 3),
               row_equal({{0, 1}, {1, 1}, {2, 1}}, 1)},
              {0, 0, 1}, 1, "Hock-Schittkowski 32, boxed above at 10");
}

NonlinearProblem hs033() {
  // At the minimiser the product is (-1)(-2)(-3) = -6, and both constraints are active: 2 - 0 - 2
  // = 0 and 0 + 2 + 2 = 4.
  return make("hs033", Point(3, 0), {10, 10, 5},
              add(product({shifted(0, -1), shifted(0, -2), shifted(0, -3)}), x(2)),
              {body_at_least(total({square(x(2)), neg(square(x(0))), neg(square(x(1)))}), 0),
               body_at_least(total({square(x(0)), square(x(1)), square(x(2))}), 4)},
              {0, std::sqrt(2.0), std::sqrt(2.0)}, std::sqrt(2.0) - 6,
              "Hock-Schittkowski 33, x1 and x2 boxed above at 10");
}

NonlinearProblem hs034() {
  // With x2 at its bound 10, the chain x2 >= exp(x1), x1 >= exp(x0) gives x1 = ln 10 and x0 =
  // ln(ln 10), about 0.834. The bound of 100 on the exponents keeps exp finite, at about 2.7e43.
  const double ln10 = std::log(10.0);
  return make("hs034", Point(3, 0), {100, 100, 10}, neg(x(0)),
              {body_at_least(sub(x(1), nl::exp(x(0))), 0), body_at_least(sub(x(2), nl::exp(x(1))), 0)},
              {std::log(ln10), ln10, 10}, -std::log(ln10), "Hock-Schittkowski 34");
}

NonlinearProblem hs039() {
  // The last two variables enter only as squares, so they act as slacks: the equalities say x1 >=
  // x0^3 and x0^2 >= x1, which meet at x0 = x1 = 1.
  return make("hs039", Point(4, -10), Point(4, 10), neg(x(0)),
              {body_equal(total({x(1), neg(cube(x(0))), neg(square(x(2)))}), 0),
               body_equal(total({square(x(0)), neg(x(1)), neg(square(x(3)))}), 0)},
              {1, 1, 0, 0}, -1, "Hock-Schittkowski 39, boxed in [-10, 10]");
}

NonlinearProblem hs040() {
  // The exponents add up to -(4 + 6 + 11 + 3) / 12 = -2, so the product is 1/4. They also fit the
  // equalities: x0^3 + x1^2 = 1/2 + 1/2, and x3^2 = 2^(-1/2) = x1.
  return make("hs040", Point(4, -10), Point(4, 10), neg(product({x(0), x(1), x(2), x(3)})),
              {body_equal(add(cube(x(0)), square(x(1))), 1), body_equal(sub(mul(square(x(0)), x(3)), x(2)), 0),
               body_equal(sub(square(x(3)), x(1)), 0)},
              {std::pow(2.0, -1.0 / 3), std::pow(2.0, -0.5), std::pow(2.0, -11.0 / 12), std::pow(2.0, -0.25)},
              -0.25, "Hock-Schittkowski 40, boxed in [-10, 10]");
}

NonlinearProblem hs042() {
  // Fixing x0 = 2 stays a linear row instead of a pair of equal bounds. The last two variables are
  // the point nearest to (3, 4) on a circle of radius sqrt(2), which adds (5 - sqrt(2))^2 to the 1
  // from x0.
  return make("hs042", Point(4, -10), Point(4, 10),
              total({shifted_square(0, 1), shifted_square(1, 2), shifted_square(2, 3), shifted_square(3, 4)}),
              {body_equal(add(square(x(2)), square(x(3))), 2), row_equal({{0, 1}}, 2)},
              {2, 2, 0.6 * std::sqrt(2.0), 0.8 * std::sqrt(2.0)}, 28 - 10 * std::sqrt(2.0),
              "Hock-Schittkowski 42, boxed in [-10, 10]");
}

NonlinearProblem hs046() {
  // With all variables at 1 each term of the objective vanishes, and the equalities read 1 +
  // sin(0) = 1 and 1 + 1 = 2.
  return make("hs046", Point(5, -10), Point(5, 10),
              total({square(sub(x(0), x(1))), shifted_square(2, 1), power(shifted(3, -1), 4),
                     power(shifted(4, -1), 6)}),
              {body_equal(add(mul(square(x(0)), x(3)), sin(sub(x(3), x(4)))), 1),
               body_equal(add(x(1), mul(power(x(2), 4), square(x(3)))), 2)},
              Point(5, 1), 0, "Hock-Schittkowski 46, boxed in [-10, 10]");
}

// x1 = 4.2 sin^2 x4 and its likes: the angles are boxed in [-10, 10] too,
// which holds several copies of each minimiser.
NonlinearProblem hs056() {
  const auto sin_squared = [](int j, double k) { return times(k, square(sin(x(j)))); };
  // The angles are chosen so that 4.2 * 4/7 = 2.4 and 4.2 * 2/7 = 1.2 give x0, x1 and x2. The last
  // equality then needs 2.4 + 2.4 + 2.4 = 7.2, which sin^2 reaches at pi/2, and the value is -2.4
  // * 1.2 * 1.2 = -3.456.
  const double a = std::asin(std::sqrt(4.0 / 7)), b = std::asin(std::sqrt(2.0 / 7));
  return make("hs056", Point(7, -10), Point(7, 10), neg(product({x(0), x(1), x(2)})),
              {body_equal(sub(x(0), sin_squared(3, 4.2)), 0), body_equal(sub(x(1), sin_squared(4, 4.2)), 0),
               body_equal(sub(x(2), sin_squared(5, 4.2)), 0),
               body_equal(total({x(0), times(2, x(1)), times(2, x(2)), neg(sin_squared(6, 7.2))}), 0)},
              {2.4, 1.2, 1.2, a, b, b, kPi / 2}, -3.456, "Hock-Schittkowski 56, boxed in [-10, 10]");
}

NonlinearProblem hs060() {
  // The side is about 8.2426, met at the minimiser by 2.6870 from the first product and 5.5556
  // from the fourth power.
  return make("hs060", Point(3, -10), Point(3, 10),
              total({shifted_square(0, 1), square(sub(x(0), x(1))), power(sub(x(1), x(2)), 4)}),
              {body_equal(add(mul(x(0), plus(square(x(1)), 1)), power(x(2), 4)), 4 + 3 * std::sqrt(2.0))},
              {1.1048590171049268, 1.1966741772700937, 1.535262261683696}, 0.03256820025, "Hock-Schittkowski 60");
}

NonlinearProblem hs063() {
  // The sphere and the plane leave a single degree of freedom among three variables, so a point
  // drawn at random in the box almost surely misses both.
  return make("hs063", Point(3, 0), Point(3, 10),
              total({c(1000), neg(square(x(0))), times(-2, square(x(1))), neg(square(x(2))), neg(mul(x(0), x(1))),
                     neg(mul(x(0), x(2)))}),
              {body_equal(total({square(x(0)), square(x(1)), square(x(2))}), 25),
               row_equal({{0, 8}, {1, 14}, {2, 7}}, 56)},
              {3.512121592998966, 0.21698792155063626, 3.5521709077570516}, 961.7151721,
              "Hock-Schittkowski 63 (also CEC 2006 g15), boxed above at 10");
}

NonlinearProblem hs065() {
  // Exchanging x0 and x1 changes nothing, and the minimiser has them equal to about nine digits.
  // The constraint is active there: 2 * 13.3259 + 21.3483 = 48.
  return make("hs065", {-4.5, -4.5, -5}, {4.5, 4.5, 5},
              total({square(sub(x(0), x(1))), times(1.0 / 9, square(plus(add(x(0), x(1)), -10))), shifted_square(2, 5)}),
              {body_at_most(total({square(x(0)), square(x(1)), square(x(2))}), 48)},
              {3.6504617201909597, 3.6504617182753067, 4.6204175647691148}, 0.9535288567, "Hock-Schittkowski 65");
}

NonlinearProblem hs066() {
  // Has the constraints of hs034, but the price on x2 keeps it inside its bounds: the minimiser
  // has x1 = exp(x0) and x2 = exp(x1), about 3.327, well under 10.
  return make("hs066", Point(3, 0), {100, 100, 10}, sub(times(0.2, x(2)), times(0.8, x(0))),
              {body_at_least(sub(x(1), nl::exp(x(0))), 0), body_at_least(sub(x(2), nl::exp(x(1))), 0)},
              {0.18412648342752039, 1.2021678677929049, 3.3273223046177858}, 0.5181632741, "Hock-Schittkowski 66");
}

// --- the constrained set of CEC 2006 (Liang et al., Problem Definitions and
// Evaluation Criteria for the CEC 2006 Special Session) ---

NonlinearProblem g03() {
  // The factor, the sum and the minimiser all follow n; only the source text and its tolerance
  // note are tied to 10. At x = 1/sqrt(n) the product is n^(-n/2), which the factor of 10^5 turns
  // into exactly -1 but for rounding.
  const int n = 10;
  std::vector<Expr> factors;
  for (int j = 0; j < n; ++j) factors.push_back(x(j));
  return make("g03", Point(n, 0), Point(n, 1), times(-std::pow(std::sqrt(n), n), product(factors)),
              {body_equal(sum_over(n, [](int j) { return square(x(j)); }), 1)}, Point(n, 1 / std::sqrt(n)), -1,
              "CEC 2006 g03, n = 10, with its equality kept exactly (CEC's 1e-4 tolerance gives -1.0005)");
}

NonlinearProblem g05() {
  // 1000 sin(angle - 0.25), the term from which all three equalities are built. Their constants
  // are moved to the sides: the first has -894.8 on the right rather than +894.8 in the body.
  const auto wave = [](Expr angle) { return times(1000, sin(plus(angle, -0.25))); };
  return make("g05", {0, 0, -0.55, -0.55}, {1200, 1200, 0.55, 0.55},
              total({times(3, x(0)), times(1e-6, cube(x(0))), times(2, x(1)), times(2e-6 / 3, cube(x(1)))}),
              {body_equal(total({wave(neg(x(2))), wave(neg(x(3))), neg(x(0))}), -894.8),
               body_equal(total({wave(x(2)), wave(sub(x(2), x(3))), neg(x(1))}), -894.8),
               body_equal(add(wave(x(3)), wave(sub(x(3), x(2)))), -1294.8),
               row_between({{2, -1}, {3, 1}}, -0.55, 0.55)},
              {679.94530823458672, 1026.0671450231507, 0.11887637277698913, -0.39623354927127508}, 5126.4981096, "CEC 2006 g05 with its equalities kept exactly (CEC's 1e-4 tolerance gives 5126.4967)");
}

NonlinearProblem g07() {
  const Expr f = total({square(x(0)), square(x(1)), mul(x(0), x(1)), times(-14, x(0)), times(-16, x(1)),
                        shifted_square(2, 10), times(4, shifted_square(3, 5)), shifted_square(4, 3),
                        times(2, shifted_square(5, 1)), times(5, square(x(6))), times(7, shifted_square(7, 11)),
                        times(2, shifted_square(8, 10)), shifted_square(9, 7), c(45)});
  // Six of the eight constraints are active at the minimiser, among them all three rows. The
  // fourth, at about 23.9 against 30, and the fifth, at about -50 against 0, are slack.
  return make(
      "g07", Point(10, -10), Point(10, 10), f,
      {body_at_most(total({times(3, shifted_square(0, 2)), times(4, shifted_square(1, 3)), times(2, square(x(2))),
                           times(-7, x(3))}),
                    120),
       body_at_most(total({times(5, square(x(0))), times(8, x(1)), shifted_square(2, 6), times(-2, x(3))}), 40),
       body_at_most(total({square(x(0)), times(2, shifted_square(1, 2)), times(-2, mul(x(0), x(1))), times(14, x(4)),
                           times(-6, x(5))}),
                    0),
       body_at_most(total({times(0.5, shifted_square(0, 8)), times(2, shifted_square(1, 4)), times(3, square(x(4))),
                           neg(x(5))}),
                    30),
       body_at_most(total({times(-3, x(0)), times(6, x(1)), times(12, shifted_square(8, 8)), times(-7, x(9))}), 0),
       row_at_most({{0, 4}, {1, 5}, {6, -3}, {7, 9}}, 105), row_at_most({{0, 10}, {1, -8}, {6, -17}, {7, 2}}, 0),
       row_at_most({{0, -8}, {1, 2}, {8, 5}, {9, -2}}, 12)},
      {2.17199634142692, 2.3636830416034, 8.77392573913157, 5.09598443745173, 0.990654756560493,
       1.43057392853463, 1.32164415364306, 9.82872576524495, 8.2800915887356, 8.3759266477347},
      24.3062090681, "CEC 2006 g07");
}

NonlinearProblem g09() {
  // The first and the last constraint are active at the minimiser; the second, about 29 against
  // 282, and the third, about 51 against 196, are far from their limits.
  return make("g09", Point(7, -10), Point(7, 10),
              total({shifted_square(0, 10), times(5, shifted_square(1, 12)), power(x(2), 4),
                     times(3, shifted_square(3, 11)), times(10, power(x(4), 6)), times(7, square(x(5))),
                     power(x(6), 4), times(-4, mul(x(5), x(6))), times(-10, x(5)), times(-8, x(6))}),
              {body_at_most(total({times(2, square(x(0))), times(3, power(x(1), 4)), x(2), times(4, square(x(3))),
                                   times(5, x(4))}),
                            127),
               body_at_most(total({times(7, x(0)), times(3, x(1)), times(10, square(x(2))), x(3), neg(x(4))}), 282),
               body_at_most(total({times(23, x(0)), square(x(1)), times(6, square(x(5))), times(-8, x(6))}), 196),
               body_at_most(total({times(4, square(x(0))), square(x(1)), times(-3, mul(x(0), x(1))),
                                   times(2, square(x(2))), times(5, x(5)), times(-11, x(6))}),
                            0)},
              {2.33049935147405174, 1.95137236847114592, -0.477541399510615805, 4.36572624923625874,
               -0.624486959100388983, 1.03813099410962173, 1.5942266780671519},
              680.630057374402, "CEC 2006 g09");
}

NonlinearProblem g10() {
  // The six constraints are all active at the minimiser; the first row, for example, is 0.0025 *
  // (182.018 + 217.982) = 1. The nonlinear sides range from 0 to -1250000, so a tolerance relative
  // to the side means very different amounts here: 1e-6 of the largest is 1.25.
  return make("g10", {100, 1000, 1000, 10, 10, 10, 10, 10}, {10000, 10000, 10000, 1000, 1000, 1000, 1000, 1000},
              total({x(0), x(1), x(2)}),
              {body_at_most(total({neg(mul(x(0), x(5))), times(833.33252, x(3)), times(100, x(0))}), 83333.333),
               body_at_most(total({neg(mul(x(1), x(6))), times(1250, x(4)), mul(x(1), x(3)), times(-1250, x(3))}), 0),
               body_at_most(total({neg(mul(x(2), x(7))), mul(x(2), x(4)), times(-2500, x(4))}), -1250000),
               row_at_most({{3, 0.0025}, {5, 0.0025}}, 1), row_at_most({{3, -0.0025}, {4, 0.0025}, {6, 0.0025}}, 1),
               row_at_most({{4, -0.01}, {7, 0.01}}, 1)},
              {579.306685017979589, 1359.97067807935605, 5109.97065743133317, 182.01769963061534,
               295.601173702746792, 217.982300369384632, 286.41652592786852, 395.601173702746735},
              7049.24802052867, "CEC 2006 g10");
}

NonlinearProblem g13() {
  // The exponent is about -2.9197 at the minimiser. Turning the signs of x3 and x4 together leaves
  // the objective and all the equalities as they are, so that gives another minimiser.
  return make("g13", {-2.3, -2.3, -3.2, -3.2, -3.2}, {2.3, 2.3, 3.2, 3.2, 3.2},
              nl::exp(product({x(0), x(1), x(2), x(3), x(4)})),
              {body_equal(sum_over(5, [](int j) { return square(x(j)); }), 10),
               body_equal(sub(mul(x(1), x(2)), times(5, mul(x(3), x(4)))), 0),
               body_equal(add(cube(x(0)), cube(x(1))), -1)},
              {-1.7171435657270995, 1.5957096847788796, 1.8272457615993558, -0.76364308835881212,
               -0.76364306904725887},
              0.0539498478, "CEC 2006 g13 with its equalities kept exactly (CEC's 1e-4 tolerance gives 0.0539415)");
}

NonlinearProblem g18() {
  // The sum of the squares with no root taken. That is the same as a distance when compared with
  // 1, and it keeps the constraint smooth at zero.
  const auto distance = [](Expr a, Expr b) { return add(square(std::move(a)), square(std::move(b))); };
  const auto gap = [](int i, int j) { return sub(x(i), x(j)); };
  // The ninth variable has the box [0, 20], but square(x(8)) <= 1 holds it to at most 1; it is
  // about 0.6 at the minimiser. The last four constraints are about the signs of products and
  // differences of products, so their side is 0.
  return make("g18", {-10, -10, -10, -10, -10, -10, -10, -10, 0}, {10, 10, 10, 10, 10, 10, 10, 10, 20},
              times(-0.5, total({mul(x(0), x(3)), neg(mul(x(1), x(2))), mul(x(2), x(8)), neg(mul(x(4), x(8))),
                                 mul(x(4), x(7)), neg(mul(x(5), x(6)))})),
              {body_at_most(distance(x(2), x(3)), 1), body_at_most(square(x(8)), 1), body_at_most(distance(x(4), x(5)), 1),
               body_at_most(distance(x(0), gap(1, 8)), 1), body_at_most(distance(gap(0, 4), gap(1, 5)), 1),
               body_at_most(distance(gap(0, 6), gap(1, 7)), 1), body_at_most(distance(gap(2, 4), gap(3, 5)), 1),
               body_at_most(distance(gap(2, 6), gap(3, 7)), 1), body_at_most(distance(x(6), gap(7, 8)), 1),
               body_at_most(sub(mul(x(1), x(2)), mul(x(0), x(3))), 0), body_at_most(neg(mul(x(2), x(8))), 0),
               body_at_most(mul(x(4), x(8)), 0), body_at_most(sub(mul(x(5), x(6)), mul(x(4), x(7))), 0)},
              {-0.657776192427943163, -0.153418773482438542, 0.323413871675240938, -0.946257611651304398,
               -0.657776194376798906, -0.753213434632691414, 0.323413874123576972, -0.346462947962331735,
               0.59979466285217542},
              -0.866025403784439, "CEC 2006 g18");
}

NonlinearProblem g24() {
  // The minimiser is where the two curves cross. The first body can be written x1 - 2 x0^2 (x0 -
  // 2)^2, which gives 3.1785 - 1.1785 = 2, and the second reaches 36 at the same point.
  return make("g24", {0, 0}, {3, 4}, neg(add(x(0), x(1))),
              {body_at_most(total({times(-2, power(x(0), 4)), times(8, cube(x(0))), times(-8, square(x(0))), x(1)}), 2),
               body_at_most(total({times(-4, power(x(0), 4)), times(32, cube(x(0))), times(-88, square(x(0))),
                                   times(96, x(0)), x(1)}),
                            36)},
              {2.32952019747762, 3.17849307411774}, -5.50801327159536, "CEC 2006 g24");
}

// --- engineering design ---

// The thickness h and length l of the weld, the height t and thickness b of
// the bar; the weld's least thickness 0.125 is h's lower bound.
NonlinearProblem welded_beam() {
  const Expr h = x(0), l = x(1), t = x(2), b = x(3);
  // Plain numbers, so products such as P * L are worked out once while the problem is built and
  // enter the expressions as constants.
  const double P = 6000, L = 14, E = 30e6, G = 12e6;
  const Expr half_sum_squared = times(0.25, square(add(h, t)));
  // This and the later quotients divide by the variables. The lower bounds of 0.125 and 0.1 keep
  // every divisor above zero in the box.
  const Expr tau1 = div(c(P / std::sqrt(2.0)), mul(h, l));
  const Expr R = nl::sqrt(add(times(0.25, square(l)), half_sum_squared));
  // half_sum_squared is ((h + t) / 2)^2, used both here and in R, so a change to it moves both.
  const Expr J = times(2 * std::sqrt(2.0), mul(mul(h, l), add(times(1.0 / 12, square(l)), half_sum_squared)));
  const Expr tau2 = div(mul(plus(times(P / 2, l), P * L), R), J);
  // The middle term is 2 tau1 tau2 l / (2 R) with the twos cancelled.
  const Expr tau = nl::sqrt(total({square(tau1), div(mul(mul(tau1, tau2), l), R), square(tau2)}));
  // At the minimiser the first factor is about 8055 and the second about 0.7449, which gives 6000
  // = P, so the constraint buckling >= P is active.
  const Expr buckling = mul(times(4.013 * E / (6 * L * L), mul(t, cube(b))),
                            sub(c(1), times(std::sqrt(E / (4 * G)) / (2 * L), t)));
  // Besides the buckling, tau and the second constraint are active, the latter with 504000 /
  // (0.20573 * 81.66) = 30000, and so is the row h <= b. The fourth is far from its limit, with
  // about 0.0145 against 0.25.
  return make("welded", {0.125, 0.1, 0.1, 0.1}, {2, 10, 10, 2},
              add(times(1.10471, mul(square(h), l)), times(0.04811, mul(mul(t, b), plus(l, 14)))),
              {body_at_most(tau, 13600), body_at_most(div(c(6 * P * L), mul(b, square(t))), 30000),
               body_at_most(add(times(0.10471, square(h)), times(0.04811, mul(mul(t, b), plus(l, 14)))), 5),
               body_at_most(div(c(4 * P * L * L * L / E), mul(cube(t), b)), 0.25), body_at_least(buckling, P),
               row_at_most({{0, 1}, {3, -1}}, 0)},
              {0.20572963978607312, 3.4704886656281015, 9.0366239103576049, 0.20572963978608932}, 1.7248523086,
              "welded beam design (Ragsdell and Phillips, as in Coello 2000)");
}

// The face width x1, the module x2, the pinion's teeth x3 (continuous, as
// published comparisons take it), the shafts' lengths x4, x5 and diameters x6, x7.
NonlinearProblem speed_reducer() {
  // The product x1 x2, used in five of the constraints. The variables that occur in divisors have
  // positive lower bounds, so no quotient fails in the box.
  const Expr teeth = mul(x(1), x(2));
  // Most constraints are divided through to have the side 1. The rows are the ratios 5 <= x0 / x1
  // <= 12 and two limits tying a length to a diameter. Active among them are the first, as 3.5 = 5
  // * 0.7, and the last, as 1.1 * 5.28665 + 1.9 = 7.71532.
  return make(
      "reducer", {2.6, 0.7, 17, 7.3, 7.3, 2.9, 5.0}, {3.6, 0.8, 28, 8.3, 8.3, 3.9, 5.5},
      total({times(0.7854, mul(mul(x(0), square(x(1))), total({times(3.3333, square(x(2))), times(14.9334, x(2)), c(-43.0934)}))),
             times(-1.508, mul(x(0), add(square(x(5)), square(x(6))))), times(7.4777, add(cube(x(5)), cube(x(6)))),
             times(0.7854, add(mul(x(3), square(x(5))), mul(x(4), square(x(6)))))}),
      {body_at_most(div(c(27), product({x(0), square(x(1)), x(2)})), 1),
       body_at_most(div(c(397.5), product({x(0), square(x(1)), square(x(2))})), 1),
       body_at_most(div(times(1.93, cube(x(3))), mul(teeth, power(x(5), 4))), 1),
       body_at_most(div(times(1.93, cube(x(4))), mul(teeth, power(x(6), 4))), 1),
       body_at_most(div(nl::sqrt(plus(square(div(times(745, x(3)), teeth)), 16.9e6)), times(110, cube(x(5)))), 1),
       body_at_most(div(nl::sqrt(plus(square(div(times(745, x(4)), teeth)), 157.5e6)), times(85, cube(x(6)))), 1),
       body_at_most(times(1.0 / 40, teeth), 1), row_at_most({{0, -1}, {1, 5}}, 0), row_at_most({{0, 1}, {1, -12}}, 0),
       row_at_most({{3, -1}, {5, 1.5}}, -1.9), row_at_most({{4, -1}, {6, 1.1}}, -1.9)},
      {3.5, 0.7, 17, 7.3, 7.71531991, 3.35021467, 5.28665446}, 2994.471066,
      "speed reducer design (Golinski), the teeth continuous");
}

}  // namespace

// Builds everything anew at each call, so a caller may move entries out of its copy. The order
// here is that of the report's rows and of the kept runs.
std::vector<NonlinearProblem> nonlinear_catalogue() {
  // A new problem has to be entered here to be run. Its name must be unique and free of spaces,
  // since it keys the cells and directories and is a field of nonlinear_runs.tsv. Changing an f*
  // discards the runs kept for that problem.
  return {hs010(), hs011(), hs012(), hs014(), hs015(), hs018(), hs020(), hs023(), hs026(), hs029(),
          hs032(), hs033(), hs034(), hs039(), hs040(), hs042(), hs043(), hs046(), hs056(), hs060(),
          hs063(), hs065(), hs066(), hs071(), g03(),   g04(),   g05(),   g06(),   g07(),   g08(),
          g09(),   g10(),   g11(),   g13(),   g18(),   g24(),   spring(), vessel(), welded_beam(),
          speed_reducer()};
}

}  // namespace ostrel::bench
