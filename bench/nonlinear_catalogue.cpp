#include "bench/nonlinear_catalogue.h"

#include <limits>
#include <utility>

#include "bench/catalogue.h"
#include "bench/nl_expressions.h"

namespace ostrel::bench {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kInf = std::numeric_limits<double>::infinity();

using Point = std::vector<double>;
using nl::add;
using nl::div;
using nl::mul;
using nl::neg;
using nl::sub;

Expr cube(const Expr& a) { return power(a, 3); }
Expr shifted(int j, double k) { return plus(x(j), k); }

// body <= hi, lo <= body, lo <= body <= hi, body = side; nonlinear bodies.
nl::Constraint body_at_most(Expr body, double hi) { return {{}, -kInf, hi, std::move(body)}; }
nl::Constraint body_at_least(Expr body, double lo) { return {{}, lo, kInf, std::move(body)}; }
nl::Constraint body_between(Expr body, double lo, double hi) { return {{}, lo, hi, std::move(body)}; }
nl::Constraint body_equal(Expr body, double side) { return {{}, side, side, std::move(body)}; }

NonlinearProblem make(const std::string& name, Point lb, Point ub, Expr f,
                      std::vector<nl::Constraint> constraints, Point x_star, double f_star,
                      std::string source) {
  return {boxed_problem(name, std::move(lb), std::move(ub), std::move(f), std::move(constraints)),
          std::move(x_star), f_star, std::move(source)};
}

NonlinearProblem g04() {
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
  return make("g06", {13, 0}, {100, 100}, add(cube(shifted(0, -10)), cube(shifted(1, -20))),
              {body_at_least(add(square(shifted(0, -5)), square(shifted(1, -5))), 100),
               body_at_most(add(square(shifted(0, -6)), square(shifted(1, -5))), 82.81)},
              {14.09500000000000064, 0.8429607892154795668}, -6961.81387558015, "CEC 2006 g06");
}

// The quotient divides by x0 at its lower bound 0: a run needs evalerrors=1.
NonlinearProblem g08() {
  return make("g08", {0, 0}, {10, 10},
              neg(div(mul(cube(sin(times(2 * kPi, x(0)))), sin(times(2 * kPi, x(1)))),
                      mul(cube(x(0)), add(x(0), x(1))))),
              {{{{1, -1.0}}, -kInf, -1, square(x(0))}, {{{0, -1.0}}, -kInf, -1, square(shifted(1, -4))}},
              {1.22797135260752599, 4.24537336612274885}, -0.0958250414180359,
              "CEC 2006 g08, maximisation written as the minimisation of the negated objective");
}

NonlinearProblem g11() {
  return make("g11", {-1, -1}, {1, 1}, add(square(x(0)), square(shifted(1, -1))),
              {{{{1, 1.0}}, 0, 0, neg(square(x(0)))}}, {0.70710678118654752, 0.5}, 0.75,
              "CEC 2006 g11 with its equality kept exactly (CEC's 1e-4 tolerance gives 0.7499)");
}

NonlinearProblem hs043() {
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
  return make("hs071", Point(4, 1), Point(4, 5), add(mul(mul(x(0), x(3)), total({x(0), x(1), x(2)})), x(2)),
              {body_at_least(product({x(0), x(1), x(2), x(3)}), 25),
               body_equal(total({square(x(0)), square(x(1)), square(x(2)), square(x(3))}), 40)},
              {1, 4.74299963, 3.82114998, 1.37940829}, 17.0140173, "Hock-Schittkowski 71");
}

// The wire diameter d, the coil diameter D and the number of coils N.
NonlinearProblem spring() {
  const Expr d = x(0), D = x(1), N = x(2);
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
  return make("vessel", {0, 0, 10, 10}, {99, 99, 200, 200},
              total({times(0.6224, product({x(0), x(2), x(3)})), times(1.7781, mul(x(1), square(x(2)))),
                     times(3.1661, mul(square(x(0)), x(3))), times(19.84, mul(square(x(0)), x(2)))}),
              {body_at_least(add(times(kPi, mul(square(x(2)), x(3))), times(4.0 / 3.0 * kPi, cube(x(2)))), 1296000),
               {{{0, -1.0}, {2, 0.0193}}, -kInf, 0},
               {{{1, -1.0}, {2, 0.00954}}, -kInf, 0}},
              {0.778168641, 0.3846491624, 40.3196187, 200}, 5885.3328,
              "pressure vessel design (Sandgren), continuous thicknesses");
}

}  // namespace

std::vector<NonlinearProblem> nonlinear_catalogue() {
  return {g04(), g06(), g08(), g11(), hs043(), hs071(), spring(), vessel()};
}

}  // namespace ostrel::bench
