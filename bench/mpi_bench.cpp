// ostrel_mpi_bench: whole runs of `ostrel` with threads=k beside `ostrel-mpi` on k
// ranks of one machine (and on 2 ranks of 4 processes each), on objectives
// over 50 variables that cost about 1 ms and 20 ms an evaluation: the long
// sum of the parallel benchmark, and a simulation's stand-in (simulation.c),
// whose cost is the processor's alone, as a simulation's mostly is. Every run
// has the same seed and evaluation budget and, by design, the same trace and
// .sol, so the wall times compare the same work; the report checks the .sol.
// Each layout runs with two budgets, a short F and a long L: the whole run of
// each is what a user waits for, and their difference is the cost of L - F
// evaluations in the middle of a run, without reading the problem and
// starting the job, which is what the ranks themselves do. L is 2F on the
// 1 ms objective; on the 20 ms one it is a run of 20 s, half the default
// budget, since a run of a 20 ms objective that stops after 4 s (F) is one
// that starting the job takes a share of that a real run does not see.
// Beside each speed-up stands the machine's ceiling for as many processes,
// measured just before.
//
//   ostrel_mpi_bench --ostrel PATH --ostrel-mpi PATH --mpirun PATH --clock LIB
//                    --simulation LIB --work DIR --results DIR [--repetitions 2]
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/asl_problem.h"
#include "bench/nl_expressions.h"
#include "bench/parallel_work.h"
#include "bench/report.h"
#include "bench/spawn.h"

namespace ostrel::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kN = 50;
constexpr double kLow = -2, kHigh = 3;
struct Target {
  std::string name;
  double us;             // wanted cost of one evaluation
  bool simulated;        // the simulation's stand-in, else the long sum
  double short_seconds;  // of one process, which sets the budget F
  double long_seconds;   // of one process, which sets the budget L
};
const std::vector<Target> kTargets = {{"sum 1ms", 1e3, false, 4.0, 8.0},
                                      {"simulation 20ms", 20e3, true, 4.0, 20.0}};

// How the run is spread: `ranks` 0 is `ostrel` alone.
struct Layout {
  std::string name;
  int ranks;
  int threads;
  int processes() const { return (ranks == 0 ? 1 : ranks) * threads; }
};
const std::vector<Layout> kLayouts = {
    {"ostrel", 0, 1},         {"threads=2", 0, 2},       {"threads=4", 0, 4},
    {"threads=8", 0, 8},      {"1 rank", 1, 1},          {"2 ranks", 2, 1},
    {"4 ranks", 4, 1},        {"8 ranks", 8, 1},         {"2 ranks x threads=4", 2, 4}};

struct Objective {
  std::string name;
  std::string stub;  // path without .nl
  long length = 0;   // terms of the long sum, or steps of the simulation
  double us_per_point = 0;
  long budget = 0;       // maxf of the short run, F
  long long_budget = 0;  // maxf of the long run, L
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double measured_us(const std::string& stub) {
  AslProblem p = read_problem(stub);
  std::vector<double> point(static_cast<std::size_t>(p.n), 0.5);
  evaluate(p, point.data());
  int count = 0;
  const auto start = Clock::now();
  while (count < 5 || seconds_since(start) < 0.3) {
    point[static_cast<std::size_t>(count % p.n)] += 1e-3;
    evaluate(p, point.data());
    ++count;
  }
  const double us = 1e6 * seconds_since(start) / count;
  release_problem(p);
  return us;
}

nl::Problem objective_of(const Target& target, long length) {
  nl::Problem p;
  p.name = target.name;
  p.n = kN;
  p.lb.assign(kN, kLow);
  p.ub.assign(kN, kHigh);
  if (target.simulated) {
    p.functions.push_back({"simulate", -1});
    std::vector<Expr> arguments = {c(static_cast<double>(length))};
    for (int j = 0; j < kN; ++j) arguments.push_back(x(j));
    p.objectives.push_back({nl::call(0, arguments)});
  } else {
    p.objectives.push_back({long_sum(Terms::nested, static_cast<int>(length), kN)});
  }
  return p;
}

// Lengthens the objective until one evaluation costs about the target.
Objective calibrated(const std::string& work, const Target& target) {
  Objective o{target.name, work + "/objective" + std::to_string(static_cast<long>(target.us)),
              100, 0, 0, 0};
  for (int round = 0; round < 8; ++round) {
    nl::write_nl(o.stub + ".nl", objective_of(target, o.length));
    o.us_per_point = measured_us(o.stub);
    if (std::fabs(o.us_per_point / target.us - 1) < 0.1) break;
    o.length = std::max(1L, std::lround(static_cast<double>(o.length) * target.us / o.us_per_point));
  }
  o.budget = static_cast<long>(target.short_seconds * 1e6 / o.us_per_point);
  o.long_budget = static_cast<long>(target.long_seconds * 1e6 / o.us_per_point);
  return o;
}

struct Programs {
  std::string ostrel, ostrel_mpi, mpirun, clock, simulation;
};

Command command_for(const Programs& programs, long budget, const Layout& layout,
                    const std::string& folder) {
  Command c;
  if (layout.ranks > 0) {
    c.argv = {programs.mpirun, "-q", "--oversubscribe", "--bind-to", "none", "-n",
              std::to_string(layout.ranks), programs.ostrel_mpi};
    // One machine: its shared memory, without probing the network first.
    c.setenv = {{"OMPI_ALLOW_RUN_AS_ROOT", "1"}, {"OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1"},
                {"OMPI_MCA_pml", "ob1"}, {"OMPI_MCA_btl", "self,vader"}};
  } else {
    c.argv = {programs.ostrel};
  }
  const std::string stub = folder + "/run";
  c.argv.insert(c.argv.end(), {stub, "-AMPL", "iprint=-1", "maxf=" + std::to_string(budget),
                               "threads=" + std::to_string(layout.threads)});
  c.setenv.push_back({"LD_PRELOAD", programs.clock});
  c.setenv.push_back({"OSTREL_FIXED_TIME", "1700000000"});
  c.setenv.push_back({"AMPLFUNC", programs.simulation});
  return c;
}

struct Sample {
  double seconds;         // the whole run of F evaluations
  double long_seconds;    // the whole run of L evaluations
  double middle_seconds;  // the run of L less that of F
  double ceiling;
  bool same_sol;  // both runs, as ostrel alone's
};

using Samples = std::map<std::pair<std::string, std::string>, std::vector<Sample>>;

struct Timed {
  double seconds;
  std::string sol;
};

Timed timed_run(const Programs& programs, const Objective& o, long budget, const Layout& layout,
                const std::string& folder) {
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(o.stub + ".nl", folder + "/run.nl",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove(folder + "/run.sol");
  const auto start = Clock::now();
  const Finished done = run(command_for(programs, budget, layout, folder));
  const double seconds = seconds_since(start);
  if (!done.exited || done.status != 0) throw std::runtime_error(layout.name + " failed");
  return {seconds, read_file(folder + "/run.sol")};
}

// Each layout on the objective with both budgets, after the machine's
// ceiling for as many processes.
void measure(const Programs& programs, const Objective& o, const std::string& work,
             Samples& samples) {
  std::string short_reference, long_reference;
  for (const Layout& layout : kLayouts) {
    const double ceiling = layout.processes() == 1 ? 1.0 : compute_ceiling(layout.processes());
    const Timed brief = timed_run(programs, o, o.budget, layout, work + "/runs");
    const Timed full = timed_run(programs, o, o.long_budget, layout, work + "/runs");
    if (layout.ranks == 0 && layout.threads == 1) {
      short_reference = brief.sol;
      long_reference = full.sol;
    }
    const bool same = !brief.sol.empty() && brief.sol == short_reference && full.sol == long_reference;
    samples[{o.name, layout.name}].push_back(
        {brief.seconds, full.seconds, full.seconds - brief.seconds, ceiling, same});
  }
}

double median_of(const std::vector<Sample>& v, double Sample::*field) {
  std::vector<double> values;
  for (const Sample& s : v) values.push_back(s.*field);
  return median(values);
}

bool all_same(const std::vector<Sample>& v) {
  for (const Sample& s : v) {
    if (!s.same_sol) return false;
  }
  return true;
}

double speedup_of(const Samples& samples, const std::string& objective, const std::string& layout,
                  double Sample::*time = &Sample::middle_seconds) {
  return median_of(samples.at({objective, "ostrel"}), time) /
         median_of(samples.at({objective, layout}), time);
}

// One block per objective, a line per K: the ceiling (of the threads run),
// and the speed-ups in the middle of a run of threads=K, K ranks, 2 ranks x
// threads=4 (at K = 8 only), beside 0.85 K, then K ranks over the whole long
// run.
void write_plot_data(const std::vector<Objective>& objectives, const Samples& samples,
                     const std::string& path) {
  std::ofstream dat(path);
  for (const Objective& o : objectives) {
    dat << "K\tceiling\tthreads=K\tK ranks\t2 ranks x threads=4\t0.85 K\tK ranks, whole long run\n";
    for (const int k : {1, 2, 4, 8}) {
      const std::string threads = k == 1 ? "ostrel" : "threads=" + std::to_string(k);
      const std::string ranks = std::to_string(k) + (k == 1 ? " rank" : " ranks");
      const double ceiling = k == 1 ? 1.0 : median_of(samples.at({o.name, threads}), &Sample::ceiling);
      dat << k << '\t' << ceiling << '\t' << speedup_of(samples, o.name, threads) << '\t'
          << speedup_of(samples, o.name, ranks) << '\t'
          << (k == 8 ? format("%g", speedup_of(samples, o.name, "2 ranks x threads=4")) : "nan")
          << '\t' << 0.85 * k << '\t' << speedup_of(samples, o.name, ranks, &Sample::long_seconds)
          << '\n';
    }
    dat << "\n\n";
  }
}

// The goal, 0.85 K on the 20 ms objective at 4 and 8 ranks, over the whole
// long run, with the other two measures beside it.
std::string goal_line(const Samples& samples, const std::string& objective, const Layout& layout) {
  const int k = layout.processes();
  const double whole = speedup_of(samples, objective, layout.name, &Sample::long_seconds);
  return "- " + objective + ", " + layout.name + ": " + format("%.2f", whole) +
         " over the whole long run (goal 0.85 x " + std::to_string(k) + " = " +
         format("%.2f", 0.85 * k) + ") -- " + (whole >= 0.85 * k ? "met" : "NOT met") + "; " +
         format("%.2f", speedup_of(samples, objective, layout.name)) + " in the middle of a run, " +
         format("%.2f", speedup_of(samples, objective, layout.name, &Sample::seconds)) +
         " over the whole short run";
}

void report(const std::vector<Objective>& objectives, const Samples& samples, int repetitions,
            const std::string& load_before, const std::string& results) {
  std::ofstream md(results + "/mpi.md");
  md << "# ostrel-mpi on one machine: ranks beside threads\n\n"
     << "`ostrel_mpi_bench` (bench/mpi_bench.cpp), median of " << repetitions
     << " repetitions: runs of `ostrel` with\n`threads=k` and of `mpirun -n k ostrel-mpi` (Open MPI "
     << "over shared memory, `--bind-to none`) on one\nmachine of " << std::thread::hardware_concurrency()
     << " processors shared with other work (load average " << load_before << " before the\n"
     << "runs, " << load_average() << " after). Every run has the same seed, so the same trace; "
     << "each layout runs with\na short budget F (`maxf`) and a long one L. *Whole run*: the run, "
     << "start and reading the problem\nincluded, against `ostrel` alone. *Middle of a run*: the "
     << "run of L less that of F, the cost of L - F\nevaluations once the job runs, against the same "
     << "for `ostrel` alone. *Ceiling*: the speed-up of a pure\ncompute loop on as many threads, "
     << "measured just before. *Same .sol*: both runs wrote the `.sol`\nof `ostrel` alone, "
     << "byte for byte.\n\n"
     << "F is 4 s of `ostrel` alone. L is 2F on the 1 ms objective; on the 20 ms one it is 20 s of "
     << "`ostrel` alone, about\nhalf the default budget (`maxf=2000`), since a real run of a 20 ms "
     << "objective lasts that long or longer: a run\nof 4 s is one in which starting the job and "
     << "reading the problem on every rank (about 0.2 s at 8 ranks)\ntake a share that a real run "
     << "does not see. The run stops at the first iteration past its budget, so\nthe evaluations "
     << "a run makes exceed F or L by up to a swarm and a poll.\n\n"
     << "| objective | us per evaluation | terms or steps | F | L |\n|---|---:|---:|---:|---:|\n";
  for (const Objective& o : objectives) {
    md << "| " << o.name << " | " << format("%.0f", o.us_per_point) << " | " << o.length << " | "
       << o.budget << " | " << o.long_budget << " |\n";
  }
  md << "\n| objective | layout | K | whole F s | speed-up | whole L s | speed-up | middle s | speed-up "
     << "| ceiling | middle / K | same .sol |\n"
     << "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n";
  std::vector<std::string> goals;
  for (const Objective& o : objectives) {
    for (const Layout& layout : kLayouts) {
      const auto& v = samples.at({o.name, layout.name});
      const double middle = speedup_of(samples, o.name, layout.name);
      const int k = layout.processes();
      md << "| " << o.name << " | " << layout.name << " | " << k << " | "
         << format("%.2f", median_of(v, &Sample::seconds)) << " | "
         << format("%.2f", speedup_of(samples, o.name, layout.name, &Sample::seconds)) << " | "
         << format("%.2f", median_of(v, &Sample::long_seconds)) << " | "
         << format("%.2f", speedup_of(samples, o.name, layout.name, &Sample::long_seconds)) << " | "
         << format("%.2f", median_of(v, &Sample::middle_seconds)) << " | " << format("%.2f", middle)
         << " | " << format("%.2f", median_of(v, &Sample::ceiling)) << " | "
         << format("%.0f%%", 100 * middle / k) << " | " << (all_same(v) ? "yes" : "NO") << " |\n";
      if (o.name == kTargets.back().name && layout.threads == 1 && (layout.ranks == 4 || layout.ranks == 8)) {
        goals.push_back(goal_line(samples, o.name, layout));
      }
    }
  }
  md << "\n## Goals\n\n";
  for (const std::string& g : goals) md << g << "\n";
  write_plot_data(objectives, samples, results + "/mpi.dat");
}

}  // namespace
}  // namespace ostrel::bench

int main(int argc, char** argv) {
  using namespace ostrel::bench;
  return run_main("ostrel_mpi_bench", 1, argc, argv, [](const Flags& flags) {
    const Programs programs{flags.text("ostrel"), flags.text("ostrel-mpi"), flags.text("mpirun"),
                            flags.text("clock"), flags.text("simulation")};
    // The calibration reads the problems here, where ASL loads the stand-in too.
    setenv("AMPLFUNC", programs.simulation.c_str(), 1);
    const std::string work = flags.text("work");
    const std::string results = flags.text("results");
    const int repetitions = static_cast<int>(flags.number("repetitions", 2));
    std::filesystem::create_directories(work);
    std::vector<Objective> objectives;
    for (const Target& t : kTargets) objectives.push_back(calibrated(work, t));
    const std::string load_before = load_average();
    Samples samples;
    for (int r = 0; r < repetitions; ++r) {
      for (const Objective& o : objectives) measure(programs, o, work, samples);
    }
    report(objectives, samples, repetitions, load_before, results);
    return 0;
  });
}
