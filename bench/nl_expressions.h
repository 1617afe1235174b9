#pragma once
// Operators the test problems need beyond the .nl writer's own, built from
// the writer's prefix text (the opcodes are ASL's), and sums and products
// of any length.
#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/nl_writer.h"

namespace ostrel::bench {

namespace nl = ostrel::testing::nl;
using nl::Expr;

inline Expr unary(int opcode, const Expr& a) {
  return {"o" + std::to_string(opcode) + "\n" + a.text};
}
inline Expr abs(const Expr& a) { return unary(15, a); }
inline Expr sin(const Expr& a) { return unary(41, a); }
inline Expr cos(const Expr& a) { return unary(46, a); }

inline Expr x(int j) { return nl::variable(j); }
inline Expr c(double value) { return nl::number(value); }
inline Expr times(double k, const Expr& a) { return nl::mul(c(k), a); }
inline Expr plus(const Expr& a, double k) { return nl::add(a, c(k)); }
inline Expr square(const Expr& a) { return nl::pow(a, c(2)); }
inline Expr power(const Expr& a, double p) { return nl::pow(a, c(p)); }

// The writer's sum list needs three terms; shorter sums are plain additions.
inline Expr total(const std::vector<Expr>& terms) {
  if (terms.empty()) return c(0);
  if (terms.size() == 1) return terms[0];
  if (terms.size() == 2) return nl::add(terms[0], terms[1]);
  return nl::sum(terms);
}

inline Expr product(const std::vector<Expr>& factors) {
  if (factors.empty()) return c(1);
  Expr p = factors[0];
  for (std::size_t i = 1; i < factors.size(); ++i) p = nl::mul(p, factors[i]);
  return p;
}

// sum over j < n of term(j)
template <class Term>
Expr sum_over(int n, Term term) {
  std::vector<Expr> terms;
  for (int j = 0; j < n; ++j) terms.push_back(term(j));
  return total(terms);
}

}  // namespace ostrel::bench
