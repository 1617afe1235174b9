#pragma once
// The option keywords through which an AMPL user changes the settings. Every
// setting is declared once, in `option_keywords`; ASL's keyword table, the
// `-=` listing and the README's table of options all come from that list.
// This header stays free of ASL's headers: ASL's types appear only as
// incomplete declarations.
#include <cstddef>
#include <iterator>
#include <limits>
#include <string>

#include "core/records.h"

struct keyword;
struct Option_Info;

namespace ostrel {

// The values a keyword accepts: lo to hi, each end included unless it is
// strict. NaN is never accepted, and an infinite end is always strict, so a
// range open on both sides asks for a finite value.
struct ValidRange {
  double lo;
  bool lo_strict;
  double hi;
  bool hi_strict;

  constexpr bool admits(double v) const {
    const bool above = lo_strict ? v > lo : v >= lo;
    const bool below = hi_strict ? v < hi : v <= hi;
    return above && below;
  }
};

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr ValidRange finite() { return {-kInfinity, true, kInfinity, true}; }
constexpr ValidRange at_least(double lo) { return {lo, false, kInfinity, true}; }
constexpr ValidRange above(double lo) { return {lo, true, kInfinity, true}; }
constexpr ValidRange from_to(double lo, double hi) { return {lo, false, hi, false}; }
constexpr ValidRange strictly_between(double lo, double hi) { return {lo, true, hi, true}; }

// "> 0", ">= 1", "> 0 and < 1", "0 or 1", "finite": what a refusal says the
// value must be, and what the README's table shows.
std::string describe(const ValidRange& range, bool whole_numbers);

// One keyword: the setting it changes (an int or a double field of
// SolverOptions, the other pointer is null), the values it accepts, the text
// that `-=` shows, and what the setting really does, for the README's table.
struct OptionKeyword {
  const char* name;
  int SolverOptions::*int_field;
  double SolverOptions::*real_field;
  ValidRange range;
  const char* description;
  const char* effect;
};

constexpr OptionKeyword int_keyword(const char* name, int SolverOptions::*field, ValidRange range,
                                    const char* description, const char* effect) {
  return {name, field, nullptr, range, description, effect};
}

constexpr OptionKeyword real_keyword(const char* name, double SolverOptions::*field,
                                     ValidRange range, const char* description,
                                     const char* effect) {
  return {name, nullptr, field, range, description, effect};
}

// Whole numbers from INT_MIN to INT_MAX.
constexpr ValidRange kAnyInt = finite();

// The random source takes states 1 to 2^31 - 2, the magnitude of a seed: a
// larger one would share its state with a smaller seed.
constexpr double kLargestSeed = 2147483646.0;

// ASL finds a keyword by binary search, so the entries stand in ascending order.
inline constexpr OptionKeyword option_keywords[] = {
    real_keyword("cognitial", &SolverOptions::cognitial, finite(), "Cognitial parameter",
                 "Weight of each particle's pull towards the best point it has found itself."),
    real_keyword("ddelta", &SolverOptions::ddelta, strictly_between(0.0, 1.0), "Deacresing delta factor (<1)",
                 "The poll step is multiplied by it after every poll that finds nothing better."),
    real_keyword("delta", &SolverOptions::delta, above(0.0), "Initial delta",
                 "Initial poll step. At 1e20 or more it is computed: the smallest range "
                 "`ub - lb` over 5, or `2*tol^(1/4)` when no variable has two finite bounds "
                 "or that range is below `2*sqrt(tol)`. A particle whose best point lies "
                 "within it of the leader's and whose speed is below it is retired."),
    int_keyword("evalerrors", &SolverOptions::evalerrors, from_to(0.0, 1.0),
                "What a point the objective cannot be evaluated at does (0 end, 1 skip)",
                "0: the first point at which the objective cannot be evaluated (a `log` or "
                "`sqrt` outside its domain, a floating-point error) ends the run; the best "
                "point found until then is written, with solve code 502 and exit status 1. "
                "1: such a point counts as infeasible, like a point outside the linear rows, "
                "and the run goes on; the first 5 failures print why, and the report says how "
                "many evaluations failed."),
    real_keyword("feastol", &SolverOptions::feastol, above(0.0),
                 "Feasibility tolerance of the nonlinear constraints (with nonlinear=1)",
                 "With `nonlinear=1`: how far a nonlinear constraint may miss its side, relative "
                 "to the larger of 1 and the side's magnitude, and still hold. A point whose nonlinear constraints all hold "
                 "within it is feasible; the others are ranked by the sum of the squares of "
                 "their scaled misses beyond it."),
    real_keyword("fweight", &SolverOptions::fweight, finite(), "Final weight (inercial parameter)",
                 "Inertia weight reached at iteration `maxit`; the weight falls linearly "
                 "from `iweight`."),
    real_keyword("idelta", &SolverOptions::idelta, at_least(1.0), "Increase delta factor (>1)",
                 "The poll step is multiplied by it when one direction wins two polls in a "
                 "row, and when the swarm finds a better leader while the step is below its "
                 "initial value."),
    int_keyword("iprint", &SolverOptions::iprint, kAnyInt,
                "Print for every iprint iterations (<0 no print, =0 print final; >0 print)",
                "Below 0: nothing but errors. 0: the start lines, the report and the exit "
                "message. Above 0: also one progress line every `iprint` iterations."),
    real_keyword("iweight", &SolverOptions::iweight, finite(), "Initial weight (inercial parameter)",
                 "Inertia weight at iteration 0: how much of its velocity a particle keeps."),
    int_keyword("maxf", &SolverOptions::maxf, at_least(0.0),
                "Maximum number of function evaluations times problem dimension",
                "Evaluation budget, an absolute count (not multiplied by the number of "
                "variables). It is checked before each iteration, so the last iteration "
                "may overshoot it by up to `size` plus the poll points."),
    int_keyword("maxit", &SolverOptions::maxit, at_least(0.0),
                "Maximum number of iterations times problem dimension",
                "Iteration limit, an absolute count (not multiplied by the number of "
                "variables). It also sets how fast the inertia weight falls."),
    real_keyword("maxtime", &SolverOptions::maxtime, at_least(0.0),
                 "Time limit in seconds (0 none)",
                 "Wall-clock time limit in seconds, 0 for none. The run stops at the head of "
                 "the first iteration after it, or between the trial points of a poll step, "
                 "and writes its best point with solve code 403. Passed before the first "
                 "evaluation (while the equalities are reduced, or the first swarm's ellipsoid "
                 "is computed), it ends the run without a point: solve code 503."),
    int_keyword("nonlinear", &SolverOptions::nonlinear, from_to(0.0, 1.0),
                "Nonlinear constraints (0 ignored, 1 kept)",
                "0: the model's nonlinear constraints are ignored, as the start line says. 1: "
                "they are kept by a progressive barrier beside the exact linear rows: each "
                "point's constraint values come with its objective value, a point whose "
                "nonlinear constraints all hold within `feastol` ranks above every point that "
                "misses one, feasible points rank by their objective and the others by their "
                "violation h (the sum of the squared scaled misses beyond `feastol`), and a "
                "point whose violation exceeds a threshold that only falls (100 times the "
                "least violation seen) counts as infeasible, like a point outside a linear row. "
                "A point at which a constraint cannot be evaluated is a failed evaluation "
                "(`evalerrors` applies). When no point satisfies them, the point of least "
                "violation is written with solve code 210 and the report gives the largest "
                "violation. A feasible objective value of 1e18 or more ranks as 1e18."),
    int_keyword("restarts", &SolverOptions::restarts, at_least(0.0),
                "New swarms after convergence (0 none)",
                "How many times a new swarm may start when the swarm converges while "
                "evaluations and iterations are left. Each is drawn afresh over the bounds "
                "(or inside the ellipsoid of the rows). Large and small swarms take turns by "
                "the evaluations each kind has spent: a large one is twice the size of the "
                "large one before, until a swarm of that size could no longer run 50 "
                "iterations within `maxf` (then `size` again); a small one has between half "
                "and all of the last large size over `size`, times `size`. Each starts its "
                "inertia anew; `maxit` and `maxf` count for the whole solve, so raise `maxit` "
                "with it. The best point of all swarms is returned. A swarm whose best has "
                "not fallen for 15 iterations gives way as one that converged does. Above 0 "
                "a poll step is also followed by the minimiser of the quadratic model its "
                "points give along each coordinate, and a success by pattern moves along the "
                "leader's displacement, doubling while they improve; after two successful "
                "polls in a row a quasi-Newton descent (differences along directions that "
                "stay feasible, sliding along the bounds and rows it meets) takes the leader "
                "down with the budget left. A particle that a move left just outside a row "
                "is retired (the leader goes back to its best point)."),
    int_keyword("seed", &SolverOptions::seed, from_to(-kLargestSeed, kLargestSeed),
                "Seed of the random numbers (0 clock)",
                "0: the random source is seeded from the calendar time in seconds, so two "
                "runs differ. Any other value seeds it with its magnitude, so the same seed, "
                "problem and options give the same run and the same solution file, and seeds "
                "of different magnitudes give different runs."),
    int_keyword("size", &SolverOptions::size, at_least(1.0), "Swarm size",
                "Number of particles. Each iteration evaluates every particle still active."),
    real_keyword("social", &SolverOptions::social, finite(), "Social parameter",
                 "Weight of each particle's pull towards the leader's best point."),
    int_keyword("threads", &SolverOptions::threads, from_to(1.0, 256.0),
                "Processes that evaluate the objective (1 this one only)",
                "Each block of points (the swarm's of an iteration, a poll's trial points) is "
                "spread over this many processes, this one and copies of it started after the "
                "problem is read, each with its own copy of the problem. The values land by "
                "position: the run, its trace and its `.sol` are those of `threads=1`. A block "
                "too cheap to pay for handing out stays in this process. Worth it when one "
                "evaluation takes about 0.1 ms or more."),
    real_keyword("tol", &SolverOptions::tol, above(0.0), "Stopping tolerance parameter",
                 "The run has converged when the poll step and every velocity (or the "
                 "poll step alone, with one particle left) are below it; no poll runs "
                 "while the step is below it."),
    int_keyword("vectorized", &SolverOptions::vectorized, from_to(0.0, 1.0),
                "Vectorized call to the objective function",
                "Nonzero: the objective gets all points of an iteration, and of a poll, in "
                "one call (a poll's in calls of at most 2^21 coordinates), and a poll tries "
                "every direction and takes the best. 0: one "
                "point per call, and a poll stops at the first point better than the "
                "leader. Through AMPL each point is one evaluation either way."),
};

inline constexpr std::size_t option_count = std::size(option_keywords);

constexpr bool name_precedes(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

constexpr bool keywords_ascending() {
  for (std::size_t i = 1; i < option_count; ++i) {
    if (!name_precedes(option_keywords[i - 1].name, option_keywords[i].name)) return false;
  }
  return true;
}
static_assert(keywords_ascending(), "ASL's keyword lookup needs the names in ascending order");

// ASL's description of the solver, given to getstops and write_sol; the
// keywords it reads are stored into `settings`.
Option_Info* solver_info(SolverOptions& settings);

// Keyword handlers in ASL's form: read the value, which ends at the first
// blank, store it in the keyword's field of the settings that solver_info was
// given (ASL hands them back as the description's user information), announce
// it, and return the position after it. A value is refused with a message
// that names the keyword when it is missing (ASL then reads the assignment
// that follows, if any, as the next one), when it is not wholly a number
// (trailing characters, or for a whole-number keyword a fraction; 1e4 is a
// whole number), or when it lies outside the keyword's range (NaN included).
// Nothing is stored then, and ASL ends the process with status 1 once every
// option has been read. A whole number beyond the range of int is stored as
// the nearest int.
char* set_int_option(Option_Info* info, keyword* kw, char* value);
char* set_real_option(Option_Info* info, keyword* kw, char* value);

}  // namespace ostrel
