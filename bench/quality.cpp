// ostrel_quality: how good `ostrel`'s answers are, beside NLopt's and SciPy's
// global derivative-free algorithms, on the catalogue of test problems.
//
//   ostrel_quality --ostrel BIN --clock LIB --probe LIB --work DIR --results DIR
//                  --scipy bench/scipy_solve.py --asl-eval LIB [--python /usr/bin/python3]
//                  [--jobs N] [--seeds 10] [--budget 2000] [--only NAME,NAME]
//                  [--solvers NAME,NAME] [--catalogue integer|many] [--peers-from DIR]
//
// With --catalogue integer it runs the mixed-integer catalogue instead:
// `ostrel` with integer=1, alone and with restarts, beside SciPy's
// differential_evolution with its integrality mask, into quality_integer.md.
// With --catalogue many it runs the catalogue of 50 to 500 variables:
// `ostrel` with restarts (default and solved reduction) beside the NLopt
// algorithms and SciPy's dual_annealing with the rows as a penalty, into
// quality_many.md.
//
// With --peers-from DIR the runs of the peers (every solver but `ostrel`)
// that an earlier report with the same catalogue, columns, seeds and budgets
// made in the work folder DIR are taken over: a change to `ostrel` is then
// measured against them without running them again.
//
// It writes every problem as a .nl file, checks each by reading it back
// through ASL at its published minimiser, then runs, in parallel processes,
// `ostrel` with 10 pinned seeds at the default budget and at ten times it, and
// the NLopt algorithms on the same probed .nl with the same budgets. Every
// evaluation passes through the probe (probe_format.h), which is where the
// counts, the feasibility and the best values come from, the same way for
// every solver.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "bench/asl_problem.h"
#include "bench/catalogue.h"
#include "bench/catalogue_files.h"
#include "bench/nlopt_solve.h"
#include "bench/report.h"
#include "bench/spawn.h"

namespace ostrel::bench {
namespace {

struct Setup {
  std::string ostrel, clock, probe, work, results;
  std::string python, scipy_script, asl_eval;  // SciPy's runs
  int jobs, seeds;
  long budget;
  std::string catalogue;  // "" (the classic one), "integer" or "many"
  std::string report;     // the results' file name, without its extension
  std::string peers_from;  // an earlier work folder whose peer runs are taken over; "": none
  bool integer() const { return catalogue == "integer"; }
  bool many() const { return catalogue == "many"; }
};

struct Entry {
  CatalogueProblem problem;
  ProblemFiles files;
};

// --- checking the catalogue ----------------------------------------------------

// The published minimiser must give the published minimum (to 1e-6 of its
// size, far inside the success tolerance) and satisfy the rows read back
// (up to rounding of the published digits); no random point of the feasible
// set may beat it; and the probed file must give the plain file's value.
std::string check(const Setup& s, const Entry& e) {
  const CatalogueProblem& c = e.problem;
  AslProblem p = read_problem(ProblemFiles::stub(e.files.plain));
  std::ostringstream why;
  const Region region = region_of(c.problem);
  const double scale = std::max(1.0, std::fabs(c.f_star));
  const double f = evaluate(p, c.x_star.data());
  if (!(std::fabs(f - c.f_star) <= 1e-6 * scale))
    why << "f(x*) = " << f << ", f* = " << c.f_star << "; ";
  if (p.n != c.problem.n || p.rows.m != region.m) why << "sizes read back differ; ";
  for (int j = 0; j < p.n; ++j) {
    if (c.x_star[j] < p.lb[j] || c.x_star[j] > p.ub[j])
      why << "x*_" << j << " outside its bounds; ";
  }
  for (int i = 0; i < p.rows.m; ++i) {
    double ax = 0.0;
    for (int j = 0; j < p.n; ++j)
      ax += p.rows.A[static_cast<std::size_t>(j) * p.rows.m + i] * c.x_star[j];
    if (ax - p.rows.b[i] > 1e-7 * (1 + std::fabs(p.rows.b[i])))
      why << "x* violates row " << i << "; ";
  }
  std::mt19937_64 gen(7);
  std::vector<double> x(static_cast<std::size_t>(p.n));
  for (int k = 0; k < 2000; ++k) {
    for (int j = 0; j < p.n; ++j) {
      x[j] = std::uniform_real_distribution<double>(p.lb[j], p.ub[j])(gen);
      if (j >= p.n - c.problem.integers) x[j] = std::round(x[j]);
    }
    if (region.contains(x.data()) && evaluate(p, x.data()) < c.f_star - 1e-4 * scale) {
      why << "a random point beats f*; ";
      break;
    }
  }
  release_problem(p);
  // The probe library is loaded in a child only, so that this process never
  // holds one: each run's child loads its own.
  const Finished probed = wait_child(fork_child(
      [&] {
        ::setenv("AMPLFUNC", s.probe.c_str(), 1);
        AslProblem q = read_problem(ProblemFiles::stub(e.files.probed));
        return evaluate(q, c.x_star.data()) == f ? 0 : 1;
      },
      e.files.probed + ".check"));
  if (!probed.exited || probed.status != 0) {
    why << "the probed file disagrees: " << read_file(e.files.probed + ".check") << "; ";
  }
  return why.str();
}

// --- the runs --------------------------------------------------------------------

// The columns of the report: `ostrel` as it ships, `ostrel` with restarts,
// both again with the solved equality reduction (reduction=1, which differs
// only on problems with equalities), the NLopt algorithms, then SciPy's.
enum class Family { ostrel, nlopt, scipy };

struct Solver {
  std::string name;
  Family family;
  std::vector<std::string> options;  // ostrel: keywords besides iprint and maxf
  int nlopt = -1;                    // index into nlopt_algorithms()
  std::string scipy;                 // the SciPy function
  bool random = true;                // false: every seed gives the same run
};

// A column for each of NLopt's algorithms, in their order.
void add_nlopt_solvers(std::vector<Solver>& l) {
  const auto& nlopt = nlopt_algorithms();
  for (std::size_t i = 0; i < nlopt.size(); ++i) {
    l.push_back({nlopt[i].name, Family::nlopt, {}, static_cast<int>(i), "", nlopt[i].random});
  }
}

// With restarts the iteration limit must not end a run before its budget: each
// iteration evaluates at least one point, so maxit = maxf is never reached first.
std::vector<Solver>& solvers() {
  static std::vector<Solver> list = [] {
    std::vector<Solver> l{
        {"ostrel", Family::ostrel, {}, -1, "", true},
        {"ostrel_restarts", Family::ostrel, {"restarts=1000"}, -1, "", true},
        {"ostrel_solved", Family::ostrel, {"reduction=1"}, -1, "", true},
        {"ostrel_solved_restarts", Family::ostrel, {"reduction=1", "restarts=1000"}, -1, "", true}};
    add_nlopt_solvers(l);
    for (const char* f : {"dual_annealing", "differential_evolution"}) {
      l.push_back({f, Family::scipy, {}, -1, f, true});
    }
    return l;
  }();
  return list;
}

// The columns of the mixed-integer catalogue.
void use_integer_solvers() {
  solvers() = {{"ostrel_integer", Family::ostrel, {"integer=1"}, -1, "", true},
               {"ostrel_integer_restarts", Family::ostrel, {"integer=1", "restarts=1000"}, -1, "",
                true},
               {"differential_evolution", Family::scipy, {}, -1, "differential_evolution", true}};
}

// The columns of the many-variable catalogue: the NLopt algorithms as in the
// classic one, and dual_annealing with the rows as a penalty.
void use_many_solvers() {
  std::vector<Solver> l{
      {"ostrel_restarts", Family::ostrel, {"restarts=1000"}, -1, "", true},
      {"ostrel_solved_restarts", Family::ostrel, {"reduction=1", "restarts=1000"}, -1, "", true}};
  add_nlopt_solvers(l);
  l.push_back({"dual_annealing_penalty", Family::scipy, {}, -1, "dual_annealing_penalty", true});
  solvers() = l;
}

bool restarts_among(const std::vector<std::string>& options) {
  return std::any_of(options.begin(), options.end(),
                     [](const std::string& o) { return o.rfind("restarts=", 0) == 0; });
}

// Whether `name` is one of the comma-separated `names` of a flag such as
// --only; an empty list names everything.
bool named(const std::string& names, const std::string& name) {
  return names.empty() || ("," + names + ",").find("," + name + ",") != std::string::npos;
}

// Keeps only the named columns (all of them when `names` is empty): a
// quicker run while a change to one solver is being measured.
void keep_solvers(const std::string& names) {
  auto& list = solvers();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&names](const Solver& s) { return !named(names, s.name); }),
             list.end());
  if (list.empty()) throw std::runtime_error("--solvers names no solver");
}

const Solver& solver_of(int index) { return solvers()[static_cast<std::size_t>(index)]; }
bool is_ostrel(int solver) { return solver_of(solver).family == Family::ostrel; }

struct Task {
  int problem, solver, seed;
  long budget;
};

struct Outcome {
  bool ok = false;
  long evals = 0, infeasible = 0;
  double best =
      std::numeric_limits<double>::infinity();  // the lowest value at a feasible evaluated point
  long first_solved = 0;    // the evaluation that first met the tolerance; 0: never
  bool rows_given = false;  // an NLopt run that took the linear rows as constraints
  std::string note;
};

std::vector<std::string> solver_names() {
  std::vector<std::string> names;
  for (const Solver& s : solvers()) names.push_back(s.name);
  return names;
}

std::string run_path(const std::string& work, const Entry& e, const Task& t, const char* what) {
  return work + "/runs/" + e.problem.problem.name + "." + std::to_string(t.solver) + "." +
         std::to_string(t.budget) + "." + std::to_string(t.seed) + what;
}

std::string task_path(const Setup& s, const Entry& e, const Task& t, const char* what) {
  return run_path(s.work, e, t, what);
}

// How a run ended, kept beside its files so that a later report can take
// the run over (--peers-from): "exited status".
void keep_status(const Setup& s, const Entry& e, const Task& t, const Finished& f) {
  std::ofstream(task_path(s, e, t, ".status")) << (f.exited ? 1 : 0) << " " << f.status << "\n";
}

// A peer's run is the same whenever it is made (its seed is pinned): with
// --peers-from, the run of an earlier report's work folder that finished is
// taken over instead of made again, while ostrel's runs are always made.
bool take_over_peer_run(const Setup& s, const Entry& e, const Task& t, Finished& f) {
  if (s.peers_from.empty() || is_ostrel(t.solver)) return false;
  std::ifstream status(run_path(s.peers_from, e, t, ".status"));
  int exited = 0;
  if (!(status >> exited >> f.status)) return false;
  f.exited = exited != 0;
  for (const char* what : {".out", ".record", ".status"}) {
    std::ofstream(task_path(s, e, t, what)) << read_file(run_path(s.peers_from, e, t, what));
  }
  return true;
}

// The seed is pinned the way the end-to-end tests pin it: a preloaded clock.
pid_t start_task(const Setup& s, const Entry& e, const Task& t) {
  const std::vector<std::pair<std::string, std::string>> probe_env = {
      {"AMPLFUNC", s.probe},
      {kProbeRegionVariable, e.files.region},
      {kProbeRecordVariable, task_path(s, e, t, ".record")}};
  const std::string out = task_path(s, e, t, ".out");
  const Solver& solver = solver_of(t.solver);
  const std::string stub = ProblemFiles::stub(e.files.probed);
  if (solver.family == Family::ostrel) {
    // Each run writes its own .sol: runs of one problem go on side by side,
    // and one run's solution file must not meet another's.
    const std::string own = task_path(s, e, t, "");
    ::unlink((own + ".nl").c_str());
    if (::symlink(e.files.probed.c_str(), (own + ".nl").c_str()) != 0) {
      throw std::runtime_error("cannot link " + own + ".nl");
    }
    Command c{{s.ostrel, own, "-AMPL", "iprint=0", "maxf=" + std::to_string(t.budget)},
              probe_env,
              {"ostrel_options"},
              out};
    for (const std::string& option : solver.options) c.argv.push_back(option);
    if (restarts_among(solver.options)) c.argv.push_back("maxit=" + std::to_string(t.budget));
    c.setenv.emplace_back("LD_PRELOAD", s.clock);
    c.setenv.emplace_back("OSTREL_FIXED_TIME", std::to_string(1700000000 + t.seed));
    return start(c);
  }
  if (solver.family == Family::scipy) {
    return start({{s.python, s.scipy_script, s.asl_eval, stub, solver.scipy,
                   std::to_string(t.budget), std::to_string(t.seed),
                   std::to_string(e.problem.problem.integers)},
                  probe_env,
                  {},
                  out});
  }
  return fork_child(
      [&] {
        for (const auto& [name, value] : probe_env) ::setenv(name.c_str(), value.c_str(), 1);
        return run_nlopt(stub, nlopt_algorithms()[static_cast<std::size_t>(solver.nlopt)],
                         t.budget, t.seed);
      },
      out);
}

Outcome collect(const Setup& s, const Entry& e, const Task& t, const Finished& f) {
  Outcome o;
  const std::string out = read_file(task_path(s, e, t, ".out"));
  ProbeRecord record;
  if (!f.exited || f.status != 0) {
    o.note = "exit " + std::to_string(f.status);
    return o;
  }
  if (!read_record(task_path(s, e, t, ".record"), record)) {
    o.note = "no record";
    return o;
  }
  // `ostrel` ends its last iteration (and poll step) past maxf; what it finds
  // after the first B evaluations does not count, so that every solver is
  // judged on the same number of evaluations.
  auto& found = record.improvements;
  found.erase(std::remove_if(found.begin(), found.end(),
                             [&t](const auto& i) { return i.first > t.budget; }),
              found.end());
  o.ok = true;
  o.evals = record.evals;
  o.infeasible = record.infeasible;
  o.best = record.best();
  const double f_star = e.problem.f_star;
  o.first_solved = record.first([f_star](double v) { return solved(v, f_star); });
  if (is_ostrel(t.solver)) {
    std::smatch m;
    static const std::regex evals("\n([0-9]+) function evaluations\n");
    if (!std::regex_search(out, m, evals) || std::stol(m[1]) != record.evals) {
      o.note = "ostrel and the probe count differently";
    }
  } else {
    o.rows_given = out.rfind("rows given\n", 0) == 0;  // the runner's first line
  }
  return o;
}

// Runs every task, `jobs` at a time, taking over an earlier report's peer
// runs where one is given.
std::vector<Outcome> run_all(const Setup& s, const std::vector<Entry>& entries,
                             const std::vector<Task>& tasks) {
  std::vector<Outcome> outcomes(tasks.size());
  run_tasks(
      tasks.size(), s.jobs,
      [&](std::size_t i) -> pid_t {
        const Task& t = tasks[i];
        Finished earlier;
        if (!take_over_peer_run(s, entries[t.problem], t, earlier)) {
          return start_task(s, entries[t.problem], t);
        }
        outcomes[i] = collect(s, entries[t.problem], t, earlier);
        return -1;
      },
      [&](std::size_t i, const Finished& f) {
        const Task& t = tasks[i];
        keep_status(s, entries[t.problem], t, f);
        outcomes[i] = collect(s, entries[t.problem], t, f);
      },
      [&](std::size_t done) {
        std::printf("quality: %zu of %zu runs\n", done, tasks.size());
        std::fflush(stdout);
      });
  return outcomes;
}

// --- the report ------------------------------------------------------------------

// The outcomes of one solver on one problem at one budget. A deterministic
// algorithm runs once and stands for every seed.
struct Cell {
  std::vector<const Outcome*> runs;
  int weight = 1;  // seeds each run stands for
  int solved() const {
    int k = 0;
    for (const Outcome* o : runs) k += o->ok && o->first_solved > 0;
    return k * weight;
  }
  int total() const { return static_cast<int>(runs.size()) * weight; }
  double median_best() const {
    std::vector<double> v;
    for (const Outcome* o : runs) v.push_back(o->best);
    return median(v);
  }
  double median_of(long Outcome::*field) const {
    std::vector<double> v;
    for (const Outcome* o : runs) v.push_back(static_cast<double>(o->*field));
    return median(v);
  }
  std::string notes() const {
    std::set<std::string> all;
    for (const Outcome* o : runs) {
      if (!o->note.empty()) all.insert(o->note);
    }
    std::string text;
    for (const std::string& n : all) text += (text.empty() ? "" : ", ") + n;
    return text;
  }
};

class Results {
 public:
  Results(const Setup& s, const std::vector<Entry>& entries, const std::vector<Task>& tasks,
          const std::vector<Outcome>& outcomes)
      : s_(s), entries_(entries) {
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      const Task& t = tasks[i];
      Cell& c = cells_[{t.problem, t.solver, t.budget}];
      c.runs.push_back(&outcomes[i]);
      c.weight = solver_of(t.solver).random ? 1 : s.seeds;
    }
  }
  const Cell& cell(int problem, int solver, long budget) const {
    return cells_.at({problem, solver, budget});
  }

  void write() const {
    std::ofstream md(s_.results + "/" + s_.report + ".md");
    intro(md);
    summary(md);
    if (s_.many()) md << "![Data profiles](quality_many.png)\n\n";
    if (s_.catalogue.empty()) md << "![Data profiles](profile.png)\n\n";
    for (long budget : {s_.budget, 10 * s_.budget}) per_problem(md, budget);
    sources(md);
    profiles();
  }

 private:
  using Key = std::tuple<int, int, long>;

  void intro(std::ostream& md) const {
    if (s_.integer()) {
      integer_intro(md);
      return;
    }
    if (s_.many()) {
      many_intro(md);
      return;
    }
    md << "# Quality: `ostrel` beside NLopt and SciPy on classic test problems\n\n"
       << "Each problem of the catalogue (bench/catalogue.cpp) is a .nl file checked by reading\n"
       << "it back through ASL at its published minimiser. `ostrel` runs with `iprint=0 maxf=B`\n"
       << "and " << s_.seeds << " seeds pinned through the preloaded clock (`OSTREL_FIXED_TIME` = "
       << "1700000000 + seed), at the default budget B = " << s_.budget
       << " and at B = " << 10 * s_.budget
       << "; `ostrel_restarts` is the same with `restarts=1000 maxit=B`.\n"
       << "NLopt's GN_DIRECT_L, GN_CRS2_LM, GN_ISRES, GN_ESCH and G_MLSL_LDS (local search\n"
       << "LN_BOBYQA) minimise the same .nl objective through ASL with `maxeval` = B,\n"
       << "`nlopt_srand(seed)` and a start drawn at random in the box; SciPy's `dual_annealing`\n"
       << "and `differential_evolution` (default settings, `seed`) evaluate it through ASL too\n"
       << "(bench/scipy_solve.py over bench/asl_eval.cpp, by ctypes) and stop at B evaluations.\n"
       << "The linear rows go to the algorithms that take inequality constraints (here: "
       << takers() << "); the others search the box. DIRECT_L is\n"
       << "deterministic: it runs once per budget and its run counts for every seed.\n\n";
    probe(md);
  }

  void probe(std::ostream& md) const {
    md << "Every evaluation of every solver passes through a probe wrapped around the\n"
       << "objective, which counts it and tests the point against the bounds (exactly) and the\n"
       << "rows (to 1e-9 of their terms). A run's *best* is its lowest value at a feasible\n"
       << "point; it *solves* the problem when |best - f\\*| <= 1e-4 max(1, |f\\*|).\n"
       << "*Infeasible* counts the evaluated points that were outside the rows or the box.\n\n";
  }

  void many_intro(std::ostream& md) const {
    md << "# Quality on 50 to 500 variables: `ostrel restarts=1000` beside NLopt and SciPy\n\n"
       << "Each problem of the many-variable catalogue (bench/many_catalogue.cpp) is a .nl file\n"
       << "checked by reading it back through ASL at its known minimiser. `ostrel_restarts` runs\n"
       << "with `restarts=1000 iprint=0 maxf=B maxit=B` and " << s_.seeds
       << " seeds pinned through the preloaded clock\n(`OSTREL_FIXED_TIME` = 1700000000 + seed), "
       << "at B = " << s_.budget << " and B = " << 10 * s_.budget
       << "; `ostrel_solved_restarts` adds `reduction=1`\n(the solved equality reduction, which "
          "differs only on problems with equalities).\n"
       << "NLopt's GN_DIRECT_L, GN_CRS2_LM, GN_ISRES, GN_ESCH and G_MLSL_LDS (local search\n"
       << "LN_BOBYQA) minimise the same .nl objective through ASL with `maxeval` = B,\n"
       << "`nlopt_srand(seed)` and a start drawn at random in the box; the rows go to those that\n"
       << "take inequality constraints (here: " << takers() << "), and each run stops after 300 s\n"
       << "of wall time (MLSL's bookkeeping would take hours on 500 variables). SciPy's `dual_annealing`\n"
       << "(default settings, `seed`, stopped at B evaluations) minimises the objective plus\n"
       << "1e4 times the sum of the rows' violations, an exact penalty, through ASL\n"
       << "(bench/scipy_solve.py over bench/asl_eval.cpp). DIRECT_L is deterministic: it runs\n"
       << "once per budget and its run counts for every seed.\n\n";
    probe(md);
  }

  void integer_intro(std::ostream& md) const {
    md << "# Quality with integer variables: `ostrel integer=1` beside SciPy\n\n"
       << "Each problem of the mixed-integer catalogue (bench/catalogue.cpp, "
          "`integer_catalogue`) is a\n.nl file with its integer variables declared, checked by "
          "reading it back through ASL at its\nknown minimiser (found by enumerating the grid). "
          "`ostrel_integer` runs with `integer=1 iprint=0\nmaxf=B` and "
       << s_.seeds << " seeds pinned through the preloaded clock, at B = " << s_.budget
       << " and B = " << 10 * s_.budget
       << ";\n`ostrel_integer_restarts` adds `restarts=1000 maxit=B`. SciPy's "
          "`differential_evolution`\n(default settings, `seed`, the rows as a "
          "`LinearConstraint`) gets the `integrality` mask of\nthe integer variables, which it "
          "rounds before each evaluation, and stops at B evaluations\nor by its own rule. Every "
          "evaluated point of either is integral in the integer variables.\n\n";
    probe(md);
  }

  void summary(std::ostream& md) const {
    const std::vector<std::string> names = solver_names();
    md << "## Per class\n\nSolved runs out of all runs, and the median share of infeasible "
          "evaluations per run.\n\n| class | budget |";
    for (const std::string& n : names) md << " " << n << " |";
    md << "\n|---|---:|";
    for (std::size_t i = 0; i < names.size(); ++i) md << "---:|";
    md << "\n";
    for (ProblemClass k : {ProblemClass::bounded, ProblemClass::linear, ProblemClass::equality,
                           ProblemClass::integer}) {
      if (count(k) == 0) continue;
      for (long budget : {s_.budget, 10 * s_.budget}) {
        md << "| " << class_name(k) << " (" << count(k) << " problems) | " << budget << " |";
        for (std::size_t solver = 0; solver < names.size(); ++solver) {
          int solved = 0, total = 0;
          std::vector<double> shares;
          for (std::size_t p = 0; p < entries_.size(); ++p) {
            if (entries_[p].problem.kind != k) continue;
            const Cell& c = cell(static_cast<int>(p), static_cast<int>(solver), budget);
            solved += c.solved();
            total += c.total();
            for (const Outcome* o : c.runs) {
              if (o->evals > 0) shares.push_back(static_cast<double>(o->infeasible) / o->evals);
            }
          }
          md << " " << format("%.0f%%", 100.0 * solved / std::max(1, total)) << " ("
             << format("%.0f%%", 100.0 * median(shares)) << ") |";
        }
        md << "\n";
      }
    }
    md << "\n";
    totals(md);
  }

  // Solved runs over the whole catalogue, as counts.
  void totals(std::ostream& md) const {
    const std::vector<std::string> names = solver_names();
    md << "## Totals\n\nSolved runs out of all runs, every problem.\n\n| budget |";
    for (const std::string& n : names) md << " " << n << " |";
    md << "\n|---:|";
    for (std::size_t i = 0; i < names.size(); ++i) md << "---:|";
    md << "\n";
    for (long budget : {s_.budget, 10 * s_.budget}) {
      md << "| " << budget << " |";
      for (std::size_t solver = 0; solver < names.size(); ++solver) {
        int solved = 0, total = 0;
        for (std::size_t p = 0; p < entries_.size(); ++p) {
          const Cell& c = cell(static_cast<int>(p), static_cast<int>(solver), budget);
          solved += c.solved();
          total += c.total();
        }
        md << " " << solved << "/" << total << " |";
      }
      md << "\n";
    }
    md << "\n";
  }

  void per_problem(std::ostream& md, long budget) const {
    const std::vector<std::string> names = solver_names();
    md << "## Per problem, budget " << budget << "\n\n"
       << "Each cell: solved/runs · median best (*none*: no feasible point) · median infeasible\n"
       << "evaluations per run. The\n"
       << "`ostrel` column also gives the median evaluations its runs made (it may stop before\n"
       << "the budget by its own rules).\n\n| problem | n | rows | f* |";
    for (const std::string& n : names) md << " " << n << " |";
    md << " notes |\n|---|---:|---:|---:|";
    for (std::size_t i = 0; i <= names.size(); ++i) md << "---|";
    md << "\n";
    for (std::size_t p = 0; p < entries_.size(); ++p) {
      const CatalogueProblem& c = entries_[p].problem;
      md << "| " << c.problem.name << " | " << c.problem.n << " | " << region_of(c.problem).m
         << " | " << format("%.10g", c.f_star) << " |";
      std::string notes;
      for (std::size_t solver = 0; solver < names.size(); ++solver) {
        const Cell& cl = cell(static_cast<int>(p), static_cast<int>(solver), budget);
        const double best = cl.median_best();
        md << " " << cl.solved() << "/" << cl.total() << " · "
           << (std::isfinite(best) ? format("%.7g", best) : std::string("none")) << " · "
           << format("%.0f", cl.median_of(&Outcome::infeasible));
        if (is_ostrel(static_cast<int>(solver)))
          md << " · " << format("%.0f", cl.median_of(&Outcome::evals)) << " evals";
        md << " |";
        if (!cl.notes().empty())
          notes += (notes.empty() ? "" : "; ") + names[solver] + ": " + cl.notes();
      }
      md << " " << notes << " |\n";
    }
    md << "\n";
  }

  // The algorithms that NLopt let take the rows, as their runs reported.
  std::string takers() const {
    const std::vector<std::string> names = solver_names();
    std::string list;
    for (std::size_t solver = 0; solver < names.size(); ++solver) {
      if (is_ostrel(static_cast<int>(solver))) continue;
      bool took = false;
      for (const auto& [key, c] : cells_) {
        if (std::get<1>(key) != static_cast<int>(solver)) continue;
        for (const Outcome* o : c.runs) took = took || o->rows_given;
      }
      if (took) list += (list.empty() ? "" : ", ") + names[solver];
    }
    return list.empty() ? "none" : list;
  }

  void sources(std::ostream& md) const {
    md << "## The catalogue\n\n| problem | class | n | rows | f* | source "
          "|\n|---|---|---:|---:|---:|---|\n";
    for (const Entry& e : entries_) {
      const CatalogueProblem& c = e.problem;
      md << "| " << c.problem.name << " | " << class_name(c.kind) << " | " << c.problem.n << " | "
         << region_of(c.problem).m << " | " << format("%.12g", c.f_star) << " | " << c.source
         << " |\n";
    }
    md << "\n*rows* counts the sides of the linear constraints, as `ostrel` takes them.\n";
  }

  int count(ProblemClass k) const {
    int n = 0;
    for (const Entry& e : entries_) n += e.problem.kind == k;
    return n;
  }

  // The data profile: for each solver, the share of (problem, seed) pairs
  // solved within k evaluations, from the runs at the larger budget (whose
  // first evaluations are those of the smaller one), over all problems and
  // per class. Columns: k, then for all, bounded, linear, each solver.
  void profiles() const {
    std::ofstream tsv(s_.results + "/" + (s_.catalogue.empty() ? "" : s_.report + "_") +
                      "profile.tsv");
    const std::vector<std::string> names = solver_names();
    tsv << "# evaluations";
    for (const char* group : {"all", "bounded", "linear", "equality"}) {
      for (const std::string& n : names) tsv << "\t" << group << ":" << n;
    }
    tsv << "\n";
    const long budget = 10 * s_.budget;
    for (double k = 10; k <= 1.3 * budget; k *= 1.1) {
      tsv << static_cast<long>(k);
      for (int group = 0; group < 4; ++group) {
        for (std::size_t solver = 0; solver < names.size(); ++solver) {
          int solved = 0, total = 0;
          for (std::size_t p = 0; p < entries_.size(); ++p) {
            const ProblemClass kind = entries_[p].problem.kind;
            if ((group == 1 && kind != ProblemClass::bounded) ||
                (group == 2 && kind != ProblemClass::linear) ||
                (group == 3 && kind != ProblemClass::equality))
              continue;
            const Cell& c = cell(static_cast<int>(p), static_cast<int>(solver), budget);
            for (const Outcome* o : c.runs)
              solved += (o->first_solved > 0 && o->first_solved <= k) * c.weight;
            total += c.total();
          }
          tsv << "\t" << static_cast<double>(solved) / std::max(1, total);
        }
      }
      tsv << "\n";
    }
  }

  const Setup& s_;
  const std::vector<Entry>& entries_;
  std::map<Key, Cell> cells_;
};

std::vector<Entry> write_catalogue(const Setup& s, const std::string& only) {
  std::vector<Entry> entries;
  for (CatalogueProblem& c : s.integer() ? integer_catalogue()
                             : s.many()    ? many_catalogue()
                                           : catalogue()) {
    if (!named(only, c.problem.name)) continue;
    const ProblemFiles files = write_problem_files(s.work, c.problem);
    entries.push_back({std::move(c), files});
  }
  return entries;
}

std::vector<Task> plan(const Setup& s, const std::vector<Entry>& entries) {
  std::vector<Task> tasks;
  const int solvers = static_cast<int>(solver_names().size());
  for (int p = 0; p < static_cast<int>(entries.size()); ++p) {
    for (long budget : {s.budget, 10 * s.budget}) {
      for (int solver = 0; solver < solvers; ++solver) {
        const int seeds = solver_of(solver).random ? s.seeds : 1;
        for (int seed = 1; seed <= seeds; ++seed) tasks.push_back({p, solver, seed, budget});
      }
    }
  }
  return tasks;
}

// A solver none of whose runs ended with a record (a wrong path, a library
// that does not load) measured nothing: the report is written, with its
// notes, and the run fails rather than pass as a column of zeros.
bool solvers_that_never_ran(const std::vector<Task>& tasks, const std::vector<Outcome>& outcomes) {
  std::map<int, std::string> failed;  // solver: the first run's note, while none ran
  std::map<int, bool> ran;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const int solver = tasks[i].solver;
    if (outcomes[i].ok) ran[solver] = true;
    if (!outcomes[i].ok && failed.count(solver) == 0) failed[solver] = outcomes[i].note;
  }
  bool any = false;
  for (const auto& [solver, note] : failed) {
    if (ran[solver]) continue;
    std::fprintf(stderr, "ostrel_quality: no run of %s ended with a record (%s)\n",
                 solvers()[static_cast<std::size_t>(solver)].name.c_str(), note.c_str());
    any = true;
  }
  return any;
}

}  // namespace
}  // namespace ostrel::bench

int main(int argc, char** argv) {
  using namespace ostrel::bench;
  return run_main("ostrel_quality", 1, argc, argv, [](const Flags& flags) {
    const Setup s{flags.text("ostrel"),
                  flags.text("clock"),
                  flags.text("probe"),
                  flags.text("work"),
                  flags.text("results"),
                  flags.text("python", "/usr/bin/python3"),
                  flags.text("scipy"),
                  flags.text("asl-eval"),
                  static_cast<int>(flags.number("jobs", sysconf(_SC_NPROCESSORS_ONLN))),
                  static_cast<int>(flags.number("seeds", 10)),
                  flags.number("budget", 2000),
                  flags.text("catalogue", ""),
                  flags.text("catalogue", "").empty() ? "quality"
                                                      : "quality_" + flags.text("catalogue", ""),
                  flags.text("peers-from", "")};
    if (!s.catalogue.empty() && !s.integer() && !s.many()) {
      throw std::runtime_error("--catalogue is integer or many");
    }
    if (s.integer()) use_integer_solvers();
    if (s.many()) use_many_solvers();
    keep_solvers(flags.text("solvers", ""));
    mkdir(s.work.c_str(), 0755);
    mkdir((s.work + "/runs").c_str(), 0755);
    mkdir(s.results.c_str(), 0755);
    const std::vector<Entry> entries = write_catalogue(s, flags.text("only", ""));
    bool all_good = true;
    for (const Entry& e : entries) {
      const std::string why = check(s, e);
      if (!why.empty()) {
        std::fprintf(stderr, "ostrel_quality: %s: %s\n", e.problem.problem.name.c_str(),
                     why.c_str());
        all_good = false;
      }
    }
    if (!all_good) return 1;
    std::printf("quality: %zu problems written and checked\n", entries.size());
    const std::vector<Task> tasks = plan(s, entries);
    const std::vector<Outcome> outcomes = run_all(s, entries, tasks);
    Results(s, entries, tasks, outcomes).write();
    return solvers_that_never_ran(tasks, outcomes) ? 1 : 0;
  });
}
