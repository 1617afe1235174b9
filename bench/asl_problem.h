#pragma once
// A .nl problem read in process the way `ostrel` reads it: its box, its
// linear rows as A x <= b, and its objective through the front end's own
// bridge, so that a value here is the value `ostrel` sees.
#include <string>

#include "core/memory.h"
#include "driver/linear_rows.h"
#include "driver/objective.h"

struct ASL;

namespace ostrel::bench {

struct AslProblem {
  ASL* asl = nullptr;
  ObjectiveBridge bridge;
  int n = 0;
  Buffer<double> lb, ub;
  LinearConstraints rows;
};

// Reads `stub` (with or without .nl) and binds its first objective; throws
// std::runtime_error when the file cannot be read.
AslProblem read_problem(const std::string& stub);
void release_problem(AslProblem& problem);

// The objective at the k points of n values stored one after another.
void evaluate(const AslProblem& problem, int k, const double* points, double* values);
double evaluate(const AslProblem& problem, const double* point);
// The same for one point; false, with *value untouched, when the objective
// cannot be evaluated there.
bool evaluated(const AslProblem& problem, const double* point, double* value);
// The same values through ASL's objval alone, without the bridge's landing
// for a failed evaluation (which saves the signal mask, a system call, per
// point): what ASL itself costs.
void evaluate_bare(const AslProblem& problem, int k, const double* points, double* values);

// The nonlinear constraints, which ASL numbers first: how many there are,
// their sides lo <= c(x) <= hi (an absent side as +-1e20 or beyond, as ASL
// gives it), and their values at x; false when one cannot be evaluated there.
int nonlinear_count(const AslProblem& problem);
void nonlinear_sides(const AslProblem& problem, double* lo, double* hi);
bool nonlinear_values(const AslProblem& problem, const double* point, double* values);
// The largest miss of a side among the nonlinear constraints' values, each
// over max(1, |side|) of the side it misses: the measure a tolerance such as
// 1e-6 applies to.
double largest_miss(const AslProblem& problem, const double* values);
// Whether the point lies in the box and keeps every linear row, up to the
// rounding of the row's sum.
bool keeps_box_and_rows(const AslProblem& problem, const double* point);

}  // namespace ostrel::bench
