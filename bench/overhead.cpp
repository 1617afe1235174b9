// ostrel_overhead: what `ostrel` costs on top of its objective. For cheap
// objectives with and without a few hundred linear rows it runs `ostrel` with
// a budget of N evaluations and, beside it, the evaluation-only tool on the
// same .nl for the same number of evaluations, several times over, and
// reports the medians of their CPU-time ratios. The in-process tool
// (own_work.cpp) measures the optimizer's own work per evaluation beside
// ASL's inside one process, on the same seeds. Given an earlier build's
// `ostrel` and in-process tool, it measures both builds side by side, each
// repetition running one right after the other.
//
//   ostrel_overhead --ostrel BIN --evaluate BIN --own-work BIN --clock LIB --work DIR
//                   --results DIR [--repetitions 5] [--budget 200000]
//                   [--before-ostrel BIN --before-own-work BIN --before-label TEXT]
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/catalogue.h"
#include "bench/report.h"
#include "bench/spawn.h"
#include "core/records.h"
#include "tests/support/nl_writer.h"

namespace ostrel::bench {
namespace {

namespace nl = testing::nl;

// The two programs of one build that are measured.
struct Build {
  std::string ostrel, own_work;
};

struct Setup {
  Build after;
  std::string evaluate, clock, work, results;
  int repetitions;
  long budget;
  Build before;  // an earlier build to measure beside; empty paths: none
  std::string before_label;
  bool compares() const { return !before.ostrel.empty(); }
};

struct Config {
  std::string objective;  // rastrigin or rosenbrock
  int n;
  int m;  // linear rows
};

// CPU seconds inside one process, from the first evaluation on (own_work.cpp).
struct InProcess {
  double own = 0;     // the optimizer's own work
  double asl = 0;     // ASL through the front end's bridge
  double objval = 0;  // ASL's objval alone
};

// CPU seconds of one build in one repetition, summed over the seeds.
struct BuildTimes {
  double ostrel = 0, ostrel0 = 0;  // with the budget, and with maxf=0
  InProcess inside;
};

// CPU seconds of one repetition, summed over the seeds of a configuration.
struct Repetition {
  BuildTimes after, before;
  double floor = 0, floor0 = 0;  // all the evaluations in one run, and none
};

struct Measurement {
  std::vector<long> evals;  // per seed, what ostrel did
  bool hit_budget = false;  // false: every run stopped by ostrel's own rules
  std::vector<Repetition> reps;
  long total() const {
    long sum = 0;
    for (long e : evals) sum += e;
    return sum;
  }
};

constexpr double kLow = -4, kHigh = 6;  // the box of every variable

nl::Problem problem_for(const Config& c) {
  nl::Problem p;
  p.name = c.objective + std::to_string(c.n) + "_m" + std::to_string(c.m);
  p.n = c.n;
  p.lb.assign(static_cast<std::size_t>(c.n), kLow);
  p.ub.assign(static_cast<std::size_t>(c.n), kHigh);
  p.objectives.push_back({c.objective == "rastrigin" ? rastrigin(c.n) : rosenbrock(c.n)});
  p.constraints = rows_tangent_to_ball(c.n, c.m, kLow, kHigh);
  return p;
}

long evaluations_reported(const std::string& out) {
  std::smatch match;
  static const std::regex line("\n([0-9]+) function evaluations\n");
  if (!std::regex_search(out, match, line))
    throw std::runtime_error("no evaluation count in:\n" + out);
  return std::stol(match[1]);
}

// A run without a budget evaluates nothing and so ends without a value (4).
double cpu(const Command& command, int status = 0) {
  const Finished f = run(command);
  if (!f.exited || f.status != status) {
    throw std::runtime_error(command.argv[0] + " " + command.argv[1] + " failed:\n" +
                             read_file(command.output));
  }
  return f.cpu_seconds;
}

// The seed is pinned the way the end-to-end tests pin it: a preloaded clock.
std::vector<std::pair<std::string, std::string>> pinned_seed(const Setup& s, int seed) {
  return {{"LD_PRELOAD", s.clock}, {"OSTREL_FIXED_TIME", std::to_string(1700000000 + seed)}};
}

Command ostrel_run(const Setup& s, const std::string& ostrel, const std::string& stub, long budget,
                   int seed) {
  return {{ostrel, stub, "-AMPL", "iprint=0", "maxit=100000000", "maxf=" + std::to_string(budget)},
          pinned_seed(s, seed),
          {"ostrel_options"},
          stub + ".out"};
}

// One seed inside one process. Its run must be the run `ostrel` made: the
// same number of evaluations.
InProcess in_process(const Setup& s, const std::string& own_work, const std::string& stub,
                     int seed, long evals) {
  cpu({{own_work, stub, std::to_string(s.budget)}, pinned_seed(s, seed), {"ostrel_options"},
       stub + ".inside"});
  const std::map<std::string, double> v = values_in(read_file(stub + ".inside"));
  if (!v.count("evaluations") || static_cast<long>(v.at("evaluations")) != evals) {
    throw std::runtime_error(own_work + " " + stub + ": not the run of ostrel, " +
                             std::to_string(evals) + " evaluations");
  }
  return {v.at("own_seconds"), v.at("asl_seconds"), v.at("objval_seconds")};
}

// Both ways of measuring one build on every seed of a configuration.
BuildTimes measure_build(const Setup& s, const Build& build, const std::string& stub,
                         const Measurement& m) {
  BuildTimes t;
  for (std::size_t i = 0; i < m.evals.size(); ++i) {
    const int seed = static_cast<int>(i) + 1;
    t.ostrel += cpu(ostrel_run(s, build.ostrel, stub, s.budget, seed));
    t.ostrel0 +=
        cpu(ostrel_run(s, build.ostrel, stub, 0, seed), static_cast<int>(ExitCode::no_value));
    const InProcess inside = in_process(s, build.own_work, stub, seed, m.evals[i]);
    t.inside.own += inside.own;
    t.inside.asl += inside.asl;
    t.inside.objval += inside.objval;
  }
  return t;
}

Command floor_run(const Setup& s, const std::string& stub, long evals) {
  return {{s.evaluate, stub, std::to_string(evals)}, {}, {}, stub + ".out"};
}

// Most runs end by ostrel's own stopping rules long before the budget; a
// configuration then takes the runs of several seeds together, as many as it
// needs (at most 100) to reach the budget in evaluations.
Measurement choose_seeds(const Setup& s, const std::string& stub) {
  Measurement m;
  for (int seed = 1; seed <= 100 && m.total() < s.budget; ++seed) {
    cpu(ostrel_run(s, s.after.ostrel, stub, s.budget, seed));
    m.evals.push_back(evaluations_reported(read_file(stub + ".out")));
    m.hit_budget = m.hit_budget || m.evals.back() >= s.budget;
  }
  return m;
}

// One repetition runs both sides one after the other, so that a change in
// the machine's speed touches both alike, and so do the two builds. The
// evaluation-only side makes all the evaluations of the seeds in one process:
// a few hundred cheap evaluations are too short to time against the start of
// a process.
Measurement measure(const Setup& s, const Config& c) {
  const nl::Problem p = problem_for(c);
  const std::string stub = s.work + "/" + p.name;
  nl::write_nl(stub + ".nl", p);
  Measurement m = choose_seeds(s, stub);
  for (int r = 0; r < s.repetitions; ++r) {
    Repetition rep;
    rep.after = measure_build(s, s.after, stub, m);
    if (s.compares()) rep.before = measure_build(s, s.before, stub, m);
    rep.floor = cpu(floor_run(s, stub, m.total()));
    rep.floor0 = cpu(floor_run(s, stub, 0));
    m.reps.push_back(rep);
  }
  return m;
}

struct Summary {
  double floor_us, ostrel_us;  // CPU microseconds per evaluation, the start left out
  double per_eval_ratio;       // the two above, one over the other
  double whole_ratio;          // whole runs, one evaluation-only run per seed
  double start_ms;             // ostrel's start beyond reading the problem, per run
  double own_us, objval_us;    // in process: per evaluation
  double own_per_objval;       // the two above, one over the other
  double own_per_asl;          // own work over ASL through the bridge
};

Summary summarise(const Measurement& m, BuildTimes Repetition::*build) {
  std::vector<double> per_eval, whole, floor_us, ostrel_us, start, own_us, objval_us, own_objval,
      own_asl;
  const double evals = static_cast<double>(m.total()), runs = static_cast<double>(m.evals.size());
  for (const Repetition& r : m.reps) {
    const BuildTimes& b = r.*build;
    const double o = b.ostrel - b.ostrel0, f = r.floor - r.floor0;
    per_eval.push_back(o / f);
    whole.push_back(b.ostrel / (f + runs * r.floor0));
    floor_us.push_back(1e6 * f / evals);
    ostrel_us.push_back(1e6 * o / evals);
    start.push_back(1e3 * (b.ostrel0 / runs - r.floor0));
    own_us.push_back(1e6 * b.inside.own / evals);
    objval_us.push_back(1e6 * b.inside.objval / evals);
    own_objval.push_back(b.inside.own / b.inside.objval);
    own_asl.push_back(b.inside.own / b.inside.asl);
  }
  return {median(floor_us),  median(ostrel_us),  median(per_eval),   median(whole), median(start),
          median(own_us),    median(objval_us),  median(own_objval), median(own_asl)};
}

std::string label(const Config& c) {
  return c.objective + "-" + std::to_string(c.n) + (c.m ? "+rows" : "");
}

void write_comparison(const Setup& s, const std::vector<Config>& configs,
                      const std::vector<Measurement>& ms, std::ostream& md) {
  md << "\n## Before and after, side by side\n\n"
     << "The same configurations and seeds with the build before (" << s.before_label
     << ") and this one, each repetition running the two right after each other.\n\n"
     << "| objective | n | rows | evaluations | ratio per eval, before | after | "
        "own us/eval in process, before | after | own / objval, before | after |\n"
     << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  for (std::size_t i = 0; i < configs.size(); ++i) {
    const Config& c = configs[i];
    const Summary b = summarise(ms[i], &Repetition::before);
    const Summary a = summarise(ms[i], &Repetition::after);
    md << "| " << c.objective << " | " << c.n << " | " << c.m << " | " << ms[i].total() << " | "
       << format("%.2f", b.per_eval_ratio) << " | " << format("%.2f", a.per_eval_ratio) << " | "
       << format("%.3f", b.own_us) << " | " << format("%.3f", a.own_us) << " | "
       << format("%.2f", b.own_per_objval) << " | " << format("%.2f", a.own_per_objval) << " |\n";
  }
}

void write_reports(const Setup& s, const std::vector<Config>& configs,
                   const std::vector<Measurement>& ms) {
  std::ofstream md(s.results + "/overhead.md"), tsv(s.results + "/overhead.tsv");
  md << "# Overhead: `ostrel` beside its evaluations alone\n\n"
     << "CPU time (user + system) of `ostrel STUB -AMPL iprint=0 maxit=100000000 maxf=" << s.budget
     << "`\nand of `ostrel_evaluate STUB K`, which reads the same .nl and evaluates K points of "
        "its\n"
     << "box through ASL and nothing else, K being the number of evaluations `ostrel` made.\n"
     << "Most runs stop by `ostrel`'s own rules long before the budget, so a row takes the runs\n"
     << "of as many seeds (1, 2, ...; at most 100) as it needs to reach the budget together.\n"
     << "Medians over " << s.repetitions << " repetitions, each running both sides one after the\n"
     << "other. *Per eval* leaves the start out: both programs run again with no evaluation\n"
     << "(`maxf=0`, K = 0) and that time is subtracted. *Whole runs* counts one start of\n"
     << "`ostrel_evaluate` per seed. *Start* is what `ostrel` spends before its first\n"
     << "evaluation beyond reading the problem (with rows: the inscribed ellipsoid), per run.\n\n"
     << "*In process* (`ostrel_own_work`, bench/own_work.cpp) makes each seed's run inside one\n"
     << "process twice, through ASL and then with ASL's values played back, which leaves the\n"
     << "optimizer's own work alone; ASL's time is ASL on the recorded points, in the same\n"
     << "blocks. *own us/eval* is that own work per evaluation, *objval us/eval* ASL's `objval`\n"
     << "alone, *own / objval* the one over the other, and *own / bridge* the own work over\n"
     << "ASL through the front end's bridge, which also saves and restores the signal mask\n"
     << "for every point: a system call, most of a cheap evaluation's cost.\n\n"
     << "| objective | n | rows | seeds | evaluations | stopped by | ASL us/eval | "
        "ostrel us/eval | ratio per eval | ratio whole runs | start ms | own us/eval | "
        "objval us/eval | own / objval | own / bridge |\n"
     << "|---|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  tsv << "# label\tper_eval_ratio\twhole_run_ratio\n";
  for (std::size_t i = 0; i < configs.size(); ++i) {
    const Config& c = configs[i];
    const Measurement& m = ms[i];
    const Summary v = summarise(m, &Repetition::after);
    md << "| " << c.objective << " | " << c.n << " | " << c.m << " | " << m.evals.size() << " | "
       << m.total() << " | " << (m.hit_budget ? "budget" : "own rules") << " | "
       << format("%.3f", v.floor_us) << " | " << format("%.3f", v.ostrel_us) << " | "
       << format("%.2f", v.per_eval_ratio) << " | " << format("%.2f", v.whole_ratio) << " | "
       << format("%.2f", v.start_ms) << " | " << format("%.3f", v.own_us) << " | "
       << format("%.3f", v.objval_us) << " | " << format("%.2f", v.own_per_objval) << " | "
       << format("%.2f", v.own_per_asl) << " |\n";
    tsv << label(c) << "\t" << v.per_eval_ratio << "\t" << v.whole_ratio << "\n";
  }
  md << "\nA ratio of 1 means that `ostrel` costs nothing beyond its evaluations; at 2 the\n"
     << "optimizer's own work per evaluation equals one ASL evaluation. `overhead.png` shows\n"
     << "both ratios per row.\n";
  if (s.compares()) write_comparison(s, configs, ms, md);
}

}  // namespace
}  // namespace ostrel::bench

int main(int argc, char** argv) {
  using namespace ostrel::bench;
  return run_main("ostrel_overhead", 1, argc, argv, [](const Flags& flags) {
    const Setup s{{flags.text("ostrel"), flags.text("own-work")},
                  flags.text("evaluate"),
                  flags.text("clock"),
                  flags.text("work"),
                  flags.text("results"),
                  static_cast<int>(flags.number("repetitions", 5)),
                  flags.number("budget", 200000),
                  {flags.text("before-ostrel", ""), flags.text("before-own-work", "")},
                  flags.text("before-label", "the earlier build")};
    mkdir(s.work.c_str(), 0755);
    mkdir(s.results.c_str(), 0755);
    std::vector<Config> configs;
    for (const char* objective : {"rosenbrock", "rastrigin"}) {
      for (int m : {0, 300}) {
        for (int n : {2, 10, 50}) configs.push_back({objective, n, m});
      }
    }
    std::vector<Measurement> ms;
    for (const Config& c : configs) {
      std::printf("overhead: %s n=%d rows=%d\n", c.objective.c_str(), c.n, c.m);
      std::fflush(stdout);
      ms.push_back(measure(s, c));
    }
    write_reports(s, configs, ms);
    return 0;
  });
}
