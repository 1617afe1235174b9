// The Python module's native half, `ostrel._ostrel`: one call that runs the
// library on a problem the Python half has put in plain arrays. The
// optimizer runs without the GIL; the objective, the callback and the trace
// take it back for as long as they run.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <ostrel/ostrel.h>

namespace py = pybind11;

namespace {

// The Python side of one run: the objective and the callback, what went
// wrong in them, and the run's stop flag.
struct Run {
  py::object fun;
  bool vectorized = false;
  py::object callback;  // None: no callback
  py::object write;     // sys.stdout.write, or None for a silent run
  std::atomic<int> stop{0};
  bool interrupted = false;         // Ctrl-C reached the objective or the callback
  py::object error = py::none();    // the exception that ended the run
  std::string failure;              // its text

  // A KeyboardInterrupt stops the run with its best point; any other
  // exception is a failed evaluation, which ends the run unless evalerrors=1.
  bool take_exception() {
    py::error_already_set e;
    if (e.matches(PyExc_KeyboardInterrupt)) {
      interrupted = true;
      stop.store(1);
      return true;
    }
    error = e.value();
    failure = py::str(e.value());
    return false;
  }
};

constexpr double kInfeasible = 1e20;  // the value of a point the run does not use

// The rest of a block once Ctrl-C came: no value, and no next iteration.
int fill_unused(int from, int k, double* values) {
  for (int p = from; p < k; ++p) values[p] = kInfeasible;
  return k;
}

py::array_t<double> copy_of(const double* x, py::ssize_t rows, py::ssize_t n) {
  py::array_t<double> a = rows < 0 ? py::array_t<double>(n) : py::array_t<double>({rows, n});
  std::memcpy(a.mutable_data(), x, sizeof(double) * static_cast<std::size_t>(n) *
                                       static_cast<std::size_t>(rows < 0 ? 1 : rows));
  return a;
}

// One call per point: the call itself and the conversion of its value, with
// no more Python objects than the point's array.
int evaluate_points(Run& run, int n, int k, const double* points, double* values) {
  for (int p = 0; p < k; ++p) {
    const py::array_t<double> x = copy_of(points + static_cast<std::size_t>(p) * n, -1, n);
    PyObject* result = PyObject_CallOneArg(run.fun.ptr(), x.ptr());
    if (result == nullptr) return run.take_exception() ? fill_unused(p, k, values) : p;
    const double value = PyFloat_AsDouble(result);
    Py_DECREF(result);
    if (value == -1.0 && PyErr_Occurred() != nullptr) {
      return run.take_exception() ? fill_unused(p, k, values) : p;
    }
    values[p] = value;
  }
  return k;
}

// One call for the block: a (k, n) array in, k values out.
int evaluate_block(Run& run, int n, int k, const double* points, double* values) {
  try {
    const py::object result = run.fun(copy_of(points, k, n));
    const auto array = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(result);
    if (!array || array.size() != k) {
      run.failure = "a vectorized fun must return one value for each row of its argument";
      run.error = py::module_::import("builtins").attr("ValueError")(run.failure);
      return 0;
    }
    std::memcpy(values, array.data(), sizeof(double) * static_cast<std::size_t>(k));
    return k;
  } catch (py::error_already_set& e) {
    e.restore();
    return run.take_exception() ? fill_unused(0, k, values) : 0;
  }
}

int objective(void* context, int n, int k, const double* points, double* values) {
  Run& run = *static_cast<Run*>(context);
  const py::gil_scoped_acquire gil;
  if (run.interrupted) return fill_unused(0, k, values);
  if (PyErr_CheckSignals() != 0) return run.take_exception() ? fill_unused(0, k, values) : 0;
  return run.vectorized ? evaluate_block(run, n, k, points, values)
                        : evaluate_points(run, n, k, points, values);
}

bool progress(void* context, const ostrel::Progress& at) {
  Run& run = *static_cast<Run*>(context);
  const py::gil_scoped_acquire gil;
  try {
    const py::object go_on = run.callback(at.iteration, at.evaluations,
                                          copy_of(at.best_x, -1, at.n), at.best_f);
    return !go_on.cast<bool>();
  } catch (py::error_already_set& e) {
    if (e.matches(PyExc_StopIteration)) return false;
    e.restore();
    if (!run.take_exception()) {
      run.failure = "the callback raised " + run.failure;
      run.stop.store(1);
    }
    return false;
  }
}

void message(void* context, const char* text) {
  Run& run = *static_cast<Run*>(context);
  const py::gil_scoped_acquire gil;
  try {
    run.write(text);
  } catch (py::error_already_set&) {
    PyErr_Clear();  // a closed stdout must not end the run
  }
}

ostrel::Problem problem_of(int n, std::vector<double> lower, std::vector<double> upper,
                           const py::array_t<double, py::array::c_style | py::array::forcecast>& A,
                           std::vector<double> row_lower, std::vector<double> row_upper) {
  ostrel::Problem p;
  p.n = n;
  p.lower = std::move(lower);
  p.upper = std::move(upper);
  p.A.assign(A.data(), A.data() + A.size());
  p.row_lower = std::move(row_lower);
  p.row_upper = std::move(row_upper);
  return p;
}

py::dict solve(const py::object& fun, bool vectorized, int n, std::vector<double> lower,
               std::vector<double> upper,
               const py::array_t<double, py::array::c_style | py::array::forcecast>& A,
               std::vector<double> row_lower, std::vector<double> row_upper,
               const std::optional<std::vector<double>>& x0,
               const std::vector<std::pair<std::string, double>>& settings,
               const py::object& callback, const py::object& write) {
  const ostrel::Problem problem =
      problem_of(n, std::move(lower), std::move(upper), A, std::move(row_lower), std::move(row_upper));
  if (x0 && static_cast<int>(x0->size()) != n) throw py::value_error("x0 needs one value per variable");
  Run run;
  run.fun = fun;
  run.vectorized = vectorized;
  run.callback = callback;
  run.write = write;
  ostrel::Settings named;
  named.values = settings;
  ostrel::Callbacks callbacks;
  callbacks.stop = &run.stop;
  if (!callback.is_none()) {
    callbacks.progress = progress;
    callbacks.progress_context = &run;
  }
  if (!write.is_none()) {
    callbacks.message = message;
    callbacks.message_context = &run;
  }
  ostrel::Result r;
  {
    const py::gil_scoped_release released;
    r = ostrel::minimize(problem, {objective, &run}, named, x0 ? x0->data() : nullptr, callbacks);
  }
  py::dict out;
  out["x"] = r.x.empty() ? py::object(py::none()) : py::object(copy_of(r.x.data(), -1, n));
  out["fun"] = r.f;
  out["nfev"] = r.evaluations;
  out["nit"] = r.iterations;
  out["status"] = static_cast<int>(r.status);
  out["success"] = r.success;
  out["message"] = r.message;
  out["interrupted"] = run.interrupted;
  out["failure"] = run.failure;
  out["error"] = run.error;
  return out;
}

}  // namespace

PYBIND11_MODULE(_ostrel, m) {
  m.doc() = "The native half of ostrel: see ostrel.minimize.";
  m.def("solve", &solve, py::arg("fun"), py::arg("vectorized"), py::arg("n"), py::arg("lower"),
        py::arg("upper"), py::arg("A"), py::arg("row_lower"), py::arg("row_upper"),
        py::arg("x0"), py::arg("settings"), py::arg("callback"), py::arg("write"));
}
