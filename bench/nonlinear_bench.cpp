// ostrel_nonlinear: how good `ostrel nonlinear=1 restarts=1000` is on
// published problems with nonlinear constraints.
//
//   ostrel_nonlinear --ostrel BIN --work DIR --results DIR [--jobs N] [--seeds 5]
//
// It writes each problem of the catalogue as a .nl file and checks it by
// reading it back through ASL at its published minimiser, then runs `ostrel`
// with seeds 1 to --seeds at 2,000 and at 20,000 evaluations, and checks each
// returned point itself, through ASL: a run has solved the problem when its
// solve code is a solution's or a limit's, the point keeps every nonlinear
// constraint within 1e-6 of max(1, |side|) and every linear row, and its
// value is within 1e-4 of the published minimum (relative, of at least 1).
// A run that writes a solution's or a limit's code with a point that misses
// a constraint counts as dishonest; there must be none.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/asl_problem.h"
#include "bench/catalogue.h"
#include "bench/nonlinear_catalogue.h"
#include "bench/report.h"
#include "bench/spawn.h"
#include "driver/objective.h"
#include "tests/support/sol_file.h"

namespace ostrel::bench {
namespace {

constexpr double kFeastol = 1e-6;
const long kBudgets[] = {2000, 20000};

struct Task {
  std::size_t problem;
  long budget;
  int seed;
  std::string dir;
};

struct Outcome {
  bool ran = false, claimed = false, feasible = false, solved = false;
  double f = NAN, violation = NAN;
};

// The returned point as ASL sees it: its value, its largest scaled miss of a
// nonlinear constraint, and whether it keeps the box and the linear rows.
struct Checked {
  double f = NAN, violation = NAN;
  bool inside = false;
};

Checked check_point(const std::string& stub, const std::vector<double>& x) {
  AslProblem p = read_problem(stub);
  Checked c;
  if (static_cast<int>(x.size()) == p.n) {
    c.f = evaluate(p, x.data());
    const Violation v = violation_at(keep_nonlinear_constraints(p.bridge, kFeastol), x.data());
    c.violation = v.evaluated ? v.largest : INFINITY;
    c.inside = true;
    for (int j = 0; j < p.n; ++j) c.inside = c.inside && x[j] >= p.lb[j] && x[j] <= p.ub[j];
    for (int i = 0; i < p.rows.m; ++i) {
      double ax = 0.0, size = std::fabs(p.rows.b[i]);
      for (int j = 0; j < p.n; ++j) {
        const double term = p.rows.A[static_cast<std::size_t>(j) * p.rows.m + i] * x[j];
        ax += term;
        size += std::fabs(term);
      }
      c.inside = c.inside && ax - p.rows.b[i] <= 1e-12 * (1 + size);
    }
  }
  release_problem(p);
  return c;
}

std::string check_catalogue(const NonlinearProblem& e, const std::string& stub) {
  const Checked c = check_point(stub, e.x_star);
  std::ostringstream why;
  if (!(std::fabs(c.f - e.f_star) <= 1e-6 * std::max(1.0, std::fabs(e.f_star))))
    why << "f(x*) = " << c.f << ", f* = " << e.f_star << "; ";
  if (!(c.violation <= kFeastol)) why << "x* misses a constraint by " << c.violation << "; ";
  if (!c.inside) why << "x* outside the box or a row; ";
  return why.str();
}

pid_t start_task(const std::string& ostrel, const NonlinearProblem& e, const Task& t) {
  testing::nl::write_nl(t.dir + "/" + e.problem.name + ".nl", e.problem);
  Command c;
  c.argv = {ostrel, t.dir + "/" + e.problem.name, "-AMPL", "nonlinear=1", "restarts=1000",
            "evalerrors=1", "iprint=0", "maxit=100000000", "maxf=" + std::to_string(t.budget),
            "seed=" + std::to_string(t.seed)};
  c.output = t.dir + "/out.txt";
  return start(c);
}

// A code of 0-99 or 400-499 claims a solution, or the best point of a limit.
bool claims_a_point(int code) { return code < 200 || (code >= 400 && code < 500); }

Outcome collect(const NonlinearProblem& e, const Task& t) {
  Outcome o;
  const auto sol = testing::read_sol(t.dir + "/" + e.problem.name + ".sol");
  if (!sol || sol->primal.empty()) return o;
  o.ran = true;
  const Checked c = check_point(t.dir + "/" + e.problem.name, sol->primal);
  o.f = c.f;
  o.violation = c.violation;
  o.claimed = claims_a_point(sol->result_num.value_or(500));
  o.feasible = c.inside && c.violation <= kFeastol;
  o.solved = o.claimed && o.feasible && solved(c.f, e.f_star);
  return o;
}

std::vector<Outcome> run_all(const std::string& ostrel, const std::vector<NonlinearProblem>& problems,
                             const std::vector<Task>& tasks, int jobs) {
  std::vector<Outcome> outcomes(tasks.size());
  std::map<pid_t, std::size_t> running;
  std::size_t next = 0, done = 0;
  while (done < tasks.size()) {
    while (next < tasks.size() && static_cast<int>(running.size()) < jobs) {
      running[start_task(ostrel, problems[tasks[next].problem], tasks[next])] = next;
      ++next;
    }
    const Finished f = wait_child();
    const auto it = running.find(f.pid);
    if (it == running.end()) continue;
    const Task& t = tasks[it->second];
    outcomes[it->second] = collect(problems[t.problem], t);
    running.erase(it);
    ++done;
  }
  return outcomes;
}

std::string report(const std::vector<NonlinearProblem>& problems, const std::vector<Task>& tasks,
                   const std::vector<Outcome>& outcomes, int seeds) {
  std::ostringstream out;
  out << "# Nonlinear constraints kept: `ostrel nonlinear=1 restarts=1000`\n\n"
      << "Seeds 1 to " << seeds << " per problem and budget. *solved*: a solution's or a limit's "
      << "code, every nonlinear constraint within 1e-6 of max(1, |side|), the linear rows and "
      << "the box kept, and f within 1e-4 of f* (relative, of at least 1). *feasible*: the point "
      << "keeps the constraints, whatever its value. *dishonest*: a solution's or a limit's code "
      << "with a point that misses a constraint.\n\n"
      << "| problem | n | nonlinear | f* | solved at 2,000 | at 20,000 | feasible at 20,000 | "
         "median f at 20,000 | source |\n"
      << "| --- | --- | --- | --- | --- | --- | --- | --- | --- |\n";
  std::map<long, int> total_solved;
  int dishonest = 0;
  for (std::size_t p = 0; p < problems.size(); ++p) {
    std::map<long, int> solved_at;
    int feasible = 0;
    std::vector<double> f;
    for (std::size_t k = 0; k < tasks.size(); ++k) {
      if (tasks[k].problem != p) continue;
      const Outcome& o = outcomes[k];
      solved_at[tasks[k].budget] += o.solved;
      total_solved[tasks[k].budget] += o.solved;
      dishonest += o.claimed && !o.feasible;
      if (tasks[k].budget == kBudgets[1]) {
        feasible += o.feasible;
        if (o.feasible) f.push_back(o.f);
      }
    }
    const testing::nl::Problem& q = problems[p].problem;
    const long nonlinear = std::count_if(q.constraints.begin(), q.constraints.end(), testing::nl::is_linear);
    out << "| " << q.name << " | " << q.n << " | " << q.constraints.size() - nonlinear << " | "
        << format("%.10g", problems[p].f_star) << " | " << solved_at[kBudgets[0]] << "/" << seeds << " | "
        << solved_at[kBudgets[1]] << "/" << seeds << " | " << feasible << "/" << seeds << " | "
        << (f.empty() ? std::string("-") : format("%.8g", median(f))) << " | " << problems[p].source << " |\n";
  }
  const int runs = static_cast<int>(problems.size()) * seeds;
  out << "\nSolved: " << total_solved[kBudgets[0]] << " of " << runs << " runs at 2,000 evaluations, "
      << total_solved[kBudgets[1]] << " of " << runs << " at 20,000. Dishonest outcomes: " << dishonest
      << ".\n";
  return out.str();
}

int run_bench(int argc, char** argv) {
  const Flags flags(argc, argv);
  const std::string ostrel = flags.text("ostrel"), work = flags.text("work"), results = flags.text("results");
  const int seeds = static_cast<int>(flags.number("seeds", 5));
  const int jobs = static_cast<int>(flags.number("jobs", sysconf(_SC_NPROCESSORS_ONLN)));
  const std::vector<NonlinearProblem> problems = nonlinear_catalogue();
  std::vector<Task> tasks;
  bool sound = true;
  for (std::size_t p = 0; p < problems.size(); ++p) {
    const std::string dir = work + "/" + problems[p].problem.name;
    if (std::system(("mkdir -p " + dir).c_str()) != 0) return 1;
    testing::nl::write_nl(dir + "/check.nl", problems[p].problem);
    const std::string why = check_catalogue(problems[p], dir + "/check");
    if (!why.empty()) {
      std::fprintf(stderr, "nonlinear: %s: %s\n", problems[p].problem.name.c_str(), why.c_str());
      sound = false;
    }
    for (const long budget : kBudgets) {
      for (int seed = 1; seed <= seeds; ++seed) {
        const std::string run_dir = dir + "/" + std::to_string(budget) + "_" + std::to_string(seed);
        if (std::system(("mkdir -p " + run_dir).c_str()) != 0) return 1;
        tasks.push_back({p, budget, seed, run_dir});
      }
    }
  }
  if (!sound) return 1;
  const std::vector<Outcome> outcomes = run_all(ostrel, problems, tasks, jobs);
  const std::string text = report(problems, tasks, outcomes, seeds);
  std::ofstream(results + "/nonlinear.md") << text;
  std::printf("%s", text.c_str());
  return 0;
}

}  // namespace
}  // namespace ostrel::bench

int main(int argc, char** argv) { return ostrel::bench::run_bench(argc, argv); }
