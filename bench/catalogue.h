#pragma once
// The catalogue of classic test problems with known global optima that the
// quality benchmark runs: bounded ones, linearly constrained ones and ones
// with linear equalities, each as a .nl problem with its published minimiser
// and minimum.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/nl_writer.h"

namespace ostrel::bench {

enum class ProblemClass { bounded, linear, equality, integer };

const char* class_name(ProblemClass k);

struct CatalogueProblem {
  ProblemClass kind;
  testing::nl::Problem problem;  // every variable boxed, one objective, linear rows only
  std::vector<double> x_star;    // a published global minimiser
  double f_star;                 // the published global minimum
  std::string source;            // where it comes from, and what was changed
};

// A problem over the box [lb, ub] with the objective f and the rows given.
testing::nl::Problem boxed_problem(const std::string& name, std::vector<double> lb,
                                   std::vector<double> ub, testing::nl::Expr f,
                                   std::vector<testing::nl::Constraint> rows = {});

// m rows over n variables boxed in [low, high], each tangent to the ball
// around the box's centre with a random normal.
std::vector<testing::nl::Constraint> rows_tangent_to_ball(int n, int m, double low, double high);

std::vector<CatalogueProblem> catalogue();
// Mixed-integer problems with known optima: their integer variables are the
// last `problem.integers`, and x_star is integral in them.
std::vector<CatalogueProblem> integer_catalogue();
// Problems in 50 to 500 variables (bench/many_catalogue.cpp).
std::vector<CatalogueProblem> many_catalogue();

// Objectives of any dimension, also used on their own.
testing::nl::Expr rastrigin(int n);
testing::nl::Expr rosenbrock(int n);
testing::nl::Expr ackley(int n);
testing::nl::Expr trid(int n);
testing::nl::Expr zakharov(int n);
testing::nl::Expr sum_of_squares(int n);
testing::nl::Expr dixon_price(int n);
std::vector<double> dixon_price_minimiser(int n);
// Rastrigin's and Ackley's functions of coordinate(0), ..., coordinate(n - 1)
// in place of the variables themselves: shifted or scaled versions.
testing::nl::Expr rastrigin_of(int n, const std::function<testing::nl::Expr(int)>& coordinate);
testing::nl::Expr ackley_of(int n, const std::function<testing::nl::Expr(int)>& coordinate);

// A run has solved the problem when its best feasible value is this close.
inline bool solved(double f, double f_star) {
  return std::fabs(f - f_star) <= 1e-4 * std::max(1.0, std::fabs(f_star));
}

}  // namespace ostrel::bench
