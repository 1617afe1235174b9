#include "driver/linear_rows.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>

#include "core/records.h"

// ASL's headers come last: their lower-case macros clash with the standard ones.
#include "asl.h"

namespace ostrel {
namespace {

// ASL keeps the two sides of constraint i next to each other in LUrhs.
double lower_side(ASL* asl, int i) { return LUrhs[2 * i]; }
double upper_side(ASL* asl, int i) { return LUrhs[2 * i + 1]; }

double largest_coefficient(ASL* asl, int i) {
  double largest = 0.0;
  for (const cgrad* term = Cgrad[i]; term != nullptr; term = term->next) {
    largest = std::fmax(largest, std::fabs(term->coef));
  }
  return largest;
}

// A side that is a number in the file, not ASL's infinity for "none".
bool written(double side) { return std::isfinite(side); }

// The number each linear constraint's body holds (0 unless the file wrote
// another), one per linear constraint: ASL adds it to the linear terms when it
// evaluates the constraint, but leaves the sides as written. The check of the
// file has made sure that a linear body is a number, so the body's value at
// the origin is that number.
std::vector<double> body_constants(ASL* asl) {
  std::vector<double> constants(static_cast<std::size_t>(n_con - nlc), 0.0);
  if (constants.empty()) return constants;
  std::vector<double> origin(static_cast<std::size_t>(n_var), 0.0);
  xknown(origin.data());  // each evaluation below skips comparing the point with the last one
  for (int i = nlc; i < n_con; ++i) {
    fint error = 0;
    constants[static_cast<std::size_t>(i - nlc)] = conival(i, origin.data(), &error);
  }
  xunknown();
  return constants;
}

// How one constraint enters the rows: its sides divided by `scale`, and which
// of them count.
struct RowPlan {
  double largest = 0.0;  // coefficient magnitude
  double scale = 1.0;
  double constant = 0.0;  // of the body, moved into the sides that count
  double lo = 0.0, hi = 0.0;
  bool lower = false, upper = false;
};

// Whether a side counts is decided on the side as written (divided by the
// scale), before the body's constant moves into it: a side written as "none"
// stays none. Subtracting 0 and dividing by 1 change no number, so a row
// without a constant that is not rescaled keeps its arithmetic exactly.
RowPlan plan_row(ASL* asl, int i, double constant) {
  RowPlan plan;
  const double lo = lower_side(asl, i), hi = upper_side(asl, i);
  // A side of exactly 1e20 is the usual way of writing "none", never a side
  // at a large scale.
  const bool large_side = (written(lo) && std::fabs(lo) > kNone) || (written(hi) && std::fabs(hi) > kNone);
  plan.largest = largest_coefficient(asl, i);
  if (large_side && plan.largest > 1.0) plan.scale = plan.largest;
  plan.constant = constant;
  plan.lower = has_lower(lo / plan.scale);
  plan.upper = has_upper(hi / plan.scale);
  plan.lo = (plan.lower ? lo - constant : lo) / plan.scale;
  plan.hi = (plan.upper ? hi - constant : hi) / plan.scale;
  return plan;
}

// The plans of the linear constraints, in ASL's order from nlc on.
std::vector<RowPlan> plan_rows(ASL* asl) {
  const std::vector<double> constants = body_constants(asl);
  std::vector<RowPlan> plans;
  plans.reserve(constants.size());
  for (int i = nlc; i < n_con; ++i) plans.push_back(plan_row(asl, i, constants[static_cast<std::size_t>(i - nlc)]));
  return plans;
}

std::string number(double value) {
  char text[32];
  Snprintf(text, sizeof text, "%g", value);
  return text;
}

// Exactly -1e20 or 1e20 is the usual way of writing "no side": only a side
// beyond it, or one of a rescaled constraint, is worth a word.
void note_absent_side(ASL* asl, int i, const RowPlan& plan, const char* which, double side,
                      std::vector<std::string>& notes) {
  if (!written(side) || (plan.scale == 1.0 && std::fabs(side) == kNone)) return;
  std::string note = "Constraint " + constraint_name(asl, i) + ": its " + which + " side " + number(side);
  if (plan.scale != 1.0) note += " (divided by its largest coefficient " + number(plan.scale) + ")";
  notes.push_back(note + " lies at or beyond 1e20 in magnitude and is taken as absent");
}

// All coefficients zero: 0 must lie within the sides that count.
std::string zero_row_contradiction(ASL* asl, int i, const RowPlan& plan) {
  const bool below = plan.lower && plan.lo > 0.0, above = plan.upper && plan.hi < 0.0;
  if (!below && !above) return {};
  const std::string sides = (plan.lower ? number(plan.lo) + " <= " : "") + "0" +
                            (plan.upper ? " <= " + number(plan.hi) : "");
  const std::string moved =
      plan.constant != 0.0 ? " (its sides less the constant " + number(plan.constant) + " of its body)" : "";
  return "Constraint " + constraint_name(asl, i) + " has no nonzero coefficient, and " + sides +
         " cannot hold" + moved;
}

// Writes sign * (the constraint's linear terms) / scale into row r.
void write_row(ASL* asl, int i, double sign, double scale, int r, LinearConstraints& rows) {
  const std::size_t m = static_cast<std::size_t>(rows.m);
  for (const cgrad* term = Cgrad[i]; term != nullptr; term = term->next) {
    rows.A[static_cast<std::size_t>(term->varno) * m + r] = sign * (term->coef / scale);
  }
}

}  // namespace

LinearConstraints assemble_linear_rows(ASL* asl) {
  LinearConstraints rows;
  if (n_con == nlc) return rows;

  std::vector<RowPlan> plans = plan_rows(asl);
  for (int i = nlc; i < n_con; ++i) {
    RowPlan& plan = plans[static_cast<std::size_t>(i - nlc)];
    if (!plan.lower) note_absent_side(asl, i, plan, "lower", plan.lo, rows.absent_sides);
    if (!plan.upper) note_absent_side(asl, i, plan, "upper", plan.hi, rows.absent_sides);
    if (plan.largest == 0.0) {
      rows.contradiction = zero_row_contradiction(asl, i, plan);
      if (!rows.contradiction.empty()) return rows;
      plan.lower = plan.upper = false;  // 0 x within its sides holds everywhere
    }
    rows.m += plan.lower + plan.upper;
  }
  rows.A.assign(static_cast<std::size_t>(rows.m) * n_var, 0.0);
  rows.b.assign(static_cast<std::size_t>(rows.m), 0.0);

  int r = 0;
  for (int i = nlc; i < n_con; ++i) {
    const RowPlan& plan = plans[static_cast<std::size_t>(i - nlc)];
    if (plan.lower) {
      rows.b[r] = -plan.lo;
      write_row(asl, i, -1.0, plan.scale, r++, rows);
    }
    if (plan.upper) {
      rows.b[r] = plan.hi;
      write_row(asl, i, 1.0, plan.scale, r++, rows);
    }
  }
  return rows;
}

std::string constraint_name(ASL* asl, int i) { return con_name(i); }

namespace {

// How far a sum of `terms` products of magnitudes summing to `scale` can be
// off by rounding, each addition erring by at most half an ulp of the sum.
double rounding_of_sum(int terms, double scale) {
  return (terms + 1) * std::numeric_limits<double>::epsilon() * scale;
}

// The body of linear constraint i at x in ASL's arithmetic, and the rounding
// of that sum.
struct BodyValue {
  double value = 0.0;
  double rounding = 0.0;
};

BodyValue body_at(ASL* asl, int i, const double* x) {
  fint error = 0;
  BodyValue body;
  body.value = conival(i, const_cast<double*>(x), &error);  // it only reads x
  int terms = 1;
  double scale = std::fabs(body.value);
  for (const cgrad* term = Cgrad[i]; term != nullptr; term = term->next, ++terms) {
    scale += std::fabs(term->coef * x[term->varno]);
  }
  body.rounding = rounding_of_sum(terms, scale);
  return body;
}

// "upper side 1" when x lies on or beyond a side of constraint i that is no
// equality, by ASL's sum; empty otherwise.
std::string boundary_met(ASL* asl, int i, const double* x) {
  const double lo = lower_side(asl, i), hi = upper_side(asl, i);
  if (lo == hi) return {};
  const BodyValue body = body_at(asl, i, x);
  if (has_upper(hi) && body.value >= hi - body.rounding) return "upper side " + number(hi);
  if (has_lower(lo) && body.value <= lo + body.rounding) return "lower side " + number(lo);
  return {};
}

}  // namespace

std::string boundary_note(ASL* asl, const double* x) {
  std::string first;
  int others = 0;
  for (int i = nlc; i < n_con; ++i) {
    const std::string side = boundary_met(asl, i, x);
    if (side.empty()) continue;
    if (!first.empty()) {
      ++others;
      continue;
    }
    char body[32];
    Snprintf(body, sizeof body, "%.17g", body_at(asl, i, x).value);
    first = constraint_name(asl, i) + " (its body " + body + " in ASL's arithmetic, its " + side + ")";
  }
  if (first.empty()) return {};
  const std::string more = others == 0 ? "" : " and of " + std::to_string(others) + " more";
  return "The point met the linear constraints in Ostrel's arithmetic and lies on the boundary of " + first +
         more + ": ASL's arithmetic, in which the objective is evaluated, can put such a point just outside\n";
}

LinearRanges assemble_linear_ranges(ASL* asl) {
  LinearRanges ranges;
  const std::vector<RowPlan> plans = plan_rows(asl);
  for (const RowPlan& plan : plans) ranges.m += plan.largest != 0.0;
  const std::size_t m = static_cast<std::size_t>(ranges.m);
  ranges.A.assign(m * n_var, 0.0);
  ranges.lo.assign(m, -kNone);
  ranges.hi.assign(m, kNone);
  ranges.constraint.assign(m, 0);
  std::size_t r = 0;
  for (int i = nlc; i < n_con; ++i) {
    const RowPlan& plan = plans[static_cast<std::size_t>(i - nlc)];
    if (plan.largest == 0.0) continue;
    if (plan.lower) ranges.lo[r] = plan.lo;
    if (plan.upper) ranges.hi[r] = plan.hi;
    ranges.constraint[r] = i;
    for (const cgrad* term = Cgrad[i]; term != nullptr; term = term->next) {
      ranges.A[static_cast<std::size_t>(term->varno) * m + r] = term->coef / plan.scale;
    }
    ++r;
  }
  return ranges;
}

void announce_absent_sides(const LinearConstraints& rows) {
  for (const std::string& note : rows.absent_sides) Printf("%s\n", note.c_str());
}

}  // namespace ostrel
