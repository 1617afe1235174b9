// The catalogue of problems in 50 to 500 variables: classic scalable
// functions on boxes that do not centre their minimisers, convex quadratics
// with dense random rows and equalities, a long least-squares chain, a
// resource allocation and a transportation problem. Each minimum is known:
// from the formula of the classic ones, or by construction. The quadratics
// are built from a chosen minimiser and chosen multipliers, with the linear
// term that makes the Karush-Kuhn-Tucker conditions hold there, which for a
// convex quadratic proves the point the global minimiser; the resource
// allocation's minimiser comes from its one multiplier, found by bisection.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/catalogue.h"
#include "bench/nl_expressions.h"

namespace ostrel::bench {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

using Point = std::vector<double>;
using Terms = std::vector<std::pair<int, double>>;

Point repeat(int n, double value) { return Point(static_cast<std::size_t>(n), value); }
std::string named(const char* stem, int n) { return stem + std::to_string(n); }

// Uniform draws in [lo, hi) from the raw 64-bit stream, which the standard
// fixes, rather than from a distribution, which it leaves to the library: the
// problems are the same whichever library built the benchmark.
class Draws {
 public:
  explicit Draws(std::uint64_t seed) : gen_(seed) {}
  double uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(gen_() >> 11) * 0x1.0p-53;
  }
  Point uniform(int n, double lo, double hi) {
    Point p;
    for (int j = 0; j < n; ++j) p.push_back(uniform(lo, hi));
    return p;
  }

 private:
  std::mt19937_64 gen_;
};

CatalogueProblem problem(ProblemClass kind, const std::string& name, Point lb, Point ub, Expr f,
                         std::vector<nl::Constraint> rows, Point x_star, double f_star,
                         std::string source) {
  return {kind, boxed_problem(name, std::move(lb), std::move(ub), std::move(f), std::move(rows)),
          std::move(x_star), f_star, std::move(source)};
}

CatalogueProblem bounded(const std::string& name, double lo, double hi, Expr f, Point x_star,
                         double f_star, std::string source) {
  const int n = static_cast<int>(x_star.size());
  return problem(ProblemClass::bounded, name, repeat(n, lo), repeat(n, hi), std::move(f), {},
                 std::move(x_star), f_star, std::move(source));
}

double dot(const Point& a, const Point& b) {
  double s = 0;
  for (std::size_t j = 0; j < a.size(); ++j) s += a[j] * b[j];
  return s;
}

double row_value(const Terms& terms, const Point& x) {
  double s = 0;
  for (const auto& [j, a] : terms) s += a * x[static_cast<std::size_t>(j)];
  return s;
}

// --- the classic functions, shifted
// --------------------------------------------

CatalogueProblem shifted_rastrigin(int n) {
  const Point centre = Draws(100 + n).uniform(n, -2, 3);
  return bounded(named("rastrigin_shifted", n), -5.12, 5.12,
                 rastrigin_of(n, [&](int j) { return plus(x(j), -centre[j]); }), centre, 0.0,
                 "Rastrigin (1974) about a centre drawn in [-2, 3]^n, on [-5.12, 5.12]^n");
}

CatalogueProblem shifted_ackley(int n) {
  const Point centre = Draws(200 + n).uniform(n, -10, 20);
  return bounded(named("ackley_shifted", n), -32.768, 32.768,
                 ackley_of(n, [&](int j) { return plus(x(j), -centre[j]); }), centre, 0.0,
                 "Ackley (1987) about a centre drawn in [-10, 20]^n, on "
                 "[-32.768, 32.768]^n");
}

// x_i = i (n + 1 - i), f* = -n (n + 4) (n - 1) / 6.
CatalogueProblem trid_problem(int n) {
  Point x_star;
  for (int i = 1; i <= n; ++i) x_star.push_back(i * (n + 1.0 - i));
  return bounded(named("trid", n), -n * n, n * n, trid(n), x_star, -n * (n + 4.0) * (n - 1.0) / 6.0,
                 "Jamil and Yang (2013); the box [-n^2, n^2]^n");
}

// The chain r_0 = x_0 - t_0, r_j = x_j - 0.8 x_{j-1} - t_j: sum r_j^2 is 0
// only where every residual is, which fixes x* one coordinate after another.
CatalogueProblem least_squares_chain(int n) {
  const Point t = Draws(300 + n).uniform(n, -1, 1);
  Point x_star{t[0]};
  std::vector<Expr> residuals{square(plus(x(0), -t[0]))};
  for (int j = 1; j < n; ++j) {
    x_star.push_back(t[j] + 0.8 * x_star.back());
    residuals.push_back(square(plus(nl::sub(x(j), times(0.8, x(j - 1))), -t[j])));
  }
  return bounded(named("lsq_chain", n), -6, 8, total(residuals), x_star, 0.0,
                 "sum of (x_j - 0.8 x_{j-1} - t_j)^2, t drawn in [-1, 1]^n; x* "
                 "by the chain");
}

// --- quadratics with rows, minimisers by construction
// ---------------------------

// f(x) = 1/2 x'Qx + g'x with Q = diag(d) + sum_k u_k u_k', which is positive
// definite for d > 0, written without forming Q.
struct Quadratic {
  Point d;
  std::vector<Point> u;
  Point g;

  Point gradient_without_g(const Point& x) const {
    Point q(x.size());
    for (std::size_t j = 0; j < x.size(); ++j) q[j] = d[j] * x[j];
    for (const Point& uk : u) {
      const double s = dot(uk, x);
      for (std::size_t j = 0; j < x.size(); ++j) q[j] += s * uk[j];
    }
    return q;
  }
  double value(const Point& x) const { return 0.5 * dot(gradient_without_g(x), x) + dot(g, x); }
  Expr expression() const {
    const int n = static_cast<int>(d.size());
    std::vector<Expr> terms;
    for (int j = 0; j < n; ++j) {
      terms.push_back(times(0.5 * d[j], square(x(j))));
      if (g[j] != 0) terms.push_back(times(g[j], x(j)));
    }
    for (const Point& uk : u) {
      terms.push_back(times(0.5, square(sum_over(n, [&](int j) { return times(uk[j], x(j)); }))));
    }
    return total(terms);
  }
};

// A row of the quadratic problem and its multiplier at x*: at most rows
// either active (hi = a'x*, multiplier > 0) or slack (multiplier 0), or
// equalities (any multiplier).
struct RowAtMinimiser {
  nl::Constraint row;
  double multiplier;
};

// The linear term that makes x* a Karush-Kuhn-Tucker point of the quadratic
// over the rows and the box, given the rows' multipliers and the lower
// bounds' (`at_lower`, 0 where x*_j is off its lower bound):
// Q x* + g + sum_i multiplier_i a_i - at_lower = 0.
Point linear_term(const Quadratic& q, const std::vector<RowAtMinimiser>& rows, const Point& x_star,
                  const Point& at_lower) {
  Point g = q.gradient_without_g(x_star);
  for (std::size_t j = 0; j < g.size(); ++j) g[j] = at_lower[j] - g[j];
  for (const RowAtMinimiser& r : rows) {
    for (const auto& [j, a] : r.row.terms) g[static_cast<std::size_t>(j)] -= r.multiplier * a;
  }
  return g;
}

// Eigenvalues of diag(d) from 1 to `condition`, evenly in their logarithms,
// plus `rank` dense directions of norm about 2.
Quadratic random_quadratic(Draws& draw, int n, double condition, int rank) {
  Quadratic q;
  for (int j = 0; j < n; ++j) q.d.push_back(std::pow(condition, j / (n - 1.0)));
  for (int k = 0; k < rank; ++k)
    q.u.push_back(draw.uniform(n, -2 / std::sqrt(n / 3.0), 2 / std::sqrt(n / 3.0)));
  return q;
}

// A dense row with coefficients in [-1, 1].
Terms random_terms(Draws& draw, int n) {
  Terms t;
  for (int j = 0; j < n; ++j) t.emplace_back(j, draw.uniform(-1, 1));
  return t;
}

enum class RowKind { active, slack, equality };

RowAtMinimiser row_at(Draws& draw, Terms terms, RowKind kind, const Point& x_star) {
  const double ax = row_value(terms, x_star);
  switch (kind) {
    case RowKind::active: return {{std::move(terms), -kInf, ax}, draw.uniform(0.5, 2)};
    case RowKind::slack: return {{std::move(terms), -kInf, ax + draw.uniform(0.5, 3)}, 0.0};
    case RowKind::equality: return {{std::move(terms), ax, ax}, draw.uniform(-2, 2)};
  }
  return {};
}

CatalogueProblem quadratic_problem(ProblemClass kind, const std::string& name, Quadratic q,
                                   const std::vector<RowAtMinimiser>& rows, Point x_star,
                                   const Point& at_lower, Point lb, Point ub, std::string source) {
  q.g = linear_term(q, rows, x_star, at_lower);
  std::vector<nl::Constraint> constraints;
  for (const RowAtMinimiser& r : rows) constraints.push_back(r.row);
  const double f_star = q.value(x_star);
  return problem(kind, name, std::move(lb), std::move(ub), q.expression(), std::move(constraints),
                 std::move(x_star), f_star, std::move(source));
}

// n variables, `active` + `slack` dense random at-most rows and `equalities`
// dense equalities; the minimiser drawn in [-2, 3]^n inside the box [-5, 8]^n.
CatalogueProblem random_rows_quadratic(int n, int active, int slack, int equalities,
                                       double condition) {
  Draws draw(400 + 7 * n + active + 13 * equalities);
  Quadratic q = random_quadratic(draw, n, condition, 3);
  const Point x_star = draw.uniform(n, -2, 3);
  std::vector<RowAtMinimiser> rows;
  for (int i = 0; i < equalities; ++i)
    rows.push_back(row_at(draw, random_terms(draw, n), RowKind::equality, x_star));
  for (int i = 0; i < active + slack; ++i) {
    rows.push_back(
        row_at(draw, random_terms(draw, n), i < active ? RowKind::active : RowKind::slack, x_star));
  }
  const std::string name = (equalities > 0 ? named("qp_eq", n) : named("qp_rows", n));
  return quadratic_problem(equalities > 0 ? ProblemClass::equality : ProblemClass::linear, name,
                           std::move(q), rows, x_star, repeat(n, 0), repeat(n, -5), repeat(n, 8),
                           "convex quadratic, Hessian diag(1 .. " +
                               std::to_string(static_cast<int>(condition)) + ") plus rank 3, " +
                               std::to_string(equalities) + " equalities, " +
                               std::to_string(active) + " active and " + std::to_string(slack) +
                               " slack dense rows; minimiser by construction (KKT)");
}

// Flows from `sources` sources to `sinks` sinks at a convex quadratic cost:
// each sink's demand met exactly, each source's supply not exceeded. About a
// third of the flows are 0 at the minimiser, each held there by its bound.
CatalogueProblem transportation(int sources, int sinks) {
  const int n = sources * sinks;
  Draws draw(500 + n);
  Quadratic q;
  q.d = draw.uniform(n, 0.1, 0.4);
  Point x_star(static_cast<std::size_t>(n)), at_lower(static_cast<std::size_t>(n), 0.0);
  for (int j = 0; j < n; ++j) {
    if (draw.uniform(0, 1) < 1.0 / 3) {
      at_lower[j] = draw.uniform(0.5, 2);
    } else {
      x_star[j] = draw.uniform(1, 10);
    }
  }
  const auto flow = [sinks](int source, int sink) { return source * sinks + sink; };
  std::vector<RowAtMinimiser> rows;
  for (int k = 0; k < sinks; ++k) {
    Terms t;
    for (int i = 0; i < sources; ++i) t.emplace_back(flow(i, k), 1.0);
    rows.push_back(row_at(draw, std::move(t), RowKind::equality, x_star));
  }
  for (int i = 0; i < sources; ++i) {
    Terms t;
    for (int k = 0; k < sinks; ++k) t.emplace_back(flow(i, k), 1.0);
    rows.push_back(
        row_at(draw, std::move(t), i % 2 == 0 ? RowKind::active : RowKind::slack, x_star));
  }
  return quadratic_problem(ProblemClass::equality,
                           "transport" + std::to_string(sources) + "x" + std::to_string(sinks),
                           std::move(q), rows, x_star, at_lower, repeat(n, 0), repeat(n, 30),
                           std::to_string(sources) + " sources, " + std::to_string(sinks) +
                               " sinks: demands as equalities, supplies as at-most rows, "
                               "quadratic costs; minimiser by construction (KKT)");
}

// --- allocations under one budget equality -----------------------------------

// Maximises sum w_j log(1 + x_j) over 0 <= x_j <= cap with sum x_j = total.
// At the minimiser x_j = clip(w_j / lambda - 1, 0, cap) for the one
// multiplier lambda that spends the budget, which bisection finds.
CatalogueProblem resource_allocation(int n) {
  Draws draw(600 + n);
  const Point w = draw.uniform(n, 1, 5);
  const double cap = 4, budget = 1.5 * n;
  const auto spend = [&](double lambda, Point* x) {
    double s = 0;
    for (int j = 0; j < n; ++j) {
      const double xj = std::clamp(w[j] / lambda - 1, 0.0, cap);
      if (x != nullptr) (*x)[j] = xj;
      s += xj;
    }
    return s;
  };
  double lo = 1e-3, hi = 10;  // spend(lo) = n cap > budget > spend(hi) = 0
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    (spend(mid, nullptr) > budget ? lo : hi) = mid;
  }
  Point x_star(static_cast<std::size_t>(n));
  spend(0.5 * (lo + hi), &x_star);
  double f_star = 0;
  for (int j = 0; j < n; ++j) f_star -= w[j] * std::log1p(x_star[j]);
  Terms all;
  for (int j = 0; j < n; ++j) all.emplace_back(j, 1.0);
  // The budget as the bisection left it: the minimiser spends it to rounding.
  const double spent = row_value(all, x_star);
  return problem(ProblemClass::equality, named("resource", n), repeat(n, 0), repeat(n, cap),
                 nl::neg(sum_over(n, [&](int j) { return times(w[j], nl::log(plus(x(j), 1))); })),
                 {{all, spent, spent}}, x_star, f_star,
                 "max sum w_j log(1 + x_j), w drawn in [1, 5], 0 <= x_j <= 4, sum x = 1.5 "
                 "n; "
                 "minimiser from the budget's multiplier (bisection)");
}

// sum_j (j + 1) (x_j - t_j)^2 with sum x_j = sum t_j - 10: at the minimiser
// x_j = t_j - lambda / (2 (j + 1)), the box [-5, 10] nowhere active.
CatalogueProblem budget_squares(int n) {
  const Point t = Draws(700 + n).uniform(n, 0, 4);
  double inverse_weights = 0, total_t = 0;
  for (int j = 0; j < n; ++j) {
    inverse_weights += 1 / (2.0 * (j + 1));
    total_t += t[j];
  }
  const double lambda = 10 / inverse_weights;
  Point x_star;
  double f_star = 0;
  for (int j = 0; j < n; ++j) {
    x_star.push_back(t[j] - lambda / (2.0 * (j + 1)));
    f_star += (j + 1) * std::pow(x_star.back() - t[j], 2);
  }
  Terms all;
  for (int j = 0; j < n; ++j) all.emplace_back(j, 1.0);
  const double spent = row_value(all, x_star);
  return problem(ProblemClass::equality, named("budget_squares", n), repeat(n, -5), repeat(n, 10),
                 sum_over(n, [&](int j) { return times(j + 1, square(plus(x(j), -t[j]))); }),
                 {{all, spent, spent}}, x_star, f_star,
                 "sum of squares weighted by index about t drawn in [0, 4]^n, with the "
                 "budget "
                 "sum x = sum t - 10; minimiser from its multiplier");
}

}  // namespace

std::vector<CatalogueProblem> many_catalogue() {
  std::vector<CatalogueProblem> list;
  for (int n : {50, 100}) {
    list.push_back(bounded(named("rosenbrock", n), -5, 10, rosenbrock(n), repeat(n, 1), 0.0,
                           "Rosenbrock (1960), the chained form"));
  }
  for (int n : {50, 100}) list.push_back(trid_problem(n));
  for (int n : {50, 100}) {
    list.push_back(bounded(named("zakharov", n), -5, 10, zakharov(n), repeat(n, 0), 0.0,
                           "Jamil and Yang (2013)"));
  }
  list.push_back(bounded("dixon_price50", -10, 10, dixon_price(50), dixon_price_minimiser(50), 0.0,
                         "Dixon and Price (1989)"));
  for (int n : {100, 500}) {
    list.push_back(bounded(named("sum_squares", n), -5, 10, sum_of_squares(n), repeat(n, 0), 0.0,
                           "Sum of squares, weighted by index; box shifted off the minimiser"));
  }
  for (int n : {50, 100}) list.push_back(shifted_rastrigin(n));
  for (int n : {50, 100}) list.push_back(shifted_ackley(n));
  for (int n : {200, 500}) list.push_back(least_squares_chain(n));
  list.push_back(random_rows_quadratic(50, 10, 10, 0, 100));
  list.push_back(random_rows_quadratic(100, 15, 25, 0, 1000));
  list.push_back(random_rows_quadratic(200, 20, 40, 0, 100));
  list.push_back(random_rows_quadratic(50, 5, 5, 5, 100));
  list.push_back(random_rows_quadratic(100, 5, 10, 10, 100));
  list.push_back(transportation(5, 10));
  list.push_back(resource_allocation(100));
  list.push_back(budget_squares(200));
  return list;
}

}  // namespace ostrel::bench
