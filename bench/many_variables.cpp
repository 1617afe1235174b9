// ostrel_many_variables: the optimizer's own work per evaluation as the
// number of variables grows, beside ASL's cost of one evaluation. For
// n = 50 to 1000 it writes Rastrigin's function over 0 <= x <= 10 in each
// shape of kShapes (the bounds alone, one budget row, n/20 block rows, n/4
// rows tangent to the ball of radius 4 around the centre, bench/catalogue.h,
// and 60 of them at n = 200), and runs the in-process tool (own_work.cpp) on
// each with a fixed seed and budget: without and with restarts, and with
// equality rows under either reduction (reduction=0 orthonormal, 1 solved),
// all in one run. Medians over the repetitions.
//
//   ostrel_many_variables --own-work BIN --work DIR --results DIR
//                         [--budget 5000] [--repetitions 3]
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/catalogue.h"
#include "bench/report.h"
#include "bench/spawn.h"
#include "reduction/reduction.h"
#include "tests/support/nl_writer.h"

namespace ostrel::bench {
namespace {

namespace nl = testing::nl;

struct Setup {
  std::string own_work, work, results;
  long budget;
  int repetitions;
};

const std::vector<int> kSizes = {50, 100, 200, 500, 1000};

struct Shape {
  std::string name;
  std::string stub;           // the .nl file's name before n
  int block;                  // variables per equality row, in consecutive blocks; 0: no row
  double total_per_variable;  // a row's right-hand side over its variables; 0: 100 for any size
  int (*tangent_rows)(int n) = nullptr;  // how many rows tangent to a ball in the box; null: none
  std::vector<int> sizes = kSizes;
};

int quarter_of(int n) { return n / 4; }
int sixty(int) { return 60; }

// The default keywords run on every shape: on equality rows they take the
// path a user gets, whichever rule reduction=-1 picks at that size.
enum class RunsOn { every_shape, equality_shapes };

struct Variant {
  std::string label;
  std::vector<std::string> keywords;
  RunsOn runs_on;
};

// A block of n is one row over every variable.
constexpr int kEvery = -1;
const std::vector<Shape> kShapes = {
    {"bounds", "bounds", 0, 0},
    {"budget", "budget", kEvery, 0},
    {"centred budget", "centred", kEvery, 5},
    {"n/20 equalities", "blocks", 20, 5},
    {"n/4 rows", "tangent", 0, 0, quarter_of},
    {"60 rows", "tangent", 0, 0, sixty, {200}},
};
// On equality rows each rule by name beside the default (reduction=-1), the
// orthonormal one up to kOrthonormalUpTo coupled variables and the solved
// one beyond.
const std::vector<Variant> kVariants = {
    {"default", {}, RunsOn::every_shape},
    {"restarts", {"restarts=1000"}, RunsOn::every_shape},
    {"orthonormal", {"reduction=0"}, RunsOn::equality_shapes},
    {"orthonormal, restarts", {"reduction=0", "restarts=1000"}, RunsOn::equality_shapes},
    {"solved", {"reduction=1"}, RunsOn::equality_shapes},
    {"solved, restarts", {"reduction=1", "restarts=1000"}, RunsOn::equality_shapes},
};

nl::Problem problem_for(const Shape& shape, int n) {
  nl::Problem p;
  p.name = shape.stub + std::to_string(n);
  p.n = n;
  p.lb.assign(static_cast<std::size_t>(n), 0.0);
  p.ub.assign(static_cast<std::size_t>(n), 10.0);
  p.objectives.push_back({rastrigin(n)});
  const int block = shape.block == kEvery ? n : shape.block;
  for (int first = 0; block > 0 && first < n; first += block) {
    const int last = std::min(n, first + block);
    const double total =
        shape.total_per_variable > 0 ? shape.total_per_variable * (last - first) : 100.0;
    nl::Constraint row{{}, total, total};
    for (int j = first; j < last; ++j) row.terms.emplace_back(j, 1.0);
    p.constraints.push_back(row);
  }
  if (shape.tangent_rows != nullptr) {
    const int m = shape.tangent_rows(n);
    p.name = shape.stub + std::to_string(n) + "_m" + std::to_string(m);
    p.constraints = rows_tangent_to_ball(n, m, 0.0, 10.0);
  }
  return p;
}

struct Sample {
  double own = 0, asl = 0, objval = 0, setup = 0;  // microseconds per evaluation; setup in ms
  int rows = 0;
  long evals = 0;
  bool started = true;  // false: the first swarm could not be drawn, nothing was evaluated
};

Sample run_once(const Setup& s, const std::string& stub, const Variant& v) {
  Command c{{s.own_work, stub, std::to_string(s.budget), "seed=1"}, {}, {"ostrel_options"},
            stub + ".inside"};
  for (const std::string& k : v.keywords) c.argv.push_back(k);
  const Finished f = run(c);
  const std::string out = read_file(c.output);
  if (!f.exited || f.status != 0) {
    throw std::runtime_error(s.own_work + " " + stub + " failed:\n" + out);
  }
  const std::map<std::string, double> m = values_in(out);
  Sample r;
  if (m.at("evaluations") == 0) {
    r.started = false;
    return r;
  }
  r.evals = static_cast<long>(m.at("evaluations"));
  const double per = 1e6 / static_cast<double>(r.evals);
  r.own = m.at("own_seconds") * per;
  r.asl = m.at("asl_seconds") * per;
  r.objval = m.at("objval_seconds") * per;
  r.rows = static_cast<int>(m.at("reduced_rows"));
  r.setup = 1e3 * m.at("setup_seconds");
  return r;
}

Sample measure(const Setup& s, const std::string& stub, const Variant& v) {
  std::vector<double> own, asl, objval, setup;
  Sample last;
  for (int r = 0; r < s.repetitions; ++r) {
    last = run_once(s, stub, v);
    if (!last.started) return last;
    own.push_back(last.own);
    asl.push_back(last.asl);
    objval.push_back(last.objval);
    setup.push_back(last.setup);
  }
  last.own = median(own);
  last.asl = median(asl);
  last.objval = median(objval);
  last.setup = median(setup);
  return last;
}

std::string fixed(double v, int digits) { return format(digits == 1 ? "%.1f" : "%.2f", v); }

struct Row {
  std::string shape, variant;
  int n;
  Sample sample;
};

void write_table(const Setup& s, const std::vector<Row>& rows) {
  std::ofstream md(s.results + "/many_variables.md");
  md << "# Own work per evaluation against the number of variables\n\n"
     << "Rastrigin's function over 0 <= x <= 10, with the bounds alone (*bounds*), with the\n"
     << "budget row sum x = 100 (*budget*) or sum x = 5 n through the box's centre (*centred\n"
     << "budget*), with n/20 equalities, each the sum of 20 consecutive variables = 100\n"
     << "(*n/20 equalities*), n = 50 to 1000, and with n/4 random rows each tangent to the ball\n"
     << "of radius 4 around the box's centre (*n/4 rows*), and 60 of them at n = 200 (*60\n"
     << "rows*). `ostrel_own_work STUB " << s.budget
     << " seed=1 [keywords]`\n"
     << "(bench/own_work.cpp) makes the run twice in one process, through ASL and with ASL's\n"
     << "values played back, which leaves the optimizer's own work alone, the map from z to x\n"
     << "included; ASL's time is ASL on the recorded points, through the front end's bridge\n"
     << "(*ASL*) and through `objval` bare. Medians of " << s.repetitions
     << " runs. *restarts* adds `restarts=1000`; on equality rows\n"
     << "*orthonormal* is `reduction=0` and *solved* `reduction=1`; the default, `reduction=-1`,\n"
     << "is the orthonormal rule up to " << kOrthonormalUpTo
     << " coupled variables and the solved one beyond. *rows*\n"
     << "are the rows the optimizer checks after the reduction, *set-up* the reduction's own\n"
     << "time (the first swarm's ellipsoid is left out of both).\n\n"
     << "| shape | n | keywords | rows | evaluations | own us/eval | ASL us/eval | objval us/eval | "
        "own / ASL | set-up ms |\n"
     << "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|\n";
  for (const Row& r : rows) {
    const Sample& x = r.sample;
    if (!x.started) {
      md << "| " << r.shape << " | " << r.n << " | " << r.variant
         << " | | 0 | no start: the first swarm's ellipsoid failed | | | | |\n";
      continue;
    }
    md << "| " << r.shape << " | " << r.n << " | " << r.variant << " | " << x.rows << " | "
       << x.evals << " | " << fixed(x.own, 2) << " | " << fixed(x.asl, 2) << " | "
       << fixed(x.objval, 2) << " | " << fixed(x.own / x.asl, 2) << " | " << fixed(x.setup, 1)
       << " |\n";
  }
  md << "\n`many_variables.png` plots own us/eval against n for each shape and keywords, beside\n"
        "ASL's cost of one evaluation.\n";
}

int shape_index(const std::string& name) {
  for (std::size_t k = 0; k < kShapes.size(); ++k) {
    if (kShapes[k].name == name) return static_cast<int>(k);
  }
  throw std::logic_error("no shape " + name);
}

// One block per series (gnuplot's index), named by its keywords, each line
// "n own_us asl_us shape" with the shape's place in kShapes, the plot's
// panel.
void write_data(const Setup& s, const std::vector<Row>& rows) {
  std::ofstream dat(s.results + "/many_variables.dat");
  std::string series;
  for (const Row& r : rows) {
    if (!r.sample.started) continue;
    const std::string key = r.shape + ", " + r.variant;
    if (key != series) {
      if (!series.empty()) dat << "\n\n";
      dat << "\"" << r.variant << "\"\n";
      series = key;
    }
    dat << r.n << " " << r.sample.own << " " << r.sample.asl << " " << shape_index(r.shape)
        << "\n";
  }
}

int many_variables(const Setup& s) {
  mkdir(s.work.c_str(), 0755);
  std::vector<Row> rows;
  for (const Shape& shape : kShapes) {
    for (const Variant& v : kVariants) {
      if (v.runs_on == RunsOn::equality_shapes && shape.block == 0) continue;
      for (int n : shape.sizes) {
        const nl::Problem p = problem_for(shape, n);
        const std::string stub = s.work + "/" + p.name;
        nl::write_nl(stub + ".nl", p);
        rows.push_back({shape.name, v.label, n, measure(s, stub, v)});
        std::fprintf(stderr, "many variables: %s n=%d %s: %.2f us/eval own, %.2f ASL\n",
                     shape.name.c_str(), n, v.label.c_str(), rows.back().sample.own,
                     rows.back().sample.asl);
      }
    }
  }
  write_table(s, rows);
  write_data(s, rows);
  return 0;
}

}  // namespace
}  // namespace ostrel::bench

int main(int argc, char** argv) {
  using namespace ostrel::bench;
  return run_main("ostrel_many_variables", 1, argc, argv, [](const Flags& flags) {
    const Setup s{flags.text("own-work"), flags.text("work"), flags.text("results"),
                  flags.number("budget", 5000), static_cast<int>(flags.number("repetitions", 3))};
    return many_variables(s);
  });
}
