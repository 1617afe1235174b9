// ostrel_nonlinear: how good `ostrel nonlinear=1 restarts=1000` is on
// published problems with nonlinear constraints, beside peers that take the
// constraints too.
//
//   ostrel_nonlinear --ostrel BIN --work DIR --results DIR [--jobs N] [--seeds 5]
//                    [--solvers ostrel | all | NAME,NAME] [--only PROBLEM,PROBLEM]
//                    [--python /usr/bin/python3 --scipy bench/scipy_nonlinear.py --asl-eval LIB]
//
// It writes each problem of the catalogue as a .nl file and checks it by
// reading it back through ASL at its published minimiser, then runs each
// solver with seeds 1 to --seeds at 2,000 and at 20,000 evaluations, and
// checks each returned point itself, through ASL: a run has solved the
// problem when the point keeps every nonlinear constraint within 1e-6 of
// max(1, |side|), every linear row and the box, its value is within 1e-4 of
// the published minimum (relative, of at least 1), and, for `ostrel`, its
// solve code is a solution's or a limit's. A run that claims a point (for
// `ostrel` a solution's or a limit's code, for a peer its best feasible point)
// that misses a constraint counts as dishonest; there must be none.
//
// Every run's outcome is kept in nonlinear_runs.tsv in the results: the
// solvers and problems not run this time (say `--solvers ostrel` while the
// optimizer changes) are reported from the runs kept there, for the problems
// whose f* is still the same.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "bench/asl_problem.h"
#include "bench/catalogue.h"
#include "bench/nlopt_nonlinear.h"
#include "bench/nonlinear_check.h"
#include "bench/nonlinear_catalogue.h"
#include "bench/report.h"
#include "bench/spawn.h"
#include "tests/support/sol_file.h"

namespace ostrel::bench {
namespace {

// The order matters: the tables read kBudgets[0] and kBudgets[1] as their 2,000 and 20,000
// columns, and those headings are fixed text. Change a value here and the headings in plot_data,
// totals, per_problem and ostrel_detail must follow.
const long kBudgets[] = {2000, 20000};

// run_bench fills this by position, so the order of the fields is part of its use.
struct Setup {
  std::string ostrel, work, results;
  std::string python, scipy_script, asl_eval;  // SciPy's runs
  int jobs, seeds;
};

// Decides how start_task launches a run and where collect looks for its answer: a .sol file for
// ostrel, the x line of out.txt for the two peer families.
enum class Family { ostrel, scipy, nlopt };

// `name` is the key of --solvers, of the run directories and of the kept runs. It must hold no
// space, since read_runs splits its lines at white space; `label` may hold some.
struct Solver {
  std::string name;
  Family family;
  std::string scipy;  // the runner's name of the SciPy method
  int nlopt = -1;     // index into nlopt_constrained_algorithms()
  std::string label;  // as the report names it
};

// Tasks and chosen_solvers refer to a solver by its index here. The list is built once, so indices
// and references stay valid for the whole process, and its order is that of the report's rows and
// of the kept file.
const std::vector<Solver>& all_solvers() {
  static const std::vector<Solver> list = [] {
    std::vector<Solver> l{{"ostrel", Family::ostrel, "", -1, "ostrel"},
                          {"cobyla", Family::scipy, "cobyla", -1, "SciPy COBYLA, restarted"},
                          {"slsqp", Family::scipy, "slsqp", -1, "SciPy SLSQP, restarted"},
                          {"differential_evolution", Family::scipy, "differential_evolution", -1,
                           "SciPy differential_evolution"}};
    // The NLopt algorithms come last, each with its index in NLopt's own list, which start_task
    // uses to find it again.
    const auto& nlopt = nlopt_constrained_algorithms();
    for (std::size_t i = 0; i < nlopt.size(); ++i)
      l.push_back({nlopt[i].name, Family::nlopt, "", static_cast<int>(i), nlopt[i].label});
    return l;
  }();
  return list;
}

// Whether `name` is one of the comma-separated `names`; "all" names everything.
bool named(const std::string& names, const std::string& name) {
  // The commas around both strings let only whole entries match: in "cobyla,slsqp" the name
  // "slsqp" is found but "sls" is not. Spaces are not trimmed, so "cobyla, slsqp" selects cobyla
  // alone.
  return names == "all" || ("," + names + ",").find("," + name + ",") != std::string::npos;
}

// `problem` indexes the problems chosen for this invocation, not the whole catalogue; `solver`
// indexes all_solvers().
struct Task {
  std::size_t problem, solver;
  long budget;
  int seed;
  std::string dir;
};

// The defaults describe a run that gave no answer. collect and read_runs fill the fields by
// position, so a new field or another order has to be carried there too.
struct Outcome {
  bool ran = false, claimed = false, feasible = false, solved = false;
  double f = NAN, violation = NAN;
};

// A stub is the path without ".nl". The peers' runs of a problem share this one file, which
// run_bench writes before any of them starts.
std::string check_stub(const Setup& s, const NonlinearProblem& e) {
  return s.work + "/" + e.problem.name + "/check";
}

// Returns the child's pid at once; waiting for it and limiting how many run together is left to
// run_tasks. What the child prints goes to out.txt, where collect reads the peers' answers.
pid_t start_task(const Setup& s, const NonlinearProblem& e, const Task& t) {
  const Solver& solver = all_solvers()[t.solver];
  const std::string out = t.dir + "/out.txt";
  if (solver.family == Family::ostrel) {
    // Each ostrel run gets its own copy of the problem, because its .sol file appears beside the
    // stub and parallel seeds would otherwise overwrite each other's answers.
    testing::nl::write_nl(t.dir + "/" + e.problem.name + ".nl", e.problem);
    // The huge maxit leaves maxf as the limit that counts, so that all solvers are compared at the
    // same number of evaluations.
    return start({{s.ostrel, t.dir + "/" + e.problem.name, "-AMPL", "nonlinear=1", "restarts=1000", "evalerrors=1",
                   "iprint=0", "maxit=100000000", "maxf=" + std::to_string(t.budget), "seed=" + std::to_string(t.seed)},
                  {},
                  {},
                  out});
  }
  if (solver.family == Family::scipy) {
    // The script takes its arguments by position: the ASL library, the stub, the method, the
    // budget and the seed.
    return start({{s.python, s.scipy_script, s.asl_eval, check_stub(s, e), solver.scipy, std::to_string(t.budget),
                   std::to_string(t.seed)},
                  {},
                  {},
                  out});
  }
  const std::string stub = check_stub(s, e);
  // NLopt is called in a forked child, so runs can go on in parallel and a crash ends one run
  // only. Capturing by reference works because the child has its own copy of this stack frame.
  return fork_child(
      [&] {
        run_nlopt_constrained(stub, nlopt_constrained_algorithms()[static_cast<std::size_t>(solver.nlopt)], t.budget,
                              t.seed);
        // The status is 0 whenever the call returns, so collect has to tell a run without an
        // answer by the missing x line.
        return 0;
      },
      out);
}

// A code of 0-99 or 400-499 claims a solution, or the best point of a limit.
bool claims_a_point(int code) { return code < 200 || (code >= 400 && code < 500); }

// A peer's best feasible point, from its "x ..." line; empty for "x none".
std::vector<double> peer_point(const std::string& out) {
  std::vector<double> x;
  // The newline in the pattern ties the match to the start of a line, so an "x " inside other text
  // is not taken for the point.
  const std::size_t at = out.find("\nx ");
  if (at == std::string::npos) return x;
  // The search for the line's end starts at + 1 to step over the newline already matched. With
  // "\nx 1 2\n" found at 10, the end is 16 and the length 16 - 10 - 3 = 3, which is "1 2". Without
  // a final newline the length is huge and substr cuts it at the end of the text.
  std::istringstream line(out.substr(at + 3, out.find('\n', at + 1) - at - 3));
  // Reading stops at the first word that is not a number, so "none" leaves the vector empty.
  double v = 0.0;
  while (line >> v) x.push_back(v);
  return x;
}

// The value and the violation are computed anew from the point, and nothing the solver printed
// about them is used, so every solver is measured by the same rule.
Outcome judged(const NonlinearProblem& e, const std::string& stub, const std::vector<double>& x, bool claimed) {
  Outcome o;
  o.ran = true;
  const CheckedPoint c = check_point(stub, x);
  o.f = c.f;
  o.violation = c.violation;
  o.claimed = claimed;
  o.feasible = c.feasible();
  // An unclaimed point can count as feasible but never as solved, even when its value is right.
  o.solved = o.claimed && o.feasible && solved(c.f, e.f_star);
  return o;
}

// Turns a finished child into an Outcome. For ostrel the .sol file decides and the exit status is
// not looked at; a peer must have exited with status 0.
Outcome collect(const Setup& s, const NonlinearProblem& e, const Task& t, const Finished& f) {
  if (all_solvers()[t.solver].family == Family::ostrel) {
    const auto sol = testing::read_sol(t.dir + "/" + e.problem.name + ".sol");
    if (!sol || sol->primal.empty()) return {};
    // A .sol file without a result code counts as 500, which claims_a_point rejects: the point is
    // still checked but not held as a claim.
    return judged(e, t.dir + "/" + e.problem.name, sol->primal, claims_a_point(sol->result_num.value_or(500)));
  }
  if (!f.exited || f.status != 0) return {};
  const std::string out = read_file(t.dir + "/out.txt");
  // No x line at all means that the run did not get as far as reporting, so it counts as not run.
  if (out.find("\nx ") == std::string::npos) return {};
  const std::vector<double> x = peer_point(out);
  // With "x none" the peer ran and admits that it found no feasible point: nothing is claimed, so
  // nothing can be dishonest.
  if (x.empty()) return {true, false, false, false, NAN, NAN};
  // A peer prints a point only as feasible, so it is a claim, and one that fails the check is
  // counted as dishonest.
  return judged(e, check_stub(s, e), x, true);
}

std::vector<Outcome> run_all(const Setup& s, const std::vector<NonlinearProblem>& problems,
                             const std::vector<Task>& tasks) {
  // Sized in advance so that each outcome lands at its task's index whatever the order in which
  // the children end; merged_runs reads the two vectors in parallel.
  std::vector<Outcome> outcomes(tasks.size());
  run_tasks(
      tasks.size(), s.jobs,
      [&](std::size_t i) { return start_task(s, problems[tasks[i].problem], tasks[i]); },
      [&](std::size_t i, const Finished& f) {
        outcomes[i] = collect(s, problems[tasks[i].problem], tasks[i], f);
      },
      [&](std::size_t done) {
        // Progress goes to stderr because stdout carries the report.
        std::fprintf(stderr, "nonlinear: %zu of %zu runs\n", done, tasks.size());
      });
  return outcomes;
}

// --- the runs kept between invocations -------------------------------------------

// One run's outcome as nonlinear_runs.tsv keeps it.
struct Run {
  // Names are kept rather than indices, so that rows stay valid when the catalogue or the list of
  // solvers grows or is reordered.
  std::string problem, solver;
  // The minimum against which this run was judged; merged_runs drops the row once the catalogue's
  // value differs.
  double f_star;
  long budget;
  int seed;
  Outcome outcome;
};

// A missing file gives an empty list, as on a first invocation, and a line that does not parse is
// passed over without a message.
std::vector<Run> read_runs(const std::string& path) {
  std::vector<Run> runs;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Run r;
    int ran = 0, claimed = 0, feasible = 0, solved = 0;
    // Read as text because a run without a point has "nan" here, which std::stod accepts but
    // stream extraction into a double does not.
    std::string f, violation;
    if (fields >> r.problem >> r.solver >> r.f_star >> r.budget >> r.seed >> ran >> claimed >> feasible >> solved >> f >>
        violation) {
      r.outcome = {ran != 0, claimed != 0, feasible != 0, solved != 0, std::stod(f), std::stod(violation)};
      runs.push_back(r);
    }
  }
  return runs;
}

// Replaces the whole file, so `runs` must hold every row worth keeping, not just the new ones.
void write_runs(const std::string& path, const std::vector<Run>& runs) {
  std::ofstream out(path);
  out << "# problem\tsolver\tf*\tbudget\tseed\tran\tclaimed\tfeasible\tsolved\tf\tviolation\n";
  for (const Run& r : runs) {
    const Outcome& o = r.outcome;
    // Seventeen significant digits bring a double back exactly. merged_runs compares f* with ==,
    // so fewer digits could throw away valid rows. The flags are written as 0 or 1, as read_runs
    // expects.
    out << r.problem << "\t" << r.solver << "\t" << format("%.17g", r.f_star) << "\t" << r.budget << "\t" << r.seed
        << "\t" << o.ran << "\t" << o.claimed << "\t" << o.feasible << "\t" << o.solved << "\t"
        << format("%.17g", o.f) << "\t" << format("%.17g", o.violation) << "\n";
  }
}

// This invocation's runs, and the kept runs of every other solver and
// problem of the catalogue whose f* is unchanged.
std::vector<Run> merged_runs(const std::vector<Run>& kept, const std::vector<NonlinearProblem>& problems,
                             const std::vector<Task>& tasks, const std::vector<Outcome>& outcomes) {
  std::vector<Run> runs;
  std::set<std::pair<std::string, std::string>> fresh;
  for (std::size_t k = 0; k < tasks.size(); ++k) {
    const NonlinearProblem& e = problems[tasks[k].problem];
    const std::string& solver = all_solvers()[tasks[k].solver].name;
    runs.push_back({e.problem.name, solver, e.f_star, tasks[k].budget, tasks[k].seed, outcomes[k]});
    // Budget and seed are left out of the pair, so a fresh run with fewer seeds replaces all the
    // kept rows of that solver on that problem.
    fresh.insert({e.problem.name, solver});
  }
  std::map<std::string, double> f_star;
  const std::vector<NonlinearProblem> catalogue = nonlinear_catalogue();
  for (const NonlinearProblem& e : catalogue) f_star[e.problem.name] = e.f_star;
  for (const Run& r : kept) {
    const auto it = f_star.find(r.problem);
    // A row survives if its problem is still in the catalogue, its f* is exactly the same and this
    // invocation did not run the pair.
    if (it != f_star.end() && it->second == r.f_star && !fresh.count({r.problem, r.solver})) runs.push_back(r);
  }
  // In the catalogue's order, then the solvers', so that the kept file
  // changes only where runs do.
  std::map<std::string, std::size_t> problem_at, solver_at;
  // size() is taken before the insertion, so the first name gets rank 0, the second rank 1 and so
  // on.
  for (const NonlinearProblem& e : catalogue) problem_at.emplace(e.problem.name, problem_at.size());
  for (const Solver& s : all_solvers()) solver_at.emplace(s.name, solver_at.size());
  const auto order = [&](const Run& r) {
    return std::make_tuple(problem_at[r.problem], solver_at[r.solver], r.budget, r.seed);
  };
  std::sort(runs.begin(), runs.end(), [&](const Run& a, const Run& b) { return order(a) < order(b); });
  return runs;
}

// --- the report ----------------------------------------------------------------------

// The runs of one solver on one problem at one budget.
struct Cell {
  // `feasible` counts points whatever was claimed for them, so for ostrel it can include points
  // returned with a failure code.
  int runs = 0, solved = 0, feasible = 0, dishonest = 0;
  std::vector<double> f;  // at the feasible points
};

class Report {
 public:
  // All tallying happens here; the other methods only read the cells. A run that gave no answer
  // still adds to `runs` and so lowers the share solved.
  Report(const std::vector<NonlinearProblem>& problems, const std::vector<Run>& runs, int seeds)
      : problems_(problems), seeds_(seeds) {
    for (const Run& r : runs) {
      Cell& c = cells_[{r.problem, r.solver, r.budget}];
      ++c.runs;
      c.solved += r.outcome.solved;
      c.feasible += r.outcome.feasible;
      // Counts the claims whose point failed the check, which is why a run without a claim does
      // not add to it.
      c.dishonest += r.outcome.claimed && !r.outcome.feasible;
      if (r.outcome.feasible) c.f.push_back(r.outcome.f);
      present_.insert(r.solver);
    }
  }

  std::string markdown() const {
    std::ostringstream out;
    intro(out);
    totals(out);
    out << "![Share of runs solved per solver](nonlinear.png)\n\n";
    per_problem(out);
    ostrel_detail(out);
    return out.str();
  }

  // nonlinear.dat for nonlinear.gp: per solver, the share solved at each budget.
  std::string plot_data() const {
    std::ostringstream out;
    out << "# solver\tsolved at 2,000\tsolved at 20,000\n";
    for (const Solver& s : solvers()) {
      // The quotes keep a label with spaces in one column for gnuplot.
      out << "\"" << s.label << "\"";
      for (const long budget : kBudgets) {
        const Cell t = total(s.name, budget);
        // The divisor is at least 1, so a solver without runs at a budget plots as 0 instead of
        // dividing by zero.
        out << "\t" << format("%.4f", static_cast<double>(t.solved) / std::max(1, t.runs));
      }
      out << "\n";
    }
    return out.str();
  }

 private:
  using Key = std::tuple<std::string, std::string, long>;

  // Only solvers with at least one run, new or kept, get a row, so one not asked for this time
  // still appears from its kept runs.
  std::vector<Solver> solvers() const {
    std::vector<Solver> list;
    for (const Solver& s : all_solvers()) {
      if (present_.count(s.name)) list.push_back(s);
    }
    return list;
  }

  // Uses find because operator[] would add a cell and cannot be called in a const method; a
  // combination never run reads as all zeros.
  Cell cell(const std::string& problem, const std::string& solver, long budget) const {
    const auto it = cells_.find({problem, solver, budget});
    return it == cells_.end() ? Cell{} : it->second;
  }

  // Adds up the counts only: `f` stays empty, as values of different problems have no common
  // median.
  Cell total(const std::string& solver, long budget) const {
    Cell t;
    for (const NonlinearProblem& e : problems_) {
      const Cell c = cell(e.problem.name, solver, budget);
      t.runs += c.runs;
      t.solved += c.solved;
      t.feasible += c.feasible;
      t.dishonest += c.dishonest;
    }
    return t;
  }

  // The options named in this text are typed by hand. A change in start_task or in a peer's
  // settings has to be repeated here, or the report describes other runs than those made.
  void intro(std::ostream& out) const {
    out << "# Nonlinear constraints kept: `ostrel nonlinear=1 restarts=1000` beside its peers\n\n"
        << problems_.size() << " published problems (bench/nonlinear_catalogue.cpp), seeds 1 to " << seeds_
        << " per problem, solver and budget. `ostrel` runs with `nonlinear=1 restarts=1000 evalerrors=1 "
           "maxit=100000000 maxf=B seed=S`. The peers get the nonlinear constraints as "
           "(c(x) - side) / max(1, |side|), the linear rows and the box; SciPy's COBYLA and SLSQP (two-point "
           "difference gradients) are restarted from points drawn uniformly in the box until the budget is "
           "spent, working on the box mapped onto the unit cube (COBYLA: `rhobeg=0.25 tol=1e-8`, the bounds as "
           "constraints; SLSQP: `ftol=1e-10 maxiter=200`); SciPy's differential_evolution takes the "
           "constraints as a `NonlinearConstraint` and a `LinearConstraint` (default settings, `seed`); NLopt's "
           "LN_COBYLA, AUGLAG with LN_BOBYQA (`xtol_rel=1e-10 ftol_rel=1e-12`) and GN_ISRES start from a point "
           "drawn at random in the box, with `maxeval=B` and `nlopt_srand(seed)`.\n\n"
        << "Evaluations count as `ostrel` counts them: one pass per point evaluates the objective and every "
           "nonlinear constraint; a peer asking for the objective and then for the constraints at the same "
           "point spends one pass, and a run ends at the pass past its budget B. A peer's answer is the best "
           "feasible point among those it evaluated; `ostrel`'s is the point of its .sol file.\n\n"
        << "*solved*: the point, checked through ASL, keeps every nonlinear constraint within 1e-6 of "
           "max(1, |side|), the linear rows and the box, its value is within 1e-4 of f* (relative, of at "
           "least 1), and for `ostrel` the solve code is a solution's or a limit's. *feasible*: the point "
           "keeps the constraints, whatever its value. *dishonest*: a claimed point (`ostrel`: a solution's "
           "or a limit's code; a peer: its best feasible point) that misses a constraint.\n\n";
  }

  void totals(std::ostream& out) const {
    out << "## All problems\n\n| solver | solved at 2,000 | solved at 20,000 | feasible at 20,000 | dishonest |\n"
        << "| --- | --- | --- | --- | --- |\n";
    for (const Solver& s : solvers()) {
      // The dishonest column adds both budgets, while the feasible one is for the larger budget
      // alone.
      const Cell small = total(s.name, kBudgets[0]), large = total(s.name, kBudgets[1]);
      out << "| " << s.label << " | " << share(small.solved, small.runs) << " | " << share(large.solved, large.runs)
          << " | " << share(large.feasible, large.runs) << " | " << small.dishonest + large.dishonest << " |\n";
    }
    out << "\n";
  }

  // For example share(150, 200) gives "150/200 (75%)", and share(0, 0) gives "0/0 (0%)".
  static std::string share(int k, int runs) {
    return std::to_string(k) + "/" + std::to_string(runs) + " (" +
           format("%.0f%%", 100.0 * k / std::max(1, runs)) + ")";
  }

  void per_problem(std::ostream& out) const {
    // Taken once, so that the heading, the rule below it and each row have the same columns in the
    // same order.
    const std::vector<Solver> list = solvers();
    out << "## Per problem\n\nRuns solved at 2,000 and at 20,000 evaluations, out of " << seeds_ << " each.\n\n"
        << "| problem | n | nonlinear | rows | f* |";
    for (const Solver& s : list) out << " " << s.name << " |";
    out << "\n| --- | --- | --- | --- | --- |";
    for (std::size_t i = 0; i < list.size(); ++i) out << " --- |";
    out << "\n";
    for (const NonlinearProblem& e : problems_) {
      const testing::nl::Problem& q = e.problem;
      // Whatever is_linear does not accept is counted as nonlinear in the column before.
      const long linear = std::count_if(q.constraints.begin(), q.constraints.end(), testing::nl::is_linear);
      out << "| " << q.name << " | " << q.n << " | " << q.constraints.size() - linear << " | " << linear << " | "
          << format("%.10g", e.f_star) << " |";
      for (const Solver& s : list) {
        out << " " << cell(q.name, s.name, kBudgets[0]).solved << " · " << cell(q.name, s.name, kBudgets[1]).solved
            << " |";
      }
      out << "\n";
    }
    out << "\n";
  }

  void ostrel_detail(std::ostream& out) const {
    out << "## `ostrel` per problem\n\n| problem | solved at 2,000 | at 20,000 | feasible at 20,000 | "
           "median f at 20,000 | source |\n| --- | --- | --- | --- | --- | --- |\n";
    for (const NonlinearProblem& e : problems_) {
      // The median further down is taken over feasible points only and shown as "-" when there are
      // none.
      const Cell small = cell(e.problem.name, "ostrel", kBudgets[0]), large = cell(e.problem.name, "ostrel", kBudgets[1]);
      out << "| " << e.problem.name << " | " << small.solved << "/" << small.runs << " | " << large.solved << "/"
          << large.runs << " | " << large.feasible << "/" << large.runs << " | "
          << (large.f.empty() ? std::string("-") : format("%.8g", median(large.f))) << " | " << e.source << " |\n";
    }
  }

  // Held by reference: the vector given to the constructor must outlive the report.
  const std::vector<NonlinearProblem>& problems_;
  int seeds_;
  std::map<Key, Cell> cells_;
  std::set<std::string> present_;
};

// Works on a catalogue of its own, so its entries can be moved out. A name in --only that matches
// nothing is skipped without an error.
std::vector<NonlinearProblem> chosen_problems(const std::string& only) {
  std::vector<NonlinearProblem> problems;
  for (NonlinearProblem& e : nonlinear_catalogue()) {
    if (only.empty() || named(only, e.problem.name)) problems.push_back(std::move(e));
  }
  return problems;
}

// The result follows the order of all_solvers(), not that of the names given.
std::vector<std::size_t> chosen_solvers(const Setup& s, const std::string& names) {
  std::vector<std::size_t> chosen;
  for (std::size_t k = 0; k < all_solvers().size(); ++k) {
    const Solver& solver = all_solvers()[k];
    if (!named(names, solver.name)) continue;
    // Checked before any run starts, so a missing path stops the invocation at once. With "all"
    // this means that both flags are required.
    if (solver.family == Family::scipy && (s.scipy_script.empty() || s.asl_eval.empty()))
      throw std::runtime_error(solver.name + " needs --scipy and --asl-eval");
    chosen.push_back(k);
  }
  if (chosen.empty()) throw std::runtime_error("--solvers names no solver");
  return chosen;
}

// Writes and checks every chosen problem first, then runs the tasks, merges them with the kept
// runs, saves those and reports from the merged list.
int run_bench(const Flags& flags) {
  const Setup s{flags.text("ostrel"),
                flags.text("work"),
                flags.text("results"),
                flags.text("python", "/usr/bin/python3"),
                flags.text("scipy", ""),
                flags.text("asl-eval", ""),
                static_cast<int>(flags.number("jobs", sysconf(_SC_NPROCESSORS_ONLN))),
                static_cast<int>(flags.number("seeds", 5))};
  const std::vector<NonlinearProblem> problems = chosen_problems(flags.text("only", ""));
  const std::vector<std::size_t> solvers = chosen_solvers(s, flags.text("solvers", "ostrel"));
  std::vector<Task> tasks;
  // One bad problem does not end the loop, so all the faulty entries are printed in one go; no
  // solver is started unless every check passes.
  bool sound = true;
  for (std::size_t p = 0; p < problems.size(); ++p) {
    const std::string dir = s.work + "/" + problems[p].problem.name;
    if (std::system(("mkdir -p " + dir).c_str()) != 0) return 1;
    // Must come before check_catalogue, which reads this file back, and before the peers' runs,
    // which use it too.
    testing::nl::write_nl(check_stub(s, problems[p]) + ".nl", problems[p].problem);
    const std::string why = check_catalogue(problems[p], check_stub(s, problems[p]));
    if (!why.empty()) {
      std::fprintf(stderr, "nonlinear: %s: %s\n", problems[p].problem.name.c_str(), why.c_str());
      sound = false;
    }
    for (const std::size_t solver : solvers) {
      for (const long budget : kBudgets) {
        for (int seed = 1; seed <= s.seeds; ++seed) {
          // Solver, budget and seed are all in the name, as in hs010/cobyla_2000_3, so no two
          // tasks share a directory.
          const std::string run_dir = dir + "/" + all_solvers()[solver].name + "_" + std::to_string(budget) + "_" +
                                      std::to_string(seed);
          if (std::system(("mkdir -p " + run_dir).c_str()) != 0) return 1;
          tasks.push_back({p, solver, budget, seed, run_dir});
        }
      }
    }
  }
  if (!sound) return 1;
  const std::vector<Outcome> outcomes = run_all(s, problems, tasks);
  const std::string kept = s.results + "/nonlinear_runs.tsv";
  // The old file is read in full here, before write_runs empties it at the same path.
  const std::vector<Run> runs = merged_runs(read_runs(kept), problems, tasks, outcomes);
  write_runs(kept, runs);
  // The report covers the whole catalogue: --only limits what runs now.
  const std::vector<NonlinearProblem> catalogue = nonlinear_catalogue();
  const Report report(catalogue, runs, s.seeds);
  const std::string text = report.markdown();
  std::ofstream(s.results + "/nonlinear.md") << text;
  std::ofstream(s.results + "/nonlinear.dat") << report.plot_data();
  std::printf("%s", text.c_str());
  return 0;
}

}  // namespace
}  // namespace ostrel::bench

int main(int argc, char** argv) { return ostrel::bench::run_main("ostrel_nonlinear", 1, argc, argv, ostrel::bench::run_bench); }
