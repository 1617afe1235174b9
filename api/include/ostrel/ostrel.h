#pragma once
// Ostrel as a C++ library: a derivative-free global optimizer (a particle
// swarm whose leader is polled by a pattern search) for
//
//   minimise f(x)  subject to  lower <= x <= upper,  row_lower <= A x <= row_upper,
//
// where a row with row_lower == row_upper is an equality. Every point handed
// to f keeps the bounds exactly and the linear rows (equalities to
// rounding), so f may be undefined outside them. The same problem, settings
// and seed give the same answer as the console solver `ostrel` gives for the
// same problem written as an AMPL .nl file.
//
//   #include <ostrel/ostrel.h>
//   double sphere(void*, const double* x, int n) { ... }
//   ostrel::Problem problem(3, -5.0, 5.0);
//   problem.add_row({1, 1, 0}, 1.0, ostrel::kNoSide);  // x0 + x1 >= 1
//   ostrel::Settings settings;
//   settings.set("seed", 1).set("maxf", 5000);
//   const ostrel::Result r = ostrel::minimize(problem, {sphere}, settings);
//
// This header needs nothing but the C++17 standard library; link with the
// installed package (find_package(Ostrel) and Ostrel::ostrel).
#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

// A bound or a side at or beyond this magnitude (infinity included) is absent.
inline constexpr double kNoSide = 1e20;

struct Problem {
  int n = 0;
  std::vector<double> lower, upper;  // n each
  // The linear rows row_lower <= A x <= row_upper, A row by row (m x n).
  std::vector<double> A;
  std::vector<double> row_lower, row_upper;  // m each
  // Empty, or n flags: with the setting integer=1 a variable whose flag is
  // nonzero takes whole values only (its bounds and the rows still exact).
  std::vector<char> integer;

  Problem() = default;
  // n variables, each between lower and upper.
  Problem(int n, double lower, double upper);
  int rows() const { return static_cast<int>(row_lower.size()); }
  // lo <= a x <= hi, with a of n coefficients; kNoSide or -kNoSide for a side absent.
  Problem& add_row(const std::vector<double>& a, double lo, double hi);
  // a x = rhs.
  Problem& add_equality(const std::vector<double>& a, double rhs) { return add_row(a, rhs, rhs); }
};

// The objective, one point at a time or a block at a time, with the caller's
// context handed back unchanged. A point at which the objective cannot be
// evaluated is a failure: `point` throws, `block` returns how many points
// from the first it evaluated (k when all). A failure ends the run with the
// best point found before it, or (setting evalerrors=1) counts as an
// infeasible point. NaN, infinite values and values of 1e20 or more never
// become the best point.
struct Function {
  double (*point)(void* context, const double* x, int n) = nullptr;
  // k points of n values one after another; writes k values.
  int (*block)(void* context, int n, int k, const double* points, double* values) = nullptr;
  void* context = nullptr;

  Function() = default;
  Function(double (*point_fn)(void*, const double*, int), void* context_ = nullptr)
      : point(point_fn), context(context_) {}
  Function(int (*block_fn)(void*, int, int, const double*, double*), void* context_ = nullptr)
      : block(block_fn), context(context_) {}
};

// The settings by the names and ranges of the console solver's keywords
// (`ostrel -=` lists them: maxf, maxit, restarts, seed, size, tol, maxtime,
// ...). Names and values are checked when the run starts.
struct Settings {
  std::vector<std::pair<std::string, double>> values;
  Settings& set(const std::string& name, double value) {
    values.emplace_back(name, value);
    return *this;
  }
};

// Where a run stands, every `iprint` iterations (setting iprint, 10 by default).
struct Progress {
  int iteration = 0;
  int evaluations = 0;
  int n = 0;
  const double* best_x = nullptr;  // n values: the best point of the whole run
  double best_f = 0.0;             // 1e21 until a point has a value
};

// What the caller hears from a run, and how it stops one. Each is optional.
struct Callbacks {
  // The console solver's trace, text by text (lines end in '\n').
  void (*message)(void* context, const char* text) = nullptr;
  void* message_context = nullptr;
  // False stops the run after this iteration, with its best point.
  bool (*progress)(void* context, const Progress& progress) = nullptr;
  void* progress_context = nullptr;
  // Nonzero asks the run to stop at the head of its next iteration; safe to
  // set from a signal handler or another thread.
  const std::atomic<int>* stop = nullptr;
};

enum class Status : int {
  converged = 0,         // the swarm and the poll step came to rest (or one point was left)
  evaluation_limit = 1,  // maxf evaluations spent
  iteration_limit = 2,   // maxit iterations
  time_limit = 3,        // maxtime seconds passed
  stopped = 4,           // the progress callback or the stop flag asked to stop
  evaluation_error = 5,  // the objective failed at a point, and failures end the run
  infeasible = 6,        // no point satisfies the linear rows
  no_value = 7,          // no point with a finite value below 1e20 was found
  no_population = 8,     // the first swarm could not be drawn (rows without interior, or a
                         // variable without bounds and no x0)
  invalid_input = 9,     // the problem or the settings were refused; nothing was evaluated
  no_integer_point = 10, // integer=1: no point on the integer grid satisfying the bounds and
                         // rows was found
};

struct Result {
  std::vector<double> x;  // n values; empty when the run has no point
  double f = 0.0;         // f(x); 1e21 when there is no point
  int evaluations = 0;
  int iterations = 0;
  Status status = Status::invalid_input;
  bool success = false;  // a point was found and the run ended by convergence or a limit
  std::string message;   // what happened, in words
};

// Minimises f over the problem from x0 (n values, or null), which joins the
// first swarm after being projected into the bounds.
Result minimize(const Problem& problem, const Function& f, const Settings& settings = {},
                const double* x0 = nullptr, const Callbacks& callbacks = {});

}  // namespace ostrel
