// The public interface over the library's one path (solve/linear_model.h):
// the caller's problem, objective, settings and callbacks in the library's
// own terms, and the outcome back in the caller's.
#include "ostrel/ostrel.h"

#include <cmath>
#include <exception>
#include <limits>
#include <type_traits>

#include "api/status.h"
#include "core/interrupt.h"
#include "core/settings.h"
#include "solve/linear_model.h"

namespace ostrel {
namespace {

// The caller's stop flag is read as the run's stop request: a request is
// nothing but a lock-free int, so the two are the same object.
static_assert(std::is_standard_layout_v<StopFlag> &&
              sizeof(StopFlag) == sizeof(std::atomic<int>));
// The pointer is passed on, not the value, so a store the caller makes during the run is seen
// through it, and the caller's atomic has to outlive the run.
const StopFlag* as_stop_request(const std::atomic<int>* flag) {
  return reinterpret_cast<const StopFlag*>(flag);
}

// The cast comes before the multiplication, so the product is formed in size_t: 50000 x 50000 is
// 2.5e9, more than an int holds. Neither argument may be negative.
std::size_t cells(int rows, int n) { return static_cast<std::size_t>(rows) * n; }

// Bounds and sides get this weaker test because an infinite value there means an absent side;
// matrix coefficients go through all_finite instead.
bool any_nan(const std::vector<double>& values) {
  for (const double v : values) {
    if (std::isnan(v)) return true;
  }
  return false;
}

bool all_finite(const std::vector<double>& values) {
  for (const double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// Why the problem cannot be solved as stated; empty when it can.
std::string problem_fault(const Problem& p) {
  const std::size_t n = p.n > 0 ? static_cast<std::size_t>(p.n) : 0;
  if (p.n < 1) return "The problem needs at least one variable";
  // The sizes are checked before the loops further down, which index these vectors up to n and m
  // without checks of their own.
  if (p.lower.size() != n || p.upper.size() != n) {
    return "The bounds need " + std::to_string(n) + " values on each side";
  }
  if (p.row_upper.size() != p.row_lower.size() || p.A.size() != cells(p.rows(), p.n)) {
    return "The linear rows need m x n coefficients and m values on each side";
  }
  // NaN is refused here because the order tests below cannot see it: lower > upper is false when
  // either is NaN.
  if (any_nan(p.lower) || any_nan(p.upper) || any_nan(p.row_lower) || any_nan(p.row_upper)) {
    return "A bound or a side is NaN";
  }
  if (!all_finite(p.A)) return "A coefficient of the linear rows is not finite";
  if (!p.integer.empty() && p.integer.size() != n) {
    return "The integer flags need " + std::to_string(n) + " values, or none";
  }
  for (int j = 0; j < p.n; ++j) {
    // Equal bounds pass, and so do equal sides of a row, which is how an equality is written.
    if (p.lower[j] > p.upper[j]) {
      return "The lower bound of variable " + std::to_string(j) + " lies above its upper bound";
    }
  }
  for (int i = 0; i < p.rows(); ++i) {
    if (p.row_lower[i] > p.row_upper[i]) {
      return "The lower side of row " + std::to_string(i) + " lies above its upper side";
    }
  }
  return {};
}

// Each assignment to its field of the settings, then the table's ranges.
std::string apply_settings(const Settings& settings, SolverOptions& options) {
  // Assignments run in the order they were made, so the last one to a name wins: maxf set to 100
  // and then to 200 leaves 200.
  for (const auto& [name, value] : settings.values) {
    const Setting* setting = find_setting(name.c_str());
    if (setting == nullptr) return "There is no setting " + name;
    if (setting->real_field != nullptr) {
      options.*setting->real_field = value;
      continue;
    }
    // The negated comparison also catches NaN, which equals nothing. Infinity equals its own
    // truncation and is caught by the magnitude test, which has to come before the cast because
    // converting an out-of-range double to int is undefined. So 3.0 passes and 2.5 is refused.
    if (!(value == std::trunc(value)) || std::fabs(value) > std::numeric_limits<int>::max()) {
      return name + " takes a whole number";
    }
    options.*setting->int_field = static_cast<int>(value);
  }
  // The ranges are checked once, after the last assignment, on the options as a whole.
  std::string refusal = check_settings(options);
  if (!refusal.empty()) return refusal;
  // The console solver spreads blocks over copies of its process; a library
  // caller spreads a block in its own objective.
  if (options.threads != 1) return "threads is the console solver's: spread a block in the objective";
  return {};
}

// The column-by-column rows the library reads.
Buffer<double> by_columns(const Problem& p) {
  const int m = p.rows();
  Buffer<double> A(cells(m, p.n));
  for (int i = 0; i < m; ++i) {
    // Example with m = 2 and n = 3: row 0, column 2 is read from p.A[0 * 3 + 2] = p.A[2] and
    // written to A[2 * 2 + 0] = A[4].
    for (int j = 0; j < p.n; ++j) A[cells(j, m) + i] = p.A[cells(i, p.n) + j];
  }
  return A;
}

// The caller's objective, with an exception counted as a failed point.
struct Bridge {
  Function f;
  std::string failure;  // what the last failure said

  // A static member has the plain function pointer type the solver takes; the context it gets back
  // is the Bridge that minimize put on its stack.
  static int evaluate(void* context, int n, int k, const double* points, double* values) {
    return static_cast<Bridge*>(context)->evaluate(n, k, points, values);
  }
  int evaluate(int n, int k, const double* points, double* values) {
    // The count lives outside the try so that it survives a throw. If the third of five points
    // throws, values[0] and values[1] are set and 2 is returned.
    int done = 0;
    try {
      // When both functions are set the block one is used. If it throws, done is still 0, so the
      // failure counts from the block's first point.
      if (f.block != nullptr) return f.block(f.context, n, k, points, values);
      for (; done < k; ++done) values[done] = f.point(f.context, points + cells(done, n), n);
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "an exception that is not a std::exception";
    }
    return done;
  }
};

// The run's progress in the caller's terms.
double report_progress(void* context, const ProgressReport& at) {
  // This is installed only when callbacks.progress is set, so it calls it without a test. The
  // callback's true becomes 1.0 (go on) and its false -1.0 (stop).
  const Callbacks& callbacks = *static_cast<const Callbacks*>(context);
  const Progress progress{at.iteration, at.evaluations, at.n, at.best_point, at.best_value};
  return callbacks.progress(callbacks.progress_context, progress) ? 1.0 : -1.0;
}

RunHooks hooks_of(const Callbacks& callbacks) {
  RunHooks hooks;
  hooks.messages = {callbacks.message, callbacks.message_context};
  if (callbacks.progress != nullptr) {
    hooks.progress = report_progress;
    // The const is cast away only to fit the void pointer; report_progress restores it. The hooks
    // point at the caller's Callbacks, so they must not be used after minimize returns.
    hooks.progress_context = const_cast<Callbacks*>(&callbacks);
  }
  hooks.stop = callbacks.stop != nullptr ? as_stop_request(callbacks.stop) : nullptr;
  return hooks;
}

Result result_of(const ModelOutcome& outcome, const Bridge& bridge) {
  const Summary& summary = outcome.summary;
  const StatusOf status = status_of(outcome.path, summary);
  Result r;
  r.x.assign(summary.best_point.begin(), summary.best_point.end());
  r.f = summary.best_point.empty() ? 1e21 : summary.best_value;
  r.evaluations = summary.stats.evals;
  r.iterations = summary.iterations;
  r.status = status.status;
  // A run that ended at a limit without finding a point has a successful ending but an empty x,
  // and is not reported as a success.
  r.success = status.success && !r.x.empty();
  r.message = status.message;
  if (status.status == Status::infeasible) r.message += ": " + outcome.infeasibility;
  // The failure text is used only when the failure ended the run. A block function that merely
  // returns a short count leaves it empty, and then nothing is appended.
  if (status.status == Status::evaluation_error && !bridge.failure.empty()) {
    r.message += ": " + bridge.failure;
  }
  return r;
}

Result refused(const std::string& why) {
  Result r;
  r.status = Status::invalid_input;
  r.f = 1e21;
  r.message = why;
  return r;
}

}  // namespace

// The checks run cheapest first and before by_columns, which relies on the sizes problem_fault has
// confirmed. No evaluation happens until they have passed.
Result minimize(const Problem& problem, const Function& f, const Settings& settings,
                const double* x0, const Callbacks& callbacks) {
  if (f.point == nullptr && f.block == nullptr) return refused("The objective has no function");
  std::string fault = problem_fault(problem);
  if (!fault.empty()) return refused(fault);
  SolverOptions options;
  fault = apply_settings(settings, options);
  if (!fault.empty()) return refused(fault);

  const Buffer<double> A = by_columns(problem);
  // The model holds bare pointers into the problem and into the local A, so both must stay alive
  // and unchanged until the solve returns.
  const LinearModel model{problem.n,        problem.lower.data(),     problem.upper.data(),
                          problem.rows(),   A.data(),                 problem.row_lower.data(),
                          problem.row_upper.data()};
  // The solver gets this object's address, and result_of reads the failure text from it
  // afterwards, so it has to outlive the solve.
  Bridge bridge{f, {}};
  const ModelOutcome outcome =
      solve_linear_model(model, {Bridge::evaluate, &bridge}, x0, options, hooks_of(callbacks), {},
                         problem.integer.empty() ? nullptr : problem.integer.data());
  return result_of(outcome, bridge);
}

// A negative n gives empty bounds instead of an enormous size_t length; n itself keeps the value
// given, and problem_fault refuses it when the run starts.
Problem::Problem(int n_, double lo, double hi)
    : n(n_),
      lower(static_cast<std::size_t>(n_ > 0 ? n_ : 0), lo),
      upper(static_cast<std::size_t>(n_ > 0 ? n_ : 0), hi) {}

// Nothing is checked here: the number of coefficients is compared with m x n only when the run
// starts.
Problem& Problem::add_row(const std::vector<double>& a, double lo, double hi) {
  A.insert(A.end(), a.begin(), a.end());
  row_lower.push_back(lo);
  row_upper.push_back(hi);
  return *this;
}

}  // namespace ostrel
