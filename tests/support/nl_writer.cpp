#include "tests/support/nl_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ostrel::testing::nl {
namespace {

// The shortest text that reads back as the same double.
std::string format(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  if (std::strtod(text, nullptr) != value) std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

Expr apply(int opcode, const std::vector<const Expr*>& operands) {
  Expr e{"o" + std::to_string(opcode) + "\n"};
  for (const Expr* operand : operands) e.text += operand->text;
  return e;
}

bool present(double side) { return !std::isinf(side); }

// The code of a pair of sides, as the r and b segments spell them:
// 0 lo hi (range), 1 hi (upper only), 2 lo (lower only), 3 (free), 4 c (equal).
std::string sides(double lo, double hi) {
  if (present(lo) && present(hi)) {
    return lo == hi ? "4 " + format(lo) : "0 " + format(lo) + " " + format(hi);
  }
  if (present(hi)) return "1 " + format(hi);
  if (present(lo)) return "2 " + format(lo);
  return "3";
}

void check(const Problem& p) {
  const auto n = static_cast<std::size_t>(p.n);
  if (p.integers < 0 || p.integers > p.n) {
    throw std::invalid_argument(p.name + ": integers out of range");
  }
  if (p.n < 0 || p.lb.size() != n || p.ub.size() != n || (!p.x0.empty() && p.x0.size() != n)) {
    throw std::invalid_argument(p.name + ": sizes do not match n");
  }
  bool linear_seen = false;
  for (const Constraint& c : p.constraints) {
    if (!is_linear(c) && linear_seen) throw std::invalid_argument(p.name + ": nonlinear after linear");
    linear_seen = linear_seen || is_linear(c);
    for (const auto& [j, coef] : c.terms) {
      if (j < 0 || j >= p.n) throw std::invalid_argument(p.name + ": variable out of range");
    }
  }
}

struct Counts {
  int nonlinear = 0;  // nonlinear constraints
  int ranges = 0;
  int equalities = 0;
  int nonzeros = 0;  // Jacobian entries
  std::vector<int> per_column;
};

Counts count(const Problem& p) {
  Counts k;
  k.per_column.assign(static_cast<std::size_t>(p.n), 0);
  for (const Constraint& c : p.constraints) {
    k.nonlinear += !is_linear(c);
    const bool both = present(c.lo) && present(c.hi);
    k.ranges += both && c.lo != c.hi;
    k.equalities += both && c.lo == c.hi;
    k.nonzeros += static_cast<int>(c.terms.size());
    for (const auto& [j, coef] : c.terms) ++k.per_column[static_cast<std::size_t>(j)];
  }
  return k;
}

// The integer variables close the one group every variable is in: nonlinear
// in both, in objectives only, or linear.
std::string discrete(const Problem& p, int in_constraints, int in_objectives) {
  const int k = p.integers;
  if (in_constraints > 0 && in_objectives > 0) return " 0 0 " + std::to_string(k) + " 0 0";
  if (in_constraints > 0) return " 0 0 0 " + std::to_string(k) + " 0";
  if (in_objectives > 0) return " 0 0 0 0 " + std::to_string(k);
  return " 0 " + std::to_string(k) + " 0 0 0";
}

// Every variable is declared nonlinear wherever a nonlinear expression exists:
// a superset that ASL accepts and that needs no reordering of the variables.
void header(std::ostream& out, const Problem& p, const Counts& k) {
  const int m = static_cast<int>(p.constraints.size());
  const int objectives = static_cast<int>(p.objectives.size());
  const int in_constraints = k.nonlinear > 0 ? p.n : 0;
  const int in_objectives = objectives > 0 ? p.n : 0;
  out << "g3 1 1 0\t# problem " << p.name << "\n"
      << " " << p.n << " " << m << " " << objectives << " " << k.ranges << " " << k.equalities
      << "\t# vars, constraints, objectives, ranges, eqns\n"
      << " " << k.nonlinear << " " << objectives << "\t# nonlinear constraints, objectives\n"
      << " 0 0\t# network constraints: nonlinear, linear\n"
      << " " << in_constraints << " " << in_objectives << " " << std::min(in_constraints, in_objectives)
      << "\t# nonlinear vars in constraints, objectives, both\n"
      << " 0 " << p.functions.size()
      << " 0 1\t# linear network variables; functions; arith, flags\n"
      << discrete(p, in_constraints, in_objectives)
      << "\t# discrete variables: binary, integer, nonlinear (b,c,o)\n"
      << " " << k.nonzeros << " 0\t# nonzeros in Jacobian, gradients\n"
      << " 0 0\t# max name lengths: constraints, variables\n"
      << " 0 0 0 0 0\t# common exprs: b,c,o,c1,o1\n";
}

void functions(std::ostream& out, const Problem& p) {
  for (std::size_t f = 0; f < p.functions.size(); ++f) {
    const Function& g = p.functions[f];
    out << "F" << f << " 0 " << g.arguments << " " << g.name << "\n";
  }
}

void bodies(std::ostream& out, const Problem& p) {
  for (std::size_t i = 0; i < p.constraints.size(); ++i) {
    out << "C" << i << "\n" << p.constraints[i].body.text;
  }
  for (std::size_t i = 0; i < p.objectives.size(); ++i) {
    out << "O" << i << " " << (p.objectives[i].maximize ? 1 : 0) << "\n" << p.objectives[i].f.text;
  }
}

void guess(std::ostream& out, const Problem& p) {
  if (p.pyomo_guess) {
    out << "x" << p.given.size() << "\n";
    for (int j : p.given) out << j << " " << format(p.x0.at(static_cast<std::size_t>(j))) << "\n";
    return;
  }
  if (p.x0.empty()) return;
  out << "x" << p.n << "\t# initial guess\n";
  for (int j = 0; j < p.n; ++j) out << j << " " << format(p.x0[static_cast<std::size_t>(j)]) << "\n";
}

void ranges(std::ostream& out, const Problem& p) {
  if (p.constraints.empty()) return;
  out << "r\t# constraint sides\n";
  for (const Constraint& c : p.constraints) out << sides(c.lo, c.hi) << "\n";
}

void bounds(std::ostream& out, const Problem& p) {
  out << "b\t# variable bounds\n";
  for (int j = 0; j < p.n; ++j) {
    out << sides(p.lb[static_cast<std::size_t>(j)], p.ub[static_cast<std::size_t>(j)]) << "\n";
  }
}

// The column starts of the Jacobian (running counts of the first n-1
// columns), then each constraint's linear terms.
void jacobian(std::ostream& out, const Problem& p, const Counts& k) {
  if (p.constraints.empty()) return;
  out << "k" << p.n - 1 << "\t# Jacobian column starts\n";
  int running = 0;
  for (int j = 0; j + 1 < p.n; ++j) {
    running += k.per_column[static_cast<std::size_t>(j)];
    out << running << "\n";
  }
  for (std::size_t i = 0; i < p.constraints.size(); ++i) {
    const Constraint& c = p.constraints[i];
    if (c.terms.empty()) continue;
    out << "J" << i << " " << c.terms.size() << "\n";
    for (const auto& [j, coef] : c.terms) out << j << " " << format(coef) << "\n";
  }
}

}  // namespace

bool is_linear(const Constraint& c) { return c.body.text == number(0.0).text; }

bool linear_row_holds(const Constraint& c, const std::vector<double>& x) {
  double ax = 0.0, size = 1.0;
  for (const auto& [j, coef] : c.terms) {
    ax += coef * x[static_cast<std::size_t>(j)];
    size += std::fabs(coef * x[static_cast<std::size_t>(j)]);
  }
  const double slack = 1e-9 * size;
  return !(ax < c.lo - slack) && !(ax > c.hi + slack);
}

Expr variable(int j) { return {"v" + std::to_string(j) + "\n"}; }
Expr number(double c) { return {"n" + format(c) + "\n"}; }
Expr call(int f, const std::vector<Expr>& arguments) {
  Expr e{"f" + std::to_string(f) + " " + std::to_string(arguments.size()) + "\n"};
  for (const Expr& a : arguments) e.text += a.text;
  return e;
}
Expr add(const Expr& a, const Expr& b) { return apply(0, {&a, &b}); }
Expr sub(const Expr& a, const Expr& b) { return apply(1, {&a, &b}); }
Expr mul(const Expr& a, const Expr& b) { return apply(2, {&a, &b}); }
Expr div(const Expr& a, const Expr& b) { return apply(3, {&a, &b}); }
Expr pow(const Expr& a, const Expr& b) { return apply(5, {&a, &b}); }
Expr neg(const Expr& a) { return apply(16, {&a}); }
Expr sqrt(const Expr& a) { return apply(39, {&a}); }
Expr log(const Expr& a) { return apply(43, {&a}); }
Expr exp(const Expr& a) { return apply(44, {&a}); }
Expr sin(const Expr& a) { return apply(41, {&a}); }
Expr cos(const Expr& a) { return apply(46, {&a}); }
Expr abs(const Expr& a) { return apply(15, {&a}); }

Expr sum(const std::vector<Expr>& terms) {
  if (terms.size() < 3) throw std::invalid_argument("sumlist needs at least three terms");
  Expr e{"o54\n" + std::to_string(terms.size()) + "\n"};
  for (const Expr& t : terms) e.text += t.text;
  return e;
}

Expr total(const std::vector<Expr>& terms) {
  if (terms.empty()) return c(0);
  if (terms.size() == 1) return terms[0];
  if (terms.size() == 2) return add(terms[0], terms[1]);
  return sum(terms);
}

Expr product(const std::vector<Expr>& factors) {
  if (factors.empty()) return c(1);
  Expr p = factors[0];
  for (std::size_t i = 1; i < factors.size(); ++i) p = mul(p, factors[i]);
  return p;
}

Expr squared_distance(const std::vector<double>& centre) {
  std::vector<Expr> terms;
  for (std::size_t j = 0; j < centre.size(); ++j) {
    terms.push_back(pow(sub(variable(static_cast<int>(j)), number(centre[j])), number(2)));
  }
  return total(terms);
}

std::string to_nl(const Problem& problem) {
  check(problem);
  const Counts k = count(problem);
  std::ostringstream out;
  header(out, problem, k);
  functions(out, problem);
  bodies(out, problem);
  guess(out, problem);
  ranges(out, problem);
  bounds(out, problem);
  jacobian(out, problem, k);
  return out.str();
}

void write_nl(const std::string& path, const Problem& problem) {
  std::ofstream out(path);
  out << to_nl(problem);
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace ostrel::testing::nl
