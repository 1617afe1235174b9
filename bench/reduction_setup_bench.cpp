// The equality reduction's set-up on large sparse models, time and peak memory:
//
//   ostrel_reduction_setup --ostrel BIN --work DIR [--results DIR] [--repetitions R]
//                          [--before-setup BIN --before-ostrel BIN --before-label LABEL]
//   ostrel_reduction_setup --case SHAPE N P
//
// For n = 1000 and 2000 variables in [0, 10] with p = n/2 sparse equalities of
// four coefficients each, in two shapes:
//   coupled  equality i holds x_i and x_{i+p} and two variables drawn at
//            random, so that every variable is coupled and the rows form one
//            block;
//   blocks   the variables in groups of four, each held by two equalities of
//            its own: n/4 blocks that share no variable.
// Each case runs in a process of its own (`--case`, which builds the model as
// the front end holds it, dense, and calls reduce() once): the time of
// reduce() and the process's peak resident size, beside the size of the model
// alone. Medians of R runs. With --before-setup, the same program built from
// an earlier tree runs each case too, alternating with this one. Then
// `ostrel STUB -AMPL maxit=0 iprint=0` on the same model written as .nl: the
// whole start of a run (reading, the reduction, the first swarm's ellipsoid)
// and its peak, once per case; and, at the largest coupled case, the same run
// with maxtime=5, to show how long the start takes to honour the limit (with
// --before-ostrel, the earlier build's too). With --results it writes
// DIR/reduction_setup.md.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/spawn.h"
#include "reduction/reduction.h"
#include "tests/support/nl_writer.h"

namespace {

namespace nl = ostrel::testing::nl;
using ostrel::bench::Command;
using ostrel::bench::Finished;

// One model's rows as (variable, coefficient) lists; every side is the sum of
// the row's coefficients, so that x = 1 keeps every equality inside the box.
struct SparseModel {
  int n = 0;
  std::vector<std::map<int, double>> rows;
};

SparseModel make_model(const std::string& shape, int n, int p) {
  SparseModel m{n, std::vector<std::map<int, double>>(static_cast<std::size_t>(p))};
  std::mt19937 gen(static_cast<unsigned>(n + p));
  std::uniform_real_distribution<double> coefficient(1.0, 2.0);
  std::uniform_int_distribution<int> variable(0, n - 1);
  if (shape == "coupled") {
    for (int i = 0; i < p; ++i) {
      for (int j : {i, i + p, variable(gen), variable(gen)}) m.rows[i][j % n] = coefficient(gen);
    }
  } else if (shape == "blocks") {
    for (int i = 0; i < p; ++i) {
      const int first = 4 * (i / 2);
      for (int j = first; j < first + 4 && j < n; ++j) m.rows[i][j] = coefficient(gen);
    }
  } else {
    throw std::invalid_argument("no shape " + shape);
  }
  return m;
}

double side_of(const std::map<int, double>& row) {
  double sum = 0.0;
  for (const auto& [j, a] : row) sum += a;
  return sum;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peak_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// --case: prints "seconds peak_kib model_kib dim rows".
int run_case(const std::string& shape, int n, int p) {
  const SparseModel sparse = make_model(shape, n, p);
  std::vector<double> A(static_cast<std::size_t>(p) * n, 0.0), lo(p), hi(p);
  for (int i = 0; i < p; ++i) {
    for (const auto& [j, a] : sparse.rows[i]) A[static_cast<std::size_t>(j) * p + i] = a;
    lo[i] = hi[i] = side_of(sparse.rows[i]);
  }
  const std::vector<double> lb(n, 0.0), ub(n, 10.0);
  const ostrel::LinearModel model{n, lb.data(), ub.data(), p, A.data(), lo.data(), hi.data()};
  const long before = peak_kib();
  const auto start = std::chrono::steady_clock::now();
  const ostrel::Reduction red = ostrel::reduce(model);
  const double spent = seconds_since(start);
  std::printf("%.6f %ld %ld %d %d\n", spent, peak_kib(), before, red.dim(), red.problem.m);
  return 0;
}

struct CaseResult {
  double seconds = 0.0;
  long peak = 0, model = 0;
  int dim = 0, rows = 0;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

CaseResult measure_case(const std::string& program, const std::string& work, const std::string& shape,
                        int n, int p) {
  const std::string out = work + "/case.out";
  const Finished f = ostrel::bench::run(
      {{program, "--case", shape, std::to_string(n), std::to_string(p)}, {}, {}, out});
  CaseResult r;
  std::istringstream line(ostrel::bench::read_file(out));
  if (!f.exited || f.status != 0 || !(line >> r.seconds >> r.peak >> r.model >> r.dim >> r.rows)) {
    throw std::runtime_error(program + " --case " + shape + " failed");
  }
  return r;
}

// Medians of the times; the largest peak.
CaseResult summarise(const std::vector<CaseResult>& runs) {
  std::vector<double> times;
  CaseResult r = runs.front();
  for (const CaseResult& run : runs) {
    times.push_back(run.seconds);
    r.peak = std::max(r.peak, run.peak);
  }
  r.seconds = median(times);
  return r;
}

std::string write_nl(const std::string& work, const std::string& shape, int n, int p) {
  const SparseModel sparse = make_model(shape, n, p);
  nl::Problem problem{shape + std::to_string(n), n, std::vector<double>(n, 0.0),
                      std::vector<double>(n, 10.0), {}, {}, {}};
  problem.objectives.push_back({nl::squared_distance(std::vector<double>(n, 2.0))});
  for (const auto& row : sparse.rows) {
    nl::Constraint c{{row.begin(), row.end()}, side_of(row), side_of(row)};
    problem.constraints.push_back(c);
  }
  const std::string stub = work + "/" + problem.name;
  nl::write_nl(stub + ".nl", problem);
  return stub;
}

struct RunResult {
  double seconds = 0.0;
  long peak = 0;
  int status = -1;
};

RunResult run_ostrel(const std::string& ostrel, const std::string& stub,
                     const std::vector<std::string>& assignments) {
  Command command{{ostrel, stub, "-AMPL", "iprint=0"}, {}, {"ostrel_options"}, stub + ".log"};
  command.argv.insert(command.argv.end(), assignments.begin(), assignments.end());
  const auto start = std::chrono::steady_clock::now();
  const Finished f = ostrel::bench::run(command);
  return {seconds_since(start), f.peak_kib, f.exited ? f.status : -1};
}

std::string mib(long kib) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(kib) / 1024.0);
  return text;
}

std::string secs(double s) {
  char text[32];
  std::snprintf(text, sizeof text, s < 1.0 ? "%.3f s" : "%.1f s", s);
  return text;
}

struct Options {
  std::string self, ostrel, work, results, before, before_ostrel, before_label = "before";
  int repetitions = 3;
};

Options parse(int argc, char** argv) {
  Options o;
  o.self = argv[0];
  for (int a = 1; a + 1 < argc; a += 2) {
    const std::string key = argv[a], value = argv[a + 1];
    if (key == "--ostrel") o.ostrel = value;
    else if (key == "--work") o.work = value;
    else if (key == "--results") o.results = value;
    else if (key == "--repetitions") o.repetitions = std::max(1, std::atoi(value.c_str()));
    else if (key == "--before-setup") o.before = value;
    else if (key == "--before-ostrel") o.before_ostrel = value;
    else if (key == "--before-label") o.before_label = value;
    else throw std::invalid_argument("unknown option " + key);
  }
  if (o.ostrel.empty() || o.work.empty()) throw std::invalid_argument("needs --ostrel and --work");
  return o;
}

std::string limited_run(const std::string& ostrel, const std::string& stub) {
  const RunResult r = run_ostrel(ostrel, stub, {"maxtime=5"});
  return "ended after " + secs(r.seconds) + " with exit status " + std::to_string(r.status);
}

std::string measure_all(const Options& o) {
  std::string table =
      "| shape | n | equalities | searched dimensions | reduced rows | model alone | reduce() | peak "
      "with reduce() |" +
      (o.before.empty() ? std::string()
                        : " reduce(), " + o.before_label + " | peak, " + o.before_label + " |") +
      " `maxit=0` run | its peak |\n|---|---:|---:|---:|---:|---:|---:|---:|" +
      (o.before.empty() ? std::string() : "---:|---:|") + "---:|---:|\n";
  std::string last_coupled;
  for (const std::string shape : {"coupled", "blocks"}) {
    for (int n : {1000, 2000}) {
      const int p = n / 2;
      std::vector<CaseResult> now, before;
      for (int r = 0; r < o.repetitions; ++r) {
        now.push_back(measure_case(o.self, o.work, shape, n, p));
        if (!o.before.empty()) before.push_back(measure_case(o.before, o.work, shape, n, p));
      }
      const CaseResult c = summarise(now);
      const std::string stub = write_nl(o.work, shape, n, p);
      const RunResult start = run_ostrel(o.ostrel, stub, {"maxit=0"});
      if (shape == "coupled") last_coupled = stub;
      std::string row = "| " + shape + " | " + std::to_string(n) + " | " + std::to_string(p) +
                        " | " + std::to_string(c.dim) + " | " + std::to_string(c.rows) + " | " +
                        mib(c.model) + " | " + secs(c.seconds) + " | " + mib(c.peak) + " | ";
      if (!o.before.empty()) {
        const CaseResult b = summarise(before);
        row += secs(b.seconds) + " | " + mib(b.peak) + " | ";
      }
      row += secs(start.seconds) + " | " + mib(start.peak) + " |\n";
      std::fputs(row.c_str(), stderr);  // progress: the table goes out at the end
      table += row;
    }
  }
  table += "\n`maxtime=5` on the coupled case of n = 2000: " + limited_run(o.ostrel, last_coupled);
  if (!o.before_ostrel.empty()) {
    table += "; " + o.before_label + ": " + limited_run(o.before_ostrel, last_coupled);
  }
  return table + ".\n";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 5 && std::string(argv[1]) == "--case") {
      return run_case(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
    const Options o = parse(argc, argv);
    const std::string table = measure_all(o);
    std::fputs(table.c_str(), stdout);
    if (!o.results.empty()) {
      std::ofstream out(o.results + "/reduction_setup.md");
      out << "# The equality reduction's set-up on large sparse models\n\n"
             "`ostrel_reduction_setup` (bench/reduction_setup_bench.cpp; its opening comment says\n"
             "what it measures). n variables in [0, 10], n/2 equalities of four coefficients:\n"
             "*coupled*, one block of rows over every variable; *blocks*, groups of four variables\n"
             "under two equalities of their own. *model alone* is the peak resident size of the\n"
             "process that holds the model dense, as the front end does, before reduce(); *reduce()*\n"
             "is the set-up's time (median of "
          << o.repetitions
          << " processes) and *peak with reduce()* the process's peak after it. The `maxit=0` run is\n"
             "the built `ostrel` on the same model as .nl: reading it, the reduction and the first\n"
             "swarm's inscribed ellipsoid in the reduced rows, with no iteration: the difference\n"
             "between it and reduce() is almost all the ellipsoid's, dense in 2c rows and the box.\n\n"
          << table;
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ostrel_reduction_setup: %s\n", e.what());
    return 1;
  }
}
