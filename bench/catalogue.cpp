/*
 * Builds the benchmark's problems as expression trees, each with its box, linear rows, known
 * minimiser and minimum value. Small builders compose the objectives, and bounded, linear and
 * integer_problem wrap them into catalogue entries through boxed_problem. catalogue() joins the
 * bounded, linear and equality problems, while integer_catalogue() returns the mixed-integer ones
 * separately. The optimum is written beside each problem, not computed by solving it, so a change
 * to an objective, box or row needs the recorded point and value changed with it. Variables and
 * terms are numbered from 0 in code, which shifts many published formulas by one.
 */
#include "bench/catalogue.h"

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <utility>

#include "bench/nl_expressions.h"
#include "tests/reduction/hs_problems.h"

namespace ostrel::bench {

testing::nl::Problem boxed_problem(const std::string& name, std::vector<double> lb,
                                   std::vector<double> ub, testing::nl::Expr f,
                                   std::vector<testing::nl::Constraint> rows) {
  // The dimension is read from lb before lb is moved away; after the move its size could no longer
  // be relied on. The caller must pass an ub of the same length.
  testing::nl::Problem p;
  p.name = name;
  p.n = static_cast<int>(lb.size());
  p.lb = std::move(lb);
  p.ub = std::move(ub);
  p.objectives.push_back({std::move(f)});
  p.constraints = std::move(rows);
  return p;
}

// The feasible set is nearly the ball of radius 0.4 (high - low) around the
// box's centre once the rows are many: about as large as the box, so that
// the swarm has as much room with rows as without. Each row's normal is
// drawn from a generator seeded by n and m, so a size is the same problem
// in every run.
std::vector<testing::nl::Constraint> rows_tangent_to_ball(int n, int m, double low, double high) {
  // Sizes with m below 1000 get distinct seeds: n = 10, m = 5 gives 10005. The generator's
  // sequence is fixed by the C++ standard but the normal distribution's algorithm is not, so
  // another standard library may draw other rows.
  std::mt19937 gen(static_cast<unsigned>(1000 * n + m));
  std::normal_distribution<double> normal;
  const double centre = 0.5 * (low + high), radius = 0.4 * (high - low);
  std::vector<testing::nl::Constraint> rows;
  for (int i = 0; i < m; ++i) {
    std::vector<double> a(static_cast<std::size_t>(n));
    double norm2 = 0.0;
    // Independent normal components give a direction with no preference for the axes; the squared
    // length is summed for the scaling below.
    for (double& e : a) {
      e = normal(gen);
      norm2 += e * e;
    }
    testing::nl::Constraint row{{}, -std::numeric_limits<double>::infinity(), 0.0};
    for (int j = 0; j < n; ++j) {
      // Dividing by the length makes the normal a unit vector, so adding radius to hi later moves
      // the plane by exactly that distance from the centre. For the box [0, 10] the centre is 5
      // and the radius 4: a normal (0.6, 0.8) gives hi = 3 + 4 + 4 = 11.
      const double coef = a[static_cast<std::size_t>(j)] / std::sqrt(norm2);
      row.terms.emplace_back(j, coef);
      row.hi += coef * centre;
    }
    row.hi += radius;
    rows.push_back(row);
  }
  return rows;
}

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kInf = std::numeric_limits<double>::infinity();
// Plain const, because std::sqrt is not constexpr in C++17.
const double kSqrt3 = std::sqrt(3.0);

using Point = std::vector<double>;
using Terms = std::vector<std::pair<int, double>>;

Point repeat(int n, double value) { return Point(static_cast<std::size_t>(n), value); }

// The vectors and the expression are taken by value and moved on, so a caller can pass temporaries
// without a copy. No rows are passed, which leaves the box as the only restriction.
CatalogueProblem bounded(const std::string& name, Point lb, Point ub, Expr f, Point x_star,
                         double f_star, std::string source) {
  return {ProblemClass::bounded, boxed_problem(name, std::move(lb), std::move(ub), std::move(f)),
          std::move(x_star), f_star, std::move(source)};
}

CatalogueProblem linear(const std::string& name, Point lb, Point ub, Expr f,
                        std::vector<nl::Constraint> rows, Point x_star, double f_star,
                        std::string source) {
  return {ProblemClass::linear,
          boxed_problem(name, std::move(lb), std::move(ub), std::move(f), std::move(rows)),
          std::move(x_star), f_star, std::move(source)};
}

// Terms are pairs of variable index and coefficient. The missing side is stored as an infinity,
// and an equality is written as between with the same number twice.
nl::Constraint at_most(Terms terms, double hi) { return {std::move(terms), -kInf, hi}; }
nl::Constraint at_least(Terms terms, double lo) { return {std::move(terms), lo, kInf}; }
nl::Constraint between(Terms terms, double lo, double hi) { return {std::move(terms), lo, hi}; }

// x_j + k
Expr shifted(int j, double k) { return plus(x(j), k); }

// --- bounded problems ------------------------------------------------------

Expr griewank(int n) {
  // The cosine of variable j is divided by the root of j + 1, as j starts at 0. At the origin the
  // sum is 0 and the product of cosines is 1, so the value is 1 + 0 - 1 = 0.
  std::vector<Expr> cosines;
  for (int j = 0; j < n; ++j) cosines.push_back(cos(times(1 / std::sqrt(j + 1.0), x(j))));
  return total({c(1), times(1.0 / 4000, sum_over(n, [](int j) { return square(x(j)); })),
                nl::neg(product(cosines))});
}

// At x_j = 1 each w is 1, so the leading sine is sin(pi) = 0 and the factors (w - 1)^2 vanish,
// which gives the minimum 0. The last variable is left out of the loop because its term has a
// different sine, with 2 pi w and no shift.
Expr levy(int n) {
  const auto w = [](int j) { return plus(times(0.25, x(j)), 0.75); };  // 1 + (x_j - 1)/4
  std::vector<Expr> terms{square(sin(times(kPi, w(0))))};
  for (int j = 0; j + 1 < n; ++j) {
    terms.push_back(nl::mul(square(plus(w(j), -1)),
                            plus(times(10, square(sin(plus(times(kPi, w(j)), 1)))), 1)));
  }
  terms.push_back(
      nl::mul(square(plus(w(n - 1), -1)), plus(square(sin(times(2 * kPi, w(n - 1)))), 1)));
  return total(terms);
}

// The constant is 418.9829 in most tables; with its exact value the minimum
// is 0 to rounding.
Expr schwefel(int n) {
  // The constant cancels the largest value of x sin(sqrt(|x|)) per variable, reached near 420.97;
  // for n = 2 it is 837.9657745448676. The absolute value keeps the root defined on the negative
  // half of the box.
  return nl::sub(c(418.9828872724338 * n),
                 sum_over(n, [](int j) { return nl::mul(x(j), sin(nl::sqrt(abs(x(j))))); }));
}

// Indexed by coordinate first and by term second, so column 0, the centre of the first term, reads
// (4, 4, 4, 4).
const double kShekelC[4][10] = {{4, 1, 8, 6, 3, 2, 5, 8, 6, 7},
                                {4, 1, 8, 6, 7, 9, 3, 1, 2, 3.6},
                                {4, 1, 8, 6, 3, 2, 5, 8, 6, 7},
                                {4, 1, 8, 6, 7, 9, 3, 1, 2, 3.6}};
const double kShekelBeta[10] = {0.1, 0.2, 0.2, 0.4, 0.4, 0.6, 0.3, 0.7, 0.5, 0.5};

// Only the first m columns of the tables are used, so m may be at most 10. Near (4, 4, 4, 4) the
// first term has distance 0 and gives 1 / 0.1 = 10; with m = 5 the other four terms add the
// remaining 0.153 of the recorded depth 10.1532.
Expr shekel(int m) {
  return nl::neg(sum_over(m, [](int i) {
    const Expr d = sum_over(4, [i](int j) { return square(shifted(j, -kShekelC[j][i])); });
    return nl::div(c(1), plus(d, kShekelBeta[i]));
  }));
}

const double kHartmannAlpha[4] = {1.0, 1.2, 3.0, 3.2};
const double kHartmann3A[4][3] = {{3, 10, 30}, {0.1, 10, 35}, {3, 10, 30}, {0.1, 10, 35}};
// The centres are kept as whole numbers in units of 1e-4 and scaled where they are used: 3689
// stands for 0.3689.
const double kHartmann3P[4][3] = {
    {3689, 1170, 2673}, {4699, 4387, 7470}, {1091, 8732, 5547}, {381, 5743, 8828}};
const double kHartmann6A[4][6] = {{10, 3, 17, 3.5, 1.7, 8},
                                  {0.05, 10, 17, 0.1, 8, 14},
                                  {3, 3.5, 1.7, 10, 17, 8},
                                  {17, 8, 0.05, 10, 0.1, 14}};
const double kHartmann6P[4][6] = {{1312, 1696, 5569, 124, 8283, 5886},
                                  {2329, 4135, 8307, 3736, 1004, 9991},
                                  {2348, 1451, 3522, 2883, 3047, 6650},
                                  {4047, 8828, 8732, 5743, 1091, 381}};

// N is deduced from the tables, so the matrix and the centres must have the same number of
// columns, and a mismatched pair does not compile.
template <int N>
Expr hartmann(const double (&A)[4][N], const double (&P)[4][N]) {
  return nl::neg(sum_over(4, [&](int i) {
    const Expr e =
        sum_over(N, [&](int j) { return times(A[i][j], square(shifted(j, -1e-4 * P[i][j]))); });
    return times(kHartmannAlpha[i], nl::exp(nl::neg(e)));
  }));
}

Expr branin() {
  // At (pi, 2.275) the squared bracket is 2.275 - 1.275 + 5 - 6 = 0, and the rest is 10 - 10 (1 -
  // t) = 10 t = 10 / (8 pi), which is the recorded 0.397887.
  const double b = 5.1 / (4 * kPi * kPi), k = 5 / kPi, t = 1 / (8 * kPi);
  return total({square(total({x(1), times(-b, square(x(0))), times(k, x(0)), c(-6)})),
                times(10 * (1 - t), cos(x(0))), c(10)});
}

Expr goldstein_price() {
  // At (0, -1) the first square is 0, so p = 1. In q the square is 3^2 = 9 and the bracket 18 - 48
  // + 27 = -3, so q = -27 + 30 = 3 and the product is the minimum 3.
  const Expr a = x(0), b = x(1);
  const Expr p = plus(nl::mul(square(total({a, b, c(1)})),
                              total({c(19), times(-14, a), times(3, square(a)), times(-14, b),
                                     times(6, nl::mul(a, b)), times(3, square(b))})),
                      1);
  const Expr q = plus(nl::mul(square(nl::sub(times(2, a), times(3, b))),
                              total({c(18), times(-32, a), times(12, square(a)), times(48, b),
                                     times(-36, nl::mul(a, b)), times(27, square(b))})),
                      30);
  return nl::mul(p, q);
}

Expr six_hump_camel() {
  // Changing the sign of both variables changes nothing, since the powers are even and a b keeps
  // its sign. The recorded minimiser therefore has a twin at its negative.
  const Expr a = x(0), b = x(1);
  return total({times(4, square(a)), times(-2.1, power(a, 4)), times(1.0 / 3, power(a, 6)),
                nl::mul(a, b), times(-4, square(b)), times(4, power(b, 4))});
}

Expr michalewicz(int n) {
  // The factor j + 1 makes the numbering start at 1, and the power 20 is 2 m for m = 10. In the
  // second variable pi / 2 makes both sines 1 and contributes -1, which leaves -0.8013 to the
  // first.
  return nl::neg(sum_over(n, [](int j) {
    return nl::mul(sin(x(j)), power(sin(times((j + 1) / kPi, square(x(j)))), 20));
  }));
}

Expr shubert() {
  // Both factors are the same five-term sum, each in its own variable. With i from 0 the term is
  // (i + 1) cos((i + 2) x + i + 1), so the first is cos(2 x + 1) and the last 5 cos(6 x + 5).
  std::vector<Expr> factors;
  for (int k = 0; k < 2; ++k) {
    factors.push_back(
        sum_over(5, [k](int i) { return times(i + 1, cos(plus(times(i + 2, x(k)), i + 1))); }));
  }
  return product(factors);
}

Expr styblinski_tang(int n) {
  // The variables do not interact, so the minimiser repeats one coordinate and the minimum grows
  // in proportion to n: about -39.16617 each, hence -195.83 for n = 5 and -391.66 for n = 10.
  return times(0.5, sum_over(n, [](int j) {
                 return total({power(x(j), 4), times(-16, square(x(j))), times(5, x(j))});
               }));
}

Expr colville() {
  // The last term is a product, not a square, and can be negative; the squares weighted 10.1
  // outweigh it, since 19.8 |a b| is at most 9.9 (a^2 + b^2). At (1, 1, 1, 1) each term is 0.
  return total({times(100, square(nl::sub(square(x(0)), x(1)))), square(shifted(0, -1)),
                square(shifted(2, -1)), times(90, square(nl::sub(square(x(2)), x(3)))),
                times(10.1, nl::add(square(shifted(1, -1)), square(shifted(3, -1)))),
                times(19.8, nl::mul(shifted(1, -1), shifted(3, -1)))});
}

Expr easom() {
  // At (pi, pi) the cosines multiply to 1 and the exponential is 1, so the value is -1. Away from
  // there the exponential vanishes quickly: at (100, 100) its exponent is about -18763, which
  // underflows to 0 and leaves the function flat.
  return nl::neg(
      product({cos(x(0)), cos(x(1)),
               nl::exp(nl::neg(nl::add(square(shifted(0, -kPi)), square(shifted(1, -kPi)))))}));
}

Expr beale() {
  // At (3, 0.5) the three brackets are 1.5 - 3 + 1.5, 2.25 - 3 + 0.75 and 2.625 - 3 + 0.375, all
  // of them 0.
  const auto term = [](double k, double p) {
    return square(total({c(k), nl::neg(x(0)), nl::mul(x(0), power(x(1), p))}));
  };
  return total({term(1.5, 1), term(2.25, 2), term(2.625, 3)});
}

// Blocks of four variables.
Expr powell(int n) {
  std::vector<Expr> terms;
  // The condition admits whole blocks only: n = 12 gives blocks at 0, 4 and 8. n should be a
  // multiple of 4, since leftover variables would not enter the objective at all.
  for (int k = 0; k + 3 < n; k += 4) {
    terms.push_back(square(nl::add(x(k), times(10, x(k + 1)))));
    terms.push_back(times(5, square(nl::sub(x(k + 2), x(k + 3)))));
    terms.push_back(power(nl::sub(x(k + 1), times(2, x(k + 2))), 4));
    terms.push_back(times(10, power(nl::sub(x(k), x(k + 3)), 4)));
  }
  return total(terms);
}

// x_i = i (n + 1 - i), f* = -n (n + 4) (n - 1) / 6.
CatalogueProblem trid_problem(int n, const std::string& source) {
  // For n = 6 the loop gives (6, 10, 12, 12, 10, 6) and the formula -6 * 10 * 5 / 6 = -50, the
  // same numbers that bounded_problems writes out for trid6.
  Point x_star;
  for (int i = 1; i <= n; ++i) x_star.push_back(i * (n + 1.0 - i));
  // The box has to grow with n because the minimiser does: for n = 20 its largest coordinate is 10
  // * 11 = 110, well inside the bound 400.
  const double bound = n * n;
  return bounded("trid" + std::to_string(n), repeat(n, -bound), repeat(n, bound), trid(n), x_star,
                 -n * (n + 4.0) * (n - 1.0) / 6.0, source);
}

// The problems in 10 to 30 variables, on the same kind of boxes.
void add_larger_problems(std::vector<CatalogueProblem>& list) {
  const char* shifted_box = "; box shifted off the minimiser";
  const std::string jamil = "Jamil and Yang (2013)";
  for (int n : {20, 30}) {
    // Entries are appended to the caller's list. The names are made of the family and the size, so
    // a size used here must not also appear in bounded_problems, or two entries would share a
    // name.
    list.push_back(bounded("ackley" + std::to_string(n), repeat(n, -15), repeat(n, 30), ackley(n),
                           repeat(n, 0), 0.0, "Ackley (1987); the asymmetric box [-15, 30]^n"));
  }
  list.push_back(bounded("rastrigin20", repeat(20, -4), repeat(20, 6), rastrigin(20),
                         repeat(20, 0), 0.0, std::string("Rastrigin (1974)") + shifted_box));
  list.push_back(bounded("griewank20", repeat(20, -300), repeat(20, 600), griewank(20),
                         repeat(20, 0), 0.0, std::string("Griewank (1981)") + shifted_box));
  list.push_back(bounded("levy20", repeat(20, -10), repeat(20, 10), levy(20), repeat(20, 1), 0.0,
                         "Levy, as in Surjanovic and Bingham"));
  for (int n : {10, 20}) {
    list.push_back(bounded("zakharov" + std::to_string(n), repeat(n, -5), repeat(n, 10),
                           zakharov(n), repeat(n, 0), 0.0, jamil));
  }
  for (int n : {10, 20}) list.push_back(trid_problem(n, jamil + "; the box [-n^2, n^2]^n"));
  for (int n : {20, 30}) {
    list.push_back(bounded("sum_squares" + std::to_string(n), repeat(n, -5), repeat(n, 10),
                           sum_of_squares(n), repeat(n, 0), 0.0,
                           "Sum of squares, weighted by index; box shifted off the minimiser"));
  }
  // The minimiser differs from coordinate to coordinate here, so it comes from a closed form and
  // not from repeat.
  list.push_back(bounded("dixon_price10", repeat(10, -10), repeat(10, 10), dixon_price(10),
                         dixon_price_minimiser(10), 0.0, "Dixon and Price (1989)"));
  list.push_back(bounded("rosenbrock10", repeat(10, -5), repeat(10, 10), rosenbrock(10),
                         repeat(10, 1), 0.0, "Rosenbrock (1960)"));
  list.push_back(bounded("styblinski_tang10", repeat(10, -5), repeat(10, 5), styblinski_tang(10),
                         repeat(10, -2.903534027771178), -391.6616570377142,
                         "Styblinski and Tang (1990)"));
  list.push_back(bounded("powell12", repeat(12, -4), repeat(12, 5), powell(12), repeat(12, 0),
                         0.0, "Powell singular function (1962), three blocks"));
}

// Boxes that do not centre the minimiser: a method that samples the centre of
// the box first would otherwise solve half the catalogue by its first point.
std::vector<CatalogueProblem> bounded_problems() {
  const char* shifted_box = "; box shifted off the minimiser";
  const std::string jamil = "Jamil and Yang (2013)";
  std::vector<CatalogueProblem> list;
  for (int n : {2, 10}) {
    list.push_back(bounded("ackley" + std::to_string(n), repeat(n, -15), repeat(n, 30), ackley(n),
                           repeat(n, 0), 0.0, "Ackley (1987); the asymmetric box [-15, 30]^n"));
  }
  for (int n : {2, 5, 10}) {
    list.push_back(bounded("rastrigin" + std::to_string(n), repeat(n, -4), repeat(n, 6),
                           rastrigin(n), repeat(n, 0), 0.0,
                           std::string("Rastrigin (1974)") + shifted_box));
  }
  for (int n : {2, 10}) {
    list.push_back(bounded("griewank" + std::to_string(n), repeat(n, -300), repeat(n, 600),
                           griewank(n), repeat(n, 0), 0.0,
                           std::string("Griewank (1981)") + shifted_box));
  }
  for (int n : {2, 10}) {
    list.push_back(bounded("levy" + std::to_string(n), repeat(n, -10), repeat(n, 10), levy(n),
                           repeat(n, 1), 0.0, "Levy, as in Surjanovic and Bingham"));
  }
  for (int n : {2, 5}) {
    list.push_back(bounded("schwefel" + std::to_string(n), repeat(n, -500), repeat(n, 500),
                           schwefel(n), repeat(n, 420.9687463569), 0.0, "Schwefel (1981)"));
  }
  // The minimisers of Shekel and Hartmann are the published ones refined by a
  // local search on this very function (published minima -10.1532, -10.4029,
  // -10.5364, -3.86278, -3.32237): the published digits are too few for the
  // read-back check.
  const std::vector<std::pair<int, std::pair<Point, double>>> shekel_optima = {
      {5,
       {{4.000037152695724, 4.000133277474796, 4.000037152378858, 4.000133274651205},
        -10.153199679058}},
      {7,
       {{4.000572817747866, 3.999606213112269, 4.000572818866992, 3.9996062110606916},
        -10.402915336778}},
      {10,
       {{4.000746869442687, 3.9995094820458155, 4.000746863669122, 3.99950948284049},
        -10.536443153484}}};
  // Each entry pairs the number of terms with its own minimiser, because adding terms shifts the
  // optimum slightly: the first coordinate moves from 4.00004 with 5 terms to 4.00075 with 10.
  for (const auto& [m, optimum] : shekel_optima) {
    list.push_back(bounded("shekel" + std::to_string(m), repeat(4, 0), repeat(4, 10), shekel(m),
                           optimum.first, optimum.second, "Shekel, Dixon and Szego (1978)"));
  }
  list.push_back(bounded("hartmann3", repeat(3, 0), repeat(3, 1),
                         hartmann(kHartmann3A, kHartmann3P),
                         {0.11458886966009477, 0.5556488958833097, 0.8525469850791096},
                         -3.862779787333, "Hartmann, Dixon and Szego (1978)"));
  list.push_back(bounded("hartmann6", repeat(6, 0), repeat(6, 1),
                         hartmann(kHartmann6A, kHartmann6P),
                         {0.20168951198803065, 0.1500106909541139, 0.4768739723232889,
                          0.275332431141901, 0.31165161773104394, 0.6573005355006937},
                         -3.322368011416, "Hartmann, Dixon and Szego (1978)"));
  // One of several global minimisers of this function; a solver may end at another point with the
  // same value, so compare values before points.
  list.push_back(bounded("branin", {-5, 0}, {10, 15}, branin(), {kPi, 2.275}, 0.397887357729739,
                         "Branin, Dixon and Szego (1978)"));
  list.push_back(bounded("goldstein_price", {-2, -2}, {2, 2}, goldstein_price(), {0, -1}, 3.0,
                         "Goldstein and Price (1971)"));
  list.push_back(bounded("six_hump_camel", {-3, -2}, {3, 2}, six_hump_camel(),
                         {0.0898420131003, -0.7126564030207}, -1.031628453489877,
                         "Dixon and Szego (1978)"));
  list.push_back(
      bounded("rosenbrock2", {-2, -2}, {2, 2}, rosenbrock(2), {1, 1}, 0.0, "Rosenbrock (1960)"));
  list.push_back(bounded("rosenbrock5", repeat(5, -5), repeat(5, 10), rosenbrock(5), repeat(5, 1),
                         0.0, "Rosenbrock (1960)"));
  // The upper bound pi is what the formula is usually restricted to, and the second coordinate is
  // pi / 2 to eight decimals.
  list.push_back(bounded("michalewicz2", {0, 0}, {kPi, kPi}, michalewicz(2),
                         {2.20290552, 1.57079633}, -1.8013034, "Michalewicz (1996), m = 10"));
  list.push_back(bounded("shubert", {-10, -10}, {10, 10}, shubert(),
                         {-7.083506408875687, 4.858056876187144}, -186.7309088,
                         "Shubert; one of its 18 global minima"));
  list.push_back(bounded("styblinski_tang5", repeat(5, -5), repeat(5, 5), styblinski_tang(5),
                         repeat(5, -2.903534027771178), -195.8308285188571,
                         "Styblinski and Tang (1990)"));
  list.push_back(bounded("trid6", repeat(6, -36), repeat(6, 36), trid(6), {6, 10, 12, 12, 10, 6},
                         -50.0, jamil));
  list.push_back(bounded("colville", repeat(4, -10), repeat(4, 10), colville(), repeat(4, 1), 0.0,
                         "Colville (1968)"));
  list.push_back(
      bounded("easom", {-100, -100}, {100, 100}, easom(), {kPi, kPi}, -1.0, "Easom (1990)"));
  list.push_back(bounded("beale", {-4.5, -4.5}, {4.5, 4.5}, beale(), {3, 0.5}, 0.0, jamil));
  list.push_back(
      bounded("zakharov5", repeat(5, -5), repeat(5, 10), zakharov(5), repeat(5, 0), 0.0, jamil));
  list.push_back(bounded("powell4", repeat(4, -4), repeat(4, 5), powell(4), repeat(4, 0), 0.0,
                         "Powell singular function (1962)"));
  // The larger sizes go after the small ones in the same list, which is why the helper takes it by
  // reference.
  add_larger_problems(list);
  return list;
}

// --- linearly constrained problems -----------------------------------------

// Where the original problem leaves a variable without an upper bound, the
// rows bound it; that bound is written into the box, which leaves the
// feasible set as it was (every method here needs a finite box).
const char* kImpliedBox = "; upper bounds implied by the rows written as bounds";

// At (2, 0) the row gives 20 >= 10 and is slack; the lower bound of x0 is what holds the minimum,
// with 0.01 * 4 - 100 = -99.96.
CatalogueProblem hs021() {
  return linear(
      "hs021", {2, -50}, {50, 50}, plus(nl::add(times(0.01, square(x(0))), square(x(1))), -100),
      {at_least({{0, 10}, {1, -1}}, 10)}, {2, 0}, -99.96, "Hock and Schittkowski (1981), 21");
}

CatalogueProblem hs024() {
  // At (3, sqrt(3)) the first factor is -9 / (27 sqrt(3)) and the cube 3 sqrt(3), so the value is
  // -1. Both rows are tight there: 3 / sqrt(3) - sqrt(3) = 0 and 3 + 3 = 6, so the minimum is a
  // corner of the feasible set.
  const Expr f =
      nl::mul(times(1 / (27 * kSqrt3), plus(square(shifted(0, -3)), -9)), power(x(1), 3));
  // The box the rows imply, [0, 6] x [0, 2 sqrt(3)], is centred on the
  // minimiser; a larger one leaves the feasible set the same.
  return linear("hs024", {0, 0}, {7, 4}, f,
                {at_least({{0, 1 / kSqrt3}, {1, -1}}, 0), between({{0, 1}, {1, kSqrt3}}, 0, 6)},
                {3, kSqrt3}, -1.0,
                "Hock and Schittkowski (1981), 24; the box [0, 7] x [0, 4], which holds the rows");
}

CatalogueProblem hs035() {
  // The upper bounds 3, 3 and 1.5 are what the row allows one variable when the others are 0. The
  // row is active at the minimiser: 4/3 + 7/9 + 8/9 = 3.
  const Expr f = total({c(9), times(-8, x(0)), times(-6, x(1)), times(-4, x(2)),
                        times(2, square(x(0))), times(2, square(x(1))), square(x(2)),
                        times(2, nl::mul(x(0), x(1))), times(2, nl::mul(x(0), x(2)))});
  return linear("hs035", {0, 0, 0}, {3, 3, 1.5}, f, {at_most({{0, 1}, {1, 1}, {2, 2}}, 3)},
                {4.0 / 3, 7.0 / 9, 4.0 / 9}, 1.0 / 9,
                std::string("Hock and Schittkowski (1981), 35") + kImpliedBox);
}

// Shared by hs036 and hs037, which differ in their box and in the lower side of the row.
Expr minus_product3() { return nl::neg(product({x(0), x(1), x(2)})); }

// The minimiser fills the row, 20 + 22 + 30 = 72, and also sits on the upper bounds of the first
// two variables; the value is -20 * 11 * 15 = -3300.
CatalogueProblem hs036() {
  return linear("hs036", {0, 0, 0}, {20, 11, 42}, minus_product3(),
                {at_most({{0, 1}, {1, 2}, {2, 2}}, 72)}, {20, 11, 15}, -3300.0,
                "Hock and Schittkowski (1981), 36");
}

// Here no bound is active: the row alone fixes the point, with 24 + 24 + 24 = 72 sharing the
// budget equally among the three weighted variables, and the value is -24 * 12 * 12 = -3456.
CatalogueProblem hs037() {
  return linear("hs037", {0, 0, 0}, {42, 42, 42}, minus_product3(),
                {between({{0, 1}, {1, 2}, {2, 2}}, 0, 72)}, {24, 12, 12}, -3456.0,
                "Hock and Schittkowski (1981), 37");
}

CatalogueProblem hs044() {
  // Each upper bound in the box comes from one row with its other variable at 0, for example 4 x0
  // + x1 <= 12 gives x0 <= 3. At (0, 3, 0, 4) only -x1 and -x1 x3 are nonzero, which makes -3 - 12
  // = -15.
  const Expr f = total({x(0), nl::neg(x(1)), nl::neg(x(2)), nl::neg(nl::mul(x(0), x(2))),
                        nl::mul(x(0), x(3)), nl::mul(x(1), x(2)), nl::neg(nl::mul(x(1), x(3)))});
  return linear(
      "hs044", {0, 0, 0, 0}, {3, 3, 4, 4}, f,
      {at_most({{0, 1}, {1, 2}}, 8), at_most({{0, 4}, {1, 1}}, 12), at_most({{0, 3}, {1, 4}}, 12),
       at_most({{2, 2}, {3, 1}}, 8), at_most({{2, 1}, {3, 2}}, 8), at_most({{2, 1}, {3, 1}}, 5)},
      {0, 3, 0, 4}, -15.0, std::string("Hock and Schittkowski (1981), 44") + kImpliedBox);
}

CatalogueProblem hs076() {
  // The box comes from the first row alone, whose coefficients are all positive: 5 / 1 and 5 / 2.
  // The second row has -1 on x3 and so cannot bound the variables by itself.
  const Expr f = total({square(x(0)), times(0.5, square(x(1))), square(x(2)),
                        times(0.5, square(x(3))), nl::neg(nl::mul(x(0), x(2))), nl::mul(x(2), x(3)),
                        nl::neg(x(0)), times(-3, x(1)), x(2), nl::neg(x(3))});
  return linear("hs076", {0, 0, 0, 0}, {5, 2.5, 5, 5}, f,
                {at_most({{0, 1}, {1, 2}, {2, 1}, {3, 1}}, 5),
                 at_most({{0, 3}, {1, 1}, {2, 2}, {3, -1}}, 4), at_least({{1, 1}, {2, 4}}, 1.5)},
                {3.0 / 11, 23.0 / 11, 0, 6.0 / 11}, -103.0 / 22,
                std::string("Hock and Schittkowski (1981), 76") + kImpliedBox);
}

CatalogueProblem hs086() {
  const double e[5] = {-15, -27, -36, -18, -12};
  // The matrix must stay symmetric: the loop below reads the diagonal and one triangle only, so an
  // entry changed on one side alone would be ignored or counted twice.
  const double q[5][5] = {{30, -20, -10, 32, -10},
                          {-20, 39, -6, -31, 32},
                          {-10, -6, 10, -6, -10},
                          {32, -31, -6, 39, -20},
                          {-10, 32, -10, -20, 30}};
  const double d[5] = {4, 8, 10, 6, 2};
  const double a[10][5] = {{-16, 2, 0, 1, 0},    {0, -2, 0, 0.4, 2},   {-3.5, 0, 2, 0, 0},
                           {0, -2, 0, -4, -1},   {0, -9, -2, 1, -2.8}, {2, 0, -4, 0, 0},
                           {-1, -1, -1, -1, -1}, {-1, -2, -3, -2, -1}, {1, 2, 3, 4, 5},
                           {1, 1, 1, 1, 1}};
  const double b[10] = {-40, -2, -0.25, -4, -4, -1, -40, -60, 5, 1};
  std::vector<Expr> terms;
  for (int j = 0; j < 5; ++j) {
    terms.push_back(times(e[j], x(j)));
    terms.push_back(times(d[j], power(x(j), 3)));
    terms.push_back(times(q[j][j], square(x(j))));
    // Each pair is visited once and its coefficient doubled to stand for both q[i][j] and q[j][i]:
    // the pair (1, 0) gives 2 * -20 = -40.
    for (int i = j + 1; i < 5; ++i) terms.push_back(times(2 * q[i][j], nl::mul(x(i), x(j))));
  }
  std::vector<nl::Constraint> rows;
  for (int i = 0; i < 10; ++i) {
    Terms t;
    for (int j = 0; j < 5; ++j) {
      // Zero coefficients are left out, so a row names only the variables it involves.
      if (a[i][j] != 0) t.emplace_back(j, a[i][j]);
    }
    rows.push_back(at_least(t, b[i]));
  }
  // The bound 40 follows from the row of five -1s with the side -40: the variables are nonnegative
  // and their sum is at most 40, so no single one can exceed it.
  return linear("hs086", repeat(5, 0), repeat(5, 40), total(terms), rows,
                {0.3, 0.33346761, 0.4, 0.42831010, 0.22396487}, -32.34867897,
                std::string("Hock and Schittkowski (1981), 86") + kImpliedBox);
}

// Five periods of three generators: ramping limits between periods and a
// demand per period.
CatalogueProblem hs118() {
  // Variable 3 k + g is the output of generator g in period k, which gives 15 variables. The
  // objective, the rows and the bounds below depend on this layout.
  std::vector<Expr> terms;
  const double linear_cost[3] = {2.3, 1.7, 2.2}, square_cost[3] = {1e-4, 1e-4, 1.5e-4};
  for (int k = 0; k < 5; ++k) {
    for (int g = 0; g < 3; ++g) {
      terms.push_back(times(linear_cost[g], x(3 * k + g)));
      terms.push_back(times(square_cost[g], square(x(3 * k + g))));
    }
  }
  std::vector<nl::Constraint> rows;
  const double ramp_up[3] = {6, 7, 6};
  // The loop starts at 1 because a ramp compares a period with the one before it: 4 x 3 = 12 rows,
  // each holding the change between -7 and ramp_up. With the demand rows there are 17.
  for (int k = 1; k < 5; ++k) {
    for (int g = 0; g < 3; ++g) {
      rows.push_back(between({{3 * (k - 1) + g, -1}, {3 * k + g, 1}}, -7, ramp_up[g]));
    }
  }
  const double demand[5] = {60, 50, 70, 85, 100};
  // The demand is a lower side and may be exceeded: the recorded second period yields 1 + 56 + 0 =
  // 57 against 50, because the ramp limits must still allow 70 in the third.
  for (int k = 0; k < 5; ++k) {
    rows.push_back(at_least({{3 * k, 1}, {3 * k + 1, 1}, {3 * k + 2, 1}}, demand[k]));
  }
  // Only the first period has lower bounds above 0 and its own upper ones. ub starts with those
  // three values and gains three per later period, ending at the 15 that lb already has.
  Point lb = repeat(15, 0), ub;
  lb[0] = 8;
  lb[1] = 43;
  lb[2] = 3;
  ub = {21, 57, 16};
  for (int k = 1; k < 5; ++k) ub.insert(ub.end(), {90, 120, 60});
  return linear("hs118", lb, ub, total(terms), rows,
                {8, 49, 3, 1, 56, 0, 1, 63, 6, 3, 70, 12, 5, 77, 18}, 664.82045,
                "Hock and Schittkowski (1981), 118");
}

CatalogueProblem hs224() {
  // At (4, 4) the value is 32 + 16 - 192 - 160 = -304. The second row is active, 4 + 4 = 8, while
  // the first has slack, 4 + 12 = 16 against 18.
  const Expr f = total({times(2, square(x(0))), square(x(1)), times(-48, x(0)), times(-40, x(1))});
  return linear("hs224", {0, 0}, {6, 6}, f,
                {between({{0, 1}, {1, 3}}, 0, 18), between({{0, 1}, {1, 1}}, 0, 8)}, {4, 4}, -304.0,
                "Hock and Schittkowski (1981), 224");
}

CatalogueProblem hs231() {
  // Both rows are slack at (1, 1), where they give 4/3 and 2/3 against -0.1, so the minimum is the
  // unconstrained one; the rows only cut away part of the box.
  return linear("hs231", {-2, -2}, {2, 2}, rosenbrock(2),
                {at_least({{0, 1.0 / 3}, {1, 1}}, -0.1), at_least({{0, -1.0 / 3}, {1, 1}}, -0.1)},
                {1, 1}, 0.0, "Hock and Schittkowski (1981), 231; the box [-2, 2]^2 added");
}

// Concave quadratics over polytopes: every vertex is a local minimum.
CatalogueProblem fp2_1() {
  // The point (1, 1, 0, 1, 0) gives (42 - 50) + (44 - 50) + (47 - 50) = -17 and uses 20 + 12 + 7 =
  // 39 of the 40 allowed.
  const double k[5] = {42, 44, 45, 47, 47.5};
  const Expr f =
      sum_over(5, [&k](int j) { return nl::sub(times(k[j], x(j)), times(50, square(x(j)))); });
  return linear("fp2_1", repeat(5, 0), repeat(5, 1), f,
                {at_most({{0, 20}, {1, 12}, {2, 11}, {3, 7}, {4, 4}}, 40)}, {1, 1, 0, 1, 0}, -17.0,
                "Floudas and Pardalos (1990), 2.1");
}

// The bound 20 on x5 comes from the second row with x0 and x2 at 0. The recorded point uses it
// fully, -10 * 20 = -200, and the variables 1, 3 and 4 at 1 add -8, -3 and -2, which makes -213.
CatalogueProblem fp2_2() {
  const double k[5] = {-10.5, -7.5, -3.5, -2.5, -1.5};
  std::vector<Expr> terms{times(-10, x(5))};
  for (int j = 0; j < 5; ++j) {
    terms.push_back(times(k[j], x(j)));
    terms.push_back(times(-0.5, square(x(j))));
  }
  return linear("fp2_2", repeat(6, 0), {1, 1, 1, 1, 1, 20}, total(terms),
                {at_most({{0, 6}, {1, 3}, {2, 3}, {3, 2}, {4, 1}}, 6.5),
                 at_most({{0, 10}, {2, 10}, {5, 1}}, 20)},
                {0, 1, 0, 1, 1, 20}, -213.0,
                std::string("Floudas and Pardalos (1990), 2.2") + kImpliedBox);
}

// Nine linear rows in 13 variables, six of them active at the minimum.
CatalogueProblem g01() {
  std::vector<Expr> terms;
  // The first four variables enter as 5 x - 5 x^2, which is 0 at both ends of [0, 1]. At the
  // minimiser they contribute nothing, and the other nine sum to 5 + 9 + 1 = 15.
  for (int j = 0; j < 4; ++j) {
    terms.push_back(times(5, x(j)));
    terms.push_back(times(-5, square(x(j))));
  }
  for (int j = 4; j < 13; ++j) terms.push_back(nl::neg(x(j)));
  Point ub = repeat(13, 1);
  // These three have wide bounds because rows limit them instead: x9 <= 2 x3 + x4 is at most 3,
  // and the same holds for x10 and x11. The recorded 3s are that limit.
  ub[9] = ub[10] = ub[11] = 100;
  return linear("g01", repeat(13, 0), ub, total(terms),
                {at_most({{0, 2}, {1, 2}, {9, 1}, {10, 1}}, 10),
                 at_most({{0, 2}, {2, 2}, {9, 1}, {11, 1}}, 10),
                 at_most({{1, 2}, {2, 2}, {10, 1}, {11, 1}}, 10), at_most({{0, -8}, {9, 1}}, 0),
                 at_most({{1, -8}, {10, 1}}, 0), at_most({{2, -8}, {11, 1}}, 0),
                 at_most({{3, -2}, {4, -1}, {9, 1}}, 0), at_most({{5, -2}, {6, -1}, {10, 1}}, 0),
                 at_most({{7, -2}, {8, -1}, {11, 1}}, 0)},
                {1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 1}, -15.0,
                "Floudas and Pardalos (1990), 2.3 (g01 of CEC 2006)");
}

}  // namespace

// The plain function is the case where coordinate j is simply variable j.
Expr ackley(int n) { return ackley_of(n, x); }

// The coordinate function lets a caller put another expression in place of each variable. It is
// called twice for each index, so it should return the same expression both times. Where all
// coordinates are 0 the parts are -20, -e and 20 + e, which cancel to 0 up to rounding.
Expr ackley_of(int n, const std::function<Expr(int)>& coordinate) {
  const Expr squares = sum_over(n, [&](int j) { return square(coordinate(j)); });
  const Expr cosines = sum_over(n, [&](int j) { return cos(times(2 * kPi, coordinate(j))); });
  return total({times(-20, nl::exp(times(-0.2, nl::sqrt(times(1.0 / n, squares))))),
                nl::neg(nl::exp(times(1.0 / n, cosines))), c(20 + std::exp(1.0))});
}

// The cross terms run over neighbours, so there are n - 1 of them. For n = 2 the minimiser (2, 2)
// gives 1 + 1 - 4 = -2, in agreement with the formula in trid_problem.
Expr trid(int n) {
  return nl::sub(sum_over(n, [](int j) { return square(shifted(j, -1)); }),
                 sum_over(n - 1, [](int j) { return nl::mul(x(j + 1), x(j)); }));
}

Expr zakharov(int n) {
  // The weighted sum is built once and used in both powers; its weights are 0.5, 1, 1.5 and so on,
  // as j starts at 0.
  const Expr weighted = sum_over(n, [](int j) { return times(0.5 * (j + 1), x(j)); });
  return total(
      {sum_over(n, [](int j) { return square(x(j)); }), square(weighted), power(weighted, 4)});
}

Expr sum_of_squares(int n) {
  return sum_over(n, [](int j) { return times(j + 1, square(x(j))); });
}

// Each later term ties a variable to the one before it through 2 x_j^2 = x_(j-1), and the first
// term pins x_0 to 1. dixon_price_minimiser solves this chain.
Expr dixon_price(int n) {
  std::vector<Expr> terms{square(shifted(0, -1))};
  for (int j = 1; j < n; ++j) {
    terms.push_back(times(j + 1, square(nl::sub(times(2, square(x(j))), x(j - 1)))));
  }
  return total(terms);
}

// x_i = 2^-((2^i - 2) / 2^i), i from 1.
Point dixon_price_minimiser(int n) {
  Point p;
  // The first exponents are 0, -1/2 and -3/4, giving 1, 0.7071 and 0.5946. They satisfy the chain:
  // 2 * 0.5946^2 = 0.7071 and 2 * 0.7071^2 = 1.
  for (int i = 1; i <= n; ++i) p.push_back(std::pow(2.0, -(std::pow(2.0, i) - 2) / std::pow(2.0, i)));
  return p;
}

Expr rastrigin(int n) { return rastrigin_of(n, x); }

// The constant 10 n offsets the n cosines, so the value is 0 where all coordinates are 0. Unlike
// ackley_of this calls coordinate once per index and uses the expression twice.
Expr rastrigin_of(int n, const std::function<Expr(int)>& coordinate) {
  std::vector<Expr> terms{c(10.0 * n)};
  for (int j = 0; j < n; ++j) {
    const Expr z = coordinate(j);
    terms.push_back(nl::sub(square(z), times(10, cos(times(2 * kPi, z)))));
  }
  return total(terms);
}

Expr rosenbrock(int n) {
  // Each term couples a variable with its successor, so there are n - 1 terms and n has to be at
  // least 2 for the objective to involve the variables.
  return sum_over(n - 1, [](int j) {
    return nl::add(times(100, square(nl::sub(x(j + 1), square(x(j))))),
                   square(nl::sub(c(1), x(j))));
  });
}

const char* class_name(ProblemClass k) {
  // The switch has no default, so a compiler that warns about unhandled enumerators can point here
  // when a class is added.
  switch (k) {
    case ProblemClass::bounded: return "bounded";
    case ProblemClass::linear: return "linear";
    case ProblemClass::equality: return "equality";
    case ProblemClass::integer: return "integer";
  }
  return "?";
}

// The published problems with linear equalities of the tests' table. Every
// variable gets a box, as every solver of the benchmark needs one: a side the
// problem leaves open is put at 10 from the origin, or twice as far as the
// minimiser's coordinate when that lies beyond.
std::vector<CatalogueProblem> equality_problems() {
  std::vector<CatalogueProblem> list;
  for (const testing_reduction::HsProblem& hs : testing_reduction::hs_problems()) {
    // A copy, because the bounds are changed below and the tests' table must stay as it is.
    nl::Problem p = hs.problem;
    for (int j = 0; j < p.n; ++j) {
      // A minimiser coordinate of 3 gives max(10, 6) = 10, one of -7 gives max(10, 14) = 14. The
      // reach is at least twice the coordinate's size, so closing an open side never cuts the
      // minimiser off.
      const double reach = std::max(10.0, 2.0 * std::fabs(hs.x_star[static_cast<std::size_t>(j)]));
      // The negated comparison treats -1e20 itself and minus infinity as open, and also a NaN.
      if (!(p.lb[j] > -1e20)) p.lb[j] = -reach;
      if (!(p.ub[j] < 1e20)) p.ub[j] = reach;
    }
    // The entry carries no starting point of its own.
    p.x0.clear();
    list.push_back({ProblemClass::equality, std::move(p), hs.x_star, hs.f_star,
                    "Hock and Schittkowski (1981); open bounds closed as said above. " + hs.note});
  }
  return list;
}

std::vector<CatalogueProblem> catalogue() {
  std::vector<CatalogueProblem> list = bounded_problems();
  // An initializer list holds const elements, so the loop takes a copy of each and moves that copy
  // into the list. Integer problems are not added here; integer_catalogue returns them.
  for (CatalogueProblem p : {hs021(), hs024(), hs035(), hs036(), hs037(), hs044(), hs076(), hs086(),
                             hs118(), hs224(), hs231(), fp2_1(), fp2_2(), g01()}) {
    list.push_back(std::move(p));
  }
  for (CatalogueProblem p : equality_problems()) list.push_back(std::move(p));
  return list;
}

// --- mixed-integer problems ----------------------------------------------------
//
// The standard functions on the integer grid are shifted by centres off the
// grid, so that the integer optimum is neither the box's centre nor the
// continuous optimum rounded by accident; their optima come from enumerating
// the grid.

CatalogueProblem integer_problem(nl::Problem p, int integers, Point x_star, double f_star,
                                 std::string source) {
  // Only the number of integer variables is stored. The mixed problems below put their continuous
  // variables first and the integer ones last, as facility does with its supplies and binaries,
  // and a new problem has to keep that order.
  p.integers = integers;
  return {ProblemClass::integer, std::move(p), std::move(x_star), f_star, std::move(source)};
}

// x_j - centre_j
Expr off(int j, const Point& centre) { return plus(x(j), -centre[static_cast<std::size_t>(j)]); }

CatalogueProblem gear_train() {
  // The lower bound 12 keeps the divisor away from 0. The recorded teeth give 16 * 19 / (43 * 49)
  // = 304 / 2107 = 0.144281, very near 1 / 6.931. Swapping the two factors above or the two below
  // the line changes nothing, so this optimum has equals.
  const Expr ratio = nl::div(nl::mul(x(0), x(1)), nl::mul(x(2), x(3)));
  return integer_problem(boxed_problem("gear_train", repeat(4, 12), repeat(4, 60),
                              square(nl::sub(c(1 / 6.931), ratio))),
                         4, {16, 19, 43, 49}, 2.7008571488865134e-12,
                         "Sandgren (1990), the gear train: four numbers of teeth in [12, 60]");
}

CatalogueProblem rastrigin_grid() {
  // At whole x_j the cosine depends only on the centre's fraction, so over the grid only the
  // squares vary. The offsets at (1, -2, 3, -1) are -0.3, 0.4, -0.2 and -0.3: their squares sum to
  // 0.38 and the cosine part adds 11.18 to 40, which makes 51.56.
  const Point centre = {1.3, -2.4, 3.2, -0.7};
  const Expr f = total({c(40), sum_over(4, [&](int j) {
                          return nl::sub(square(off(j, centre)),
                                         times(10, cos(times(2 * kPi, off(j, centre)))));
                        })});
  return integer_problem(boxed_problem("rastrigin_int4", repeat(4, -5), repeat(4, 5), f), 4,
                         {1, -2, 3, -1}, 51.560339887498955,
                         "Rastrigin on the integer grid of [-5, 5]^4, centred at (1.3, -2.4, 3.2, "
                         "-0.7)");
}

CatalogueProblem ackley_grid() {
  // The offsets at (2, -4, 1) are -0.4, -0.4 and -0.3, with squares summing to 0.41. The
  // continuous minimum 0 is out of reach on the grid, so the best value is 3.6176.
  const Point centre = {2.4, -3.6, 1.3};
  const Expr squares = sum_over(3, [&](int j) { return square(off(j, centre)); });
  const Expr cosines = sum_over(3, [&](int j) { return cos(times(2 * kPi, off(j, centre))); });
  const Expr f = total({times(-20, nl::exp(times(-0.2, nl::sqrt(times(1.0 / 3, squares))))),
                        nl::neg(nl::exp(times(1.0 / 3, cosines))), c(20 + std::exp(1.0))});
  return integer_problem(boxed_problem("ackley_int3", repeat(3, -8), repeat(3, 8), f), 3, {2, -4, 1},
                         3.617621548218118,
                         "Ackley on the integer grid of [-8, 8]^3, centred at (2.4, -3.6, 1.3)");
}

CatalogueProblem rosenbrock_grid() {
  // At (1, -1, 3) all three offsets are 0.5, so each of the two terms is 100 * (0.5 - 0.25)^2 +
  // 0.25 = 6.5 and the sum is 13.
  const Point centre = {0.5, -1.5, 2.5};
  const Expr f = sum_over(2, [&](int j) {
    return nl::add(times(100, square(nl::sub(off(j + 1, centre), square(off(j, centre))))),
                   square(nl::sub(c(1), off(j, centre))));
  });
  return integer_problem(boxed_problem("rosenbrock_int3", repeat(3, -5), repeat(3, 5), f), 3, {1, -1, 3},
                         13.0,
                         "Rosenbrock on the integer grid of [-5, 5]^3, shifted by "
                         "(0.5, -1.5, 2.5)");
}

// Two continuous variables and two integer ones under one budget row that
// the rounded unconstrained optimum breaks.
CatalogueProblem mixed_budget() {
  // With the integers at 3 and 4 the continuous pair may use 2.5 of the budget but wants 1.3 + 2.1
  // = 3.4. The excess 0.9 is split evenly, giving 0.85 and 1.65, and the value is 2 * 0.2025 +
  // 0.36 + 0.49 = 1.255.
  return integer_problem(
      boxed_problem("mixed_budget", repeat(4, 0), repeat(4, 10), nl::squared_distance({1.3, 2.1, 3.6, 4.7}),
           {at_most({{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 9.5)}),
      2, {0.85, 1.65, 3, 4}, 1.255,
      "a bowl over two continuous and two integer variables with the budget x1+x2+x3+x4 <= 9.5");
}

// Choose 3 of 8 binaries, with a quadratic cost over pairs.
CatalogueProblem choose_three() {
  const Point w = {3, -2, 4, -1, 2, -3, 1, 0.5};
  std::vector<Expr> terms;
  for (int i = 0; i < 8; ++i) terms.push_back(times(w[static_cast<std::size_t>(i)], x(i)));
  for (int i = 0; i < 8; ++i) {
    for (int j = i + 1; j < 8; ++j) {
      // Each unordered pair appears once. The chosen variables 1, 5 and 6 have linear costs -2 - 3
      // + 1 = -4, and their pair costs 2 sin(11), 2 sin(13) and 2 sin(17) add about -3.0824.
      terms.push_back(times(2 * std::sin(i + 2.0 * j), nl::mul(x(i), x(j))));
    }
  }
  Terms all;
  for (int j = 0; j < 8; ++j) all.push_back({j, 1});
  return integer_problem(boxed_problem("choose3of8", repeat(8, 0), repeat(8, 1), total(terms),
                              {between(all, 3, 3)}),
                         8, {0, 1, 0, 0, 0, 1, 1, 0}, -7.082441323207239,
                         "binaries with the cardinality equality sum x = 3 and costs "
                         "w_i x_i + 2 sin(i + 2j) x_i x_j");
}

// The relaxed optimum rounds to points outside the weight row.
CatalogueProblem knapsack_trap() {
  // The recorded point fills the weight row exactly, 3 + 8 + 2 + 10 = 23, and its value is 0.3 *
  // 10 - 54 = -51.
  const Point value = {7, 9, 5, 12, 3};
  const Expr f = sum_over(5, [&](int j) {
    return nl::sub(times(0.3, square(x(j))), times(value[static_cast<std::size_t>(j)], x(j)));
  });
  return integer_problem(boxed_problem("knapsack_trap", repeat(5, 0), repeat(5, 5), f,
                              {at_most({{0, 3}, {1, 4}, {2, 2}, {3, 5}, {4, 1.5}}, 23)}),
                         5, {1, 2, 1, 2, 0}, -51.0,
                         "a concave-value knapsack, sum 0.3 x_j^2 - v_j x_j under a weight row, "
                         "integers in [0, 5]");
}

// Four sites: supplies x_j (continuous, at most 10, and only where the site
// is open, x_j <= 10 y_j) meet a demand of 12 at a quadratic cost, each open
// site y_j (binary) at a fixed cost.
CatalogueProblem facility() {
  // Variables 0 to 3 are the supplies and 4 to 7 the binaries of the same sites, so site j pairs
  // x(j) with x(4 + j). One site supplies at most 10, so the demand of 12 needs at least two open.
  const Point fixed = {5, 3, 4, 6}, rate = {0.10, 0.25, 0.15, 0.08};
  std::vector<Expr> terms;
  for (int j = 0; j < 4; ++j) {
    terms.push_back(times(rate[static_cast<std::size_t>(j)], square(x(j))));
    terms.push_back(times(fixed[static_cast<std::size_t>(j)], x(4 + j)));
  }
  std::vector<nl::Constraint> rows{at_least({{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 12)};
  // The link x_j <= 10 y_j is written with both variables on the left: a closed site has y_j = 0,
  // which forces its supply to 0.
  for (int j = 0; j < 4; ++j) rows.push_back(at_most({{j, 1}, {4 + j, -10}}, 0));
  // Sites 0 and 3 cost 5 + 6 = 11 to open. The split 16/3 and 20/3 equalises 0.10 x and 0.08 x,
  // the marginal costs up to a factor 2, and adds 6.4 for a total of 17.4.
  return integer_problem(boxed_problem("facility4", repeat(8, 0), {10, 10, 10, 10, 1, 1, 1, 1}, total(terms),
                              std::move(rows)),
                         4, {16.0 / 3, 0, 0, 20.0 / 3, 1, 0, 0, 1}, 17.4,
                         "a facility choice: binaries that open sites, continuous supplies held "
                         "to the open ones by x_j <= 10 y_j, demand sum x >= 12");
}

CatalogueProblem rastrigin_budget() {
  // The rounded centre (1, -2, 3, -1, 3, 0) sums to 4, so two units must go. Lowering the second
  // or the fifth variable by one costs 0.36 - 0.16 = 0.2 each, less than for the other variables,
  // and that gives the recorded point.
  const Point centre = {1.3, -2.4, 3.2, -0.7, 2.6, 0.4};
  const Expr f = total({c(60), sum_over(6, [&](int j) {
                          return nl::sub(square(off(j, centre)),
                                         times(10, cos(times(2 * kPi, off(j, centre)))));
                        })});
  Terms all;
  for (int j = 0; j < 6; ++j) all.push_back({j, 1});
  return integer_problem(boxed_problem("rastrigin_int6_row", repeat(6, -5), repeat(6, 5), f,
                              {at_most(all, 2)}),
                         6, {1, -3, 3, -1, 2, 0}, 88.4606797749979,
                         "Rastrigin on the integer grid of [-5, 5]^6 centred off the grid, under "
                         "sum x <= 2, which the rounded centre breaks");
}

// One continuous variable and three integers under a two-sided row.
CatalogueProblem two_sided_row() {
  // At (2, 0, 0, 0) the cross term is 0 and the squares are 1.69 + 2.56 + 5.29 + 0.25 = 9.79. The
  // row is active at its lower side, 2 + 0 - 0 = 2.
  const Expr f =
      total({nl::squared_distance({0.7, -1.6, 2.3, 0.5}), times(0.5, nl::mul(x(0), x(3)))});
  return integer_problem(boxed_problem("mixed_range_row", repeat(4, -4), repeat(4, 4), f,
                              {between({{0, 1}, {1, 1}, {2, -1}}, 2, 3.5)}),
                         3, {2, 0, 0, 0}, 9.79,
                         "a bowl with a cross term over one continuous and three integer "
                         "variables, 2 <= x1 + x2 - x3 <= 3.5");
}

// An equality that couples two continuous variables with two integer ones.
CatalogueProblem mixed_equality() {
  // With the integers at 2 and 0 the continuous pair must satisfy 0.3 x1 + 0.7 x2 = -0.9, while
  // its centre gives -0.68. The nearest point on that line costs 0.22^2 / 0.58 = 0.0834, and the
  // integers' offsets add 0.36 + 0.16, for 0.6034 in all.
  return integer_problem(
      boxed_problem("mixed_equality", repeat(4, -5), repeat(4, 5),
           nl::squared_distance({0.3, -1.1, 2.6, -0.4}),
           {between({{0, 0.3}, {1, 0.7}, {2, 1}, {3, -2}}, 1.1, 1.1)}),
      2, {0.18620689655172418, -1.3655172413793104, 2, 0}, 0.6034482758620691,
      "a bowl over two continuous and two integer variables on the equality "
      "0.3 x1 + 0.7 x2 + x3 - 2 x4 = 1.1");
}

// Kept apart from catalogue(), so a caller that wants both kinds has to ask for both lists.
std::vector<CatalogueProblem> integer_catalogue() {
  return {gear_train(),    rastrigin_grid(), ackley_grid(), rosenbrock_grid(),
          mixed_budget(),  choose_three(),   knapsack_trap(), facility(),
          rastrigin_budget(), two_sided_row(), mixed_equality()};
}

}  // namespace ostrel::bench
