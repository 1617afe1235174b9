/*
 * Ties names to fields of SolverOptions through pointers to members, so that one loop can read and
 * check int and double settings alike. The range helpers build a ValidRange, int_setting or
 * real_setting joins it to a field and its texts, and setting_table holds the results as
 * compile-time constants. check_settings walks that table, turns each value into a double with
 * setting_value and asks the entry's range whether it admits it. feature_on works apart from the
 * table: it takes plain values and settles a -1, 0 or 1 switch against the number of restarts.
 */
#pragma once
// The settings of a run by name: one table gives each setting of
// SolverOptions that a user may change its name, its valid range and what it
// does. The library checks a run's settings against it, and the console
// solver's keywords, its `-=` listing and the README's table of options are
// made from it.
#include <cstddef>
#include <iterator>
#include <limits>
#include <string>

#include "core/records.h"

namespace ostrel {

// The values a setting accepts: lo to hi, each end included unless it is
// strict. NaN is never accepted, and an infinite end is always strict, so a
// range open on both sides asks for a finite value.
struct ValidRange {
  // Lower end, a double for int settings too: a 32-bit int converts to double exactly, so the
  // comparison loses nothing. Minus infinity means no lower limit, and describe then leaves this
  // end out of its text.
  double lo;
  // True shuts out lo itself and nothing else: above(0.0) refuses 0 but admits 1e-300. It also
  // picks the sign that describe prints, "> " or ">= ".
  bool lo_strict;
  // Upper end. Nothing checks that it is not below lo: from_to(1.0, 0.0) would compile and admit
  // no value at all, so each run would be refused at that setting.
  double hi;
  // True shuts out hi itself. The helpers below fill the four fields by position, so a change to
  // their order here must be made there as well; lo and hi exchanged would still compile, since
  // both are doubles.
  bool hi_strict;

  // Tests each end separately and needs both to hold. For strictly_between(0.0, 1.0) and v = 1,
  // the lower test 1 > 0 holds and the upper test 1 < 1 fails, so 1 is refused. Being constexpr,
  // it can also serve in a compile-time check.
  constexpr bool admits(double v) const {
    // Asks whether v is acceptable, not whether it is wrong. A comparison with NaN is false, so
    // NaN fails here; written as !(v < lo), the same test would let it through.
    const bool above = lo_strict ? v > lo : v >= lo;
    // With hi infinite the strict form matters: infinity < infinity is false, while infinity <=
    // infinity would be true and admit an infinite value.
    const bool below = hi_strict ? v < hi : v <= hi;
    return above && below;
  }
};

// Marks an end that is absent. describe compares both ends with it to decide which of them to
// mention, so an open end has to be this value; a merely huge number would be printed as a real
// limit.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Both ends are strict, so the two infinities are refused along with NaN and every other double
// passes. On an int setting it refuses nothing, and describe then says "a whole number" instead of
// "finite".
constexpr ValidRange finite() { return {-kInfinity, true, kInfinity, true}; }
// Includes lo: at_least(0.0) on `maxit` admits 0 and refuses -1, with the text ">= 0". The upper
// end is strict only to keep infinity out.
constexpr ValidRange at_least(double lo) { return {lo, false, kInfinity, true}; }
// Leaves lo out, for settings where the limit itself is no use: above(0.0) on `tol` refuses 0 with
// the text "> 0". On an int setting above(0.0) and at_least(1.0) would admit the same values but
// be worded differently.
constexpr ValidRange above(double lo) { return {lo, true, kInfinity, true}; }
// Includes both ends. On an int field from_to(-1.0, 1.0) admits exactly -1, 0 and 1, which is how
// the three-way switches are limited. On a double field it would admit the fractions between as
// well, so a switch belongs in an int field.
constexpr ValidRange from_to(double lo, double hi) { return {lo, false, hi, false}; }
// Leaves both ends out. `ddelta` uses it with 0 and 1: the factor multiplies the poll step after a
// failed poll, so 1 would never shrink the step and 0 would wipe it out at once. 0.5 passes.
constexpr ValidRange strictly_between(double lo, double hi) { return {lo, true, hi, true}; }

// "> 0", ">= 1", "> 0 and < 1", "0 or 1", "finite": what a refusal says the
// value must be, and what the README's table shows.
std::string describe(const ValidRange& range, bool whole_numbers);

// One setting: its name, the field of SolverOptions it is (an int or a
// double, the other pointer is null), the values it accepts, a short
// description (the console solver's `-=` shows it) and what the setting
// really does, for the README's table.
struct Setting {
  // Compared by strcmp in find_setting, so case and spelling count, and a null name would be
  // undefined behaviour. It has to be unique, because the first match is returned. It need not
  // equal the field's name: `modelstep` stands for the field model_step.
  const char* name;
  // Also tells the two kinds of entry apart: non-null, it makes setting_value read an int and
  // check_settings ask describe for whole-number wording. It is tested first, so it would win if
  // both pointers were set.
  int SolverOptions::*int_field;
  // Must be set whenever int_field is null, since setting_value then reads through it
  // unconditionally. Being a pointer to a member, it names a field of the type and not of one
  // object, so the same table serves any SolverOptions.
  double SolverOptions::*real_field;
  // Applied to the value after its conversion to double, whichever kind of field it came from.
  // This is the only part of an entry that check_settings enforces; the limits mentioned in the
  // texts have no effect on it.
  ValidRange range;
  // Points to a string literal in the table, which lives as long as the program, so nothing owns
  // or frees it. The compiler does not compare its numbers with range: an entry with from_to(0.0,
  // 1.0) and "(0 ignored, 1 kept)" needs both changed together.
  const char* description;
  // Written in the table as several literals that the compiler joins with nothing between them.
  // Each piece therefore has to end in its own space, or the last word of one runs into the first
  // word of the next.
  const char* effect;
};

// The type of `field` guards the table: passing the address of a double field such as
// &SolverOptions::tol does not compile. With real_setting it keeps the rule that just one of the
// two pointers is set, so build entries through these two and not by hand.
constexpr Setting int_setting(const char* name, int SolverOptions::*field, ValidRange range,
                                    const char* description, const char* effect) {
  // Filled in the order of Setting's fields, with the null in real_field's place. The description
  // and the effect have the same type, so exchanging them would compile and put the long text
  // where the short one belongs.
  return {name, field, nullptr, range, description, effect};
}

// The counterpart for double fields. Leaving int_field null is what sends setting_value to the
// double and makes describe treat the range as one of real numbers: finite() reads "finite" here,
// where an int setting would say "a whole number".
constexpr Setting real_setting(const char* name, double SolverOptions::*field,
                                     ValidRange range, const char* description,
                                     const char* effect) {
  // Here the null comes second, in int_field's place. The two pointer types do not convert into
  // each other, so a null in the wrong place is a compile error and not a wrong read later.
  return {name, nullptr, field, range, description, effect};
}

// Whole numbers from INT_MIN to INT_MAX.
constexpr ValidRange kAnyInt = finite();

// The random source takes states 1 to 2^31 - 2, the magnitude of a seed: a
// larger one would share its state with a smaller seed.
constexpr double kLargestSeed = 2147483646.0;

// The console solver's keywords are these names, and ASL finds a keyword by
// binary search, so the entries stand in ascending order.
inline constexpr Setting setting_table[] = {
    real_setting("cognitial", &SolverOptions::cognitial, finite(), "Cognitial parameter",
                 "Weight of each particle's pull towards the best point it has found itself."),
    real_setting("ddelta", &SolverOptions::ddelta, strictly_between(0.0, 1.0), "Deacresing delta factor (<1)",
                 "The poll step is multiplied by it after every poll that finds nothing better."),
    real_setting("delta", &SolverOptions::delta, above(0.0), "Initial delta",
                 "Initial poll step. At 1e20 or more it is computed: the smallest range "
                 "`ub - lb` over 5, or `2*tol^(1/4)` when no variable has two finite bounds "
                 "or that range is below `2*sqrt(tol)`. A particle whose best point lies "
                 "within it of the leader's and whose speed is below it is retired."),
    int_setting("descent", &SolverOptions::descent, from_to(-1.0, 1.0),
                "Quasi-Newton descent of the leader (-1 as restarts, 0 off, 1 on)",
                "After two successful polls in a row, a quasi-Newton descent (differences "
                "along directions that stay feasible, sliding along the bounds and rows it "
                "meets) takes the leader down with the budget left. With `nonlinear=1` "
                "keeping constraints it is a sequential quadratic programming step on the "
                "constraints' own values instead, after every failed poll. "
                "-1 (the default): on when `restarts` is above 0; 0: off; 1: on."),
    int_setting("evalerrors", &SolverOptions::evalerrors, from_to(0.0, 1.0),
                "What a point the objective cannot be evaluated at does (0 end, 1 skip)",
                "0: the first point at which the objective cannot be evaluated (a `log` or "
                "`sqrt` outside its domain, a floating-point error) ends the run; the best "
                "point found until then is written, with solve code 502 and exit status 1. "
                "1: such a point counts as infeasible, like a point outside the linear rows, "
                "and the run goes on; the first 5 failures print why, and the report says how "
                "many evaluations failed."),
    real_setting("feastol", &SolverOptions::feastol, above(0.0),
                 "Feasibility tolerance of the nonlinear constraints (with nonlinear=1)",
                 "With `nonlinear=1`: how far a nonlinear constraint may miss its side, relative "
                 "to the larger of 1 and the side's magnitude, and still hold. A point whose "
                 "nonlinear constraints all hold within it is feasible; the others are ranked by "
                 "the sum of the squares of their scaled misses beyond it."),
    real_setting("fweight", &SolverOptions::fweight, finite(), "Final weight (inercial parameter)",
                 "Inertia weight reached at iteration `maxit`; the weight falls linearly "
                 "from `iweight`."),
    real_setting("idelta", &SolverOptions::idelta, at_least(1.0), "Increase delta factor (>1)",
                 "The poll step is multiplied by it when one direction wins two polls in a "
                 "row, and when the swarm finds a better leader while the step is below its "
                 "initial value."),
    int_setting("integer", &SolverOptions::integer, from_to(0.0, 1.0),
                "Integer variables kept integral (0 ignored, 1 kept)",
                "0: integer and binary variables are treated as continuous. 1: every point "
                "evaluated has whole numbers in them and satisfies the bounds and linear rows "
                "exactly: the swarm's moves and draws are rounded, and a point that rounding "
                "takes outside a bound or a row is repaired by unit moves of integer variables "
                "and moves of continuous ones onto the most violated row (else it is not "
                "evaluated); the poll steps them by whole numbers, never below "
                "one unit, and a run whose variables are all integer converges when a poll "
                "fails at one unit; the descent and the model step move the continuous "
                "variables only. When an equality (stated, or implicit in the rows) has an "
                "integer variable, the equalities are kept as pairs of rows that the repair "
                "satisfies, instead of being reduced. "
                "No integer point found: solve code 201."),
    int_setting("iprint", &SolverOptions::iprint, kAnyInt,
                "Print for every iprint iterations (<0 no print, =0 print final; >0 print)",
                "Below 0: nothing but errors. 0: the start lines, the report and the exit "
                "message. Above 0: also one progress line every `iprint` iterations."),
    real_setting("iweight", &SolverOptions::iweight, finite(), "Initial weight (inercial parameter)",
                 "Inertia weight at iteration 0: how much of its velocity a particle keeps."),
    int_setting("maxf", &SolverOptions::maxf, at_least(0.0),
                "Maximum number of function evaluations times problem dimension",
                "Evaluation budget, an absolute count (not multiplied by the number of "
                "variables). It is checked before each iteration, so the last iteration "
                "may overshoot it by up to `size` plus the poll points."),
    int_setting("maxit", &SolverOptions::maxit, at_least(0.0),
                "Maximum number of iterations times problem dimension",
                "Iteration limit, an absolute count (not multiplied by the number of "
                "variables). It also sets how fast the inertia weight falls."),
    real_setting("maxtime", &SolverOptions::maxtime, at_least(0.0),
                 "Time limit in seconds (0 none)",
                 "Wall-clock time limit in seconds, 0 for none. The run stops at the head of "
                 "the first iteration after it, or between the trial points of a poll step, "
                 "and writes its best point with solve code 403. Passed before the first "
                 "evaluation (while the equalities are reduced, or the first swarm's ellipsoid "
                 "is computed), it ends the run without a point: solve code 503."),
    int_setting("modelstep", &SolverOptions::model_step, from_to(-1.0, 1.0),
                "Quadratic model step after a poll (-1 as restarts, 0 off, 1 on)",
                "After a poll step with no constraint near the leader, the minimiser of the "
                "quadratic model its points give along each coordinate is tried. "
                "-1 (the default): on when `restarts` is above 0; 0: off; 1: on."),
    int_setting("nonlinear", &SolverOptions::nonlinear, from_to(0.0, 1.0),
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
                "violation. A feasible objective value of 1e18 or more ranks as 1e18. Only the "
                "console solver reads the constraints: through the library it changes nothing."),
    int_setting("reduction", &SolverOptions::reduction, from_to(-1.0, 1.0),
                "Equality reduction (-1 by size, 0 orthonormal, 1 solved)",
                "How linear equalities are taken out of the search. -1 (the default): 0 "
                "while the equalities touch at most 100 variables, 1 beyond, where the "
                "dense rows of 0 would cost more per point than an evaluation. 1: they are solved for "
                "as many basic variables, chosen by QR with column pivoting and preferring "
                "variables with an absent bound; every other variable is searched as it is, "
                "within its own bounds, and only the basic variables' bounds become rows "
                "(a budget row over n variables adds two rows), so `delta`, `tol` and the "
                "velocity bounds are steps in the model's own variables. 0: the search runs "
                "along an orthonormal basis of the directions the equalities leave free, "
                "distances as in x, and every bound of a variable an equality touches becomes "
                "a dense row in the reduced problem."),
    int_setting("restarts", &SolverOptions::restarts, at_least(0.0),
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
                "is retired (the leader goes back to its best point). Each of these has a "
                "setting of its own: `stall`, `modelstep`, `valley`, `descent`, `stranded`."),
    int_setting("seed", &SolverOptions::seed, from_to(-kLargestSeed, kLargestSeed),
                "Seed of the random numbers (0 clock)",
                "0: the random source is seeded from the calendar time in seconds, so two "
                "runs differ. Any other value seeds it with its magnitude, so the same seed, "
                "problem and options give the same run and the same solution file, and seeds "
                "of different magnitudes give different runs."),
    int_setting("size", &SolverOptions::size, at_least(1.0), "Swarm size",
                "Number of particles. Each iteration evaluates every particle still active."),
    real_setting("social", &SolverOptions::social, finite(), "Social parameter",
                 "Weight of each particle's pull towards the leader's best point."),
    int_setting("stall", &SolverOptions::stall, from_to(-1.0, 1.0),
                "A stalled swarm gives way (-1 as restarts, 0 off, 1 on)",
                "A swarm whose best has not fallen for 15 iterations gives way to a new one "
                "as a converged one does, while restarts are left. "
                "-1 (the default): on when `restarts` is above 0; 0: off; 1: on."),
    int_setting("stranded", &SolverOptions::stranded, from_to(-1.0, 1.0),
                "Retire particles left just outside a row (-1 as restarts, 0 off, 1 on)",
                "A particle that a move left inside its bounds but outside a row is retired "
                "(the leader goes back to its best point). "
                "-1 (the default): on when `restarts` is above 0; 0: off; 1: on."),
    int_setting("threads", &SolverOptions::threads, from_to(1.0, 256.0),
                "Processes that evaluate the objective (1 this one only)",
                "Each block of points (the swarm's of an iteration, a poll's trial points) is "
                "spread over this many processes, this one and copies of it started after the "
                "problem is read, each with its own copy of the problem. The values land by "
                "position: the run, its trace and its `.sol` are those of `threads=1`. A block "
                "too cheap to pay for handing out stays in this process. Worth it when one "
                "evaluation takes about 0.1 ms or more."),
    real_setting("tol", &SolverOptions::tol, above(0.0), "Stopping tolerance parameter",
                 "The run has converged when the poll step and every velocity (or the "
                 "poll step alone, with one particle left) are below it; no poll runs "
                 "while the step is below it."),
    int_setting("valley", &SolverOptions::valley, from_to(-1.0, 1.0),
                "Pattern moves after a successful poll (-1 as restarts, 0 off, 1 on)",
                "After a successful poll, pattern moves along the leader's displacement, "
                "doubling while they improve. "
                "-1 (the default): on when `restarts` is above 0; 0: off; 1: on."),
    int_setting("vectorized", &SolverOptions::vectorized, from_to(0.0, 1.0),
                "Vectorized call to the objective function",
                "Nonzero: the objective gets all points of an iteration, and of a poll, in "
                "one call (a poll's in calls of at most 2^21 coordinates), and a poll tries "
                "every direction and takes the best. 0: one "
                "point per call, and a poll stops at the first point better than the "
                "leader. Through AMPL each point is one evaluation either way."),
};

// Taken from the array itself, so it follows when an entry is added or removed. It has to stand
// after the table, whose length is known only once its initializer is complete.
inline constexpr std::size_t setting_count = std::size(setting_table);

// The table's entry named `name`, or null.
const Setting* find_setting(const char* name);

// The value of `setting` in `settings`, as a double.
double setting_value(const SolverOptions& settings, const Setting& setting);

// Why `settings` cannot run, naming the first setting of the table outside
// its range ("ddelta=1 is out of range: it must be > 0 and < 1"); empty when
// every setting is in range.
std::string check_settings(const SolverOptions& settings);

// Whether a feature that `restarts` switches on is on: its setting (-1
// follows `restarts`, 0 off, 1 on) and the number of restarts.
constexpr bool feature_on(int setting, int restarts) {
  // `restarts` counts only when the setting is negative. With 3 restarts, -1 gives true and 0
  // gives false; with 0 restarts, -1 gives false and 1 gives true. Any negative value acts as -1
  // and any positive one as 1, so the function relies on no earlier range check, though the table
  // limits these switches to -1, 0 and 1.
  return setting < 0 ? restarts > 0 : setting != 0;
}

}  // namespace ostrel
