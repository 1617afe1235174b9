// ostrel_parallel: what the block evaluator gains with 2, 4 and 8 workers.
// It writes objectives over 50 variables whose evaluation costs about 0.1 ms
// and 1 ms (long sums, calibrated in the run), beside cheap ones, and times
// the evaluator on the blocks a default run hands it: 42 points (the swarm)
// and 100 (a poll step, 2n). Beside each speed-up stand the machine's own
// ceiling, the speed-up of a pure compute loop on as many threads measured
// just before, and the cap that the block size sets (a block of B points on k
// workers takes ceil(B / k) evaluations one after another). A second part
// spreads every block, however cheap, to find the work below which a block is
// better kept in one process (the evaluator's kSerialWork): once with the
// blocks back to back, once with 1 ms of other work between them, after which
// the workers have gone to sleep and must be woken.
//
//   ostrel_parallel --work DIR --results DIR [--repetitions 5]
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bench/asl_problem.h"
#include "bench/catalogue.h"
#include "bench/nl_expressions.h"
#include "bench/parallel_work.h"
#include "bench/report.h"
#include "driver/block_evaluator.h"

namespace ostrel::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kN = 50;
constexpr int kSwarmBlock = 42;  // the default swarm size
constexpr int kPollBlock = 100;  // a poll step's 2n trial points
const std::vector<int> kBlocks = {kSwarmBlock, kPollBlock};
const std::vector<int> kWorkers = {1, 2, 4, 8};
const std::vector<int> kSpreadBlocks = {2, 4, 8, 16, 42, 100};
// Seconds of other work between blocks: none, and enough for the workers to sleep.
const std::vector<double> kGaps = {0.0, 2 * std::chrono::duration<double>(kWatch).count()};
constexpr double kLow = -2, kHigh = 3;  // the box of the written objectives
constexpr int kPoolPoints = 4 * kPollBlock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The optimizer's own work between two blocks, as far as the workers can tell.
void keep_busy(double seconds) {
  const auto start = Clock::now();
  while (seconds_since(start) < seconds) {
  }
}

struct Objective {
  std::string name;
  int terms = 0;  // of the long sum; 0 for the classic ones
  AslProblem problem;
  double us_per_point = 0;
};

AslProblem written(const std::string& work, const std::string& name, int n, const Expr& f) {
  nl::Problem p;
  p.name = name;
  p.n = n;
  p.lb.assign(static_cast<std::size_t>(n), kLow);
  p.ub.assign(static_cast<std::size_t>(n), kHigh);
  p.objectives.push_back({f});
  const std::string stub = work + "/" + name;
  nl::write_nl(stub + ".nl", p);
  return read_problem(stub);
}

// Points drawn in the box once; the blocks take them in turn.
std::vector<double> point_pool(const AslProblem& p) {
  std::mt19937_64 gen(7);
  std::vector<double> pool(static_cast<std::size_t>(p.n) * kPoolPoints);
  for (std::size_t i = 0; i < pool.size(); ++i) {
    const std::size_t j = i % static_cast<std::size_t>(p.n);
    pool[i] = std::uniform_real_distribution<double>(p.lb[j], p.ub[j])(gen);
  }
  return pool;
}

// The times of blocks of `size` points, as many as fit in `budget` seconds
// (at least `least`), after one that wakes the workers and lets the evaluator
// measure the objective's cost; `gap` seconds of other work before each block.
std::vector<double> block_times(BlockEvaluator& evaluator, const std::vector<double>& pool, int n,
                                int size, double budget, int least, double gap = 0.0) {
  std::vector<double> values(static_cast<std::size_t>(size));
  int next = 0;
  const auto block = [&] {
    const double* points = pool.data() + static_cast<std::size_t>(next) * n;
    next = (next + size) % (kPoolPoints - size + 1);
    keep_busy(gap);
    const auto start = Clock::now();
    if (evaluator.evaluate(size, points, values.data()) != size) {
      throw std::runtime_error("an evaluation failed");
    }
    return seconds_since(start);
  };
  block();
  std::vector<double> times;
  const auto start = Clock::now();
  while (static_cast<int>(times.size()) < least || seconds_since(start) < budget) {
    times.push_back(block());
  }
  return times;
}

double seconds_per_block(BlockEvaluator& evaluator, const std::vector<double>& pool, int n,
                         int size, double budget, double gap = 0.0) {
  return median(block_times(evaluator, pool, n, size, budget, 5, gap));
}

EvaluatorSettings with_workers(int k) {
  EvaluatorSettings s;
  s.workers = k;
  return s;
}

EvaluatorSettings spreading_every_block(int k) {
  EvaluatorSettings s = with_workers(k);
  s.serial_work = 0.0;
  s.wake_work = 0.0;
  return s;
}

double us_per_point(const Objective& o) {
  BlockEvaluator serial(o.problem.bridge, with_workers(1));
  const double seconds =
      seconds_per_block(serial, point_pool(o.problem), o.problem.n, kPollBlock, 0.3);
  return 1e6 * seconds / kPollBlock;
}

// Lengthens the long sum until one evaluation costs about `target_us`.
Objective calibrated(const std::string& work, const std::string& name, Terms kind,
                     double target_us) {
  Objective o{name, 100, {}, 0};
  for (int round = 0; round < 6; ++round) {
    release_problem(o.problem);
    o.problem = written(work, name, kN, long_sum(kind, o.terms, kN));
    o.us_per_point = us_per_point(o);
    if (std::fabs(o.us_per_point / target_us - 1) < 0.15) break;
    o.terms = std::max(1, static_cast<int>(std::lround(o.terms * target_us / o.us_per_point)));
  }
  return o;
}

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (const double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

// k forked copies of this process, each evaluating the objective on its own
// for a while, against one alone: what k workers could reach on this objective
// with no coordination at all. Unlike the compute loop, it counts the memory
// that a long expression streams through on every evaluation.
double own_ceiling(const AslProblem& p, const std::vector<double>& pool, int k) {
  const auto seconds_per_evaluation = [&](int copies) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
    std::vector<pid_t> children;
    for (int c = 0; c < copies; ++c) {
      const pid_t pid = fork();
      if (pid < 0) throw std::runtime_error("fork failed");
      if (pid == 0) {
        BlockEvaluator alone(p.bridge, with_workers(1));
        const double t = mean(block_times(alone, pool, p.n, 1, 0.1, 3));
        _exit(write(pipe_ends[1], &t, sizeof t) == sizeof t ? 0 : 1);
      }
      children.push_back(pid);
    }
    double sum = 0;
    for (const pid_t child : children) {
      double t = 0;
      if (read(pipe_ends[0], &t, sizeof t) != sizeof t) throw std::runtime_error("a copy failed");
      sum += t;
      waitpid(child, nullptr, 0);
    }
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    return sum / copies;
  };
  const double alone = seconds_per_evaluation(1);
  return k * alone / seconds_per_evaluation(k);
}

double cap(int block, int k) { return static_cast<double>(block) / ((block + k - 1) / k); }

// One round: k = 1 and k workers in turn, beside the ceiling just before.
struct Sample {
  double speedup, ceiling;
};

struct Results {
  std::vector<Objective> objectives;
  std::map<std::tuple<std::size_t, int, int>, std::vector<Sample>> speed;  // objective, block, k
  std::map<std::pair<std::size_t, int>, std::vector<double>> own;          // objective, k
  std::map<std::tuple<std::size_t, int, int, double>, std::vector<double>> spread;  // ... gap
  std::map<int, std::vector<double>> start_ms;                                      // k
};

constexpr int kRounds = 3;  // rounds of ceiling, k = 1 and k workers per repetition

// One repetition of part 1. Each round measures the machine's ceiling and then
// a few blocks at k = 1 and at k workers, so that the three share the load of
// that moment; times are means (throughput), as the ceiling's are.
void measure_speedups(Results& r) {
  for (std::size_t o = 0; o < r.objectives.size(); ++o) {
    const AslProblem& p = r.objectives[o].problem;
    const std::vector<double> pool = point_pool(p);
    std::vector<std::unique_ptr<BlockEvaluator>> evaluators;
    for (const int k : kWorkers) {
      const auto start = Clock::now();
      evaluators.push_back(std::make_unique<BlockEvaluator>(p.bridge, with_workers(k)));
      if (o == 0) r.start_ms[k].push_back(1e3 * seconds_since(start));
    }
    for (std::size_t ki = 1; ki < kWorkers.size(); ++ki) {
      const int k = kWorkers[ki];
      r.own[{o, k}].push_back(own_ceiling(p, pool, k));
      for (const int block : kBlocks) {
        for (int round = 0; round < kRounds; ++round) {
          const double ceiling = compute_ceiling(k);
          const double alone = mean(block_times(*evaluators[0], pool, p.n, block, 0.05, 2));
          const double spread = mean(block_times(*evaluators[ki], pool, p.n, block, 0.05, 2));
          r.speed[{o, block, k}].push_back({alone / spread, ceiling});
        }
      }
    }
  }
}

// One repetition of part 2: every block spread, against the same block kept here.
void measure_spreading(Results& r) {
  for (std::size_t o = 0; o < r.objectives.size(); ++o) {
    const Objective& objective = r.objectives[o];
    if (objective.us_per_point > 200) continue;  // spreading pays long before
    const AslProblem& p = objective.problem;
    const std::vector<double> pool = point_pool(p);
    BlockEvaluator here(p.bridge, with_workers(1));
    for (std::size_t ki = 1; ki < kWorkers.size(); ++ki) {
      const int k = kWorkers[ki];
      BlockEvaluator spreading(p.bridge, spreading_every_block(k));
      for (const int size : kSpreadBlocks) {
        for (const double gap : kGaps) {
          const double serial = seconds_per_block(here, pool, p.n, size, 0.05, gap);
          const double spread = seconds_per_block(spreading, pool, p.n, size, 0.05, gap);
          r.spread[{o, size, k, gap}].push_back(spread / serial);
        }
      }
    }
  }
}

template <class Field>
double median_of(const std::vector<Sample>& samples, Field field) {
  std::vector<double> v;
  for (const Sample& x : samples) v.push_back(field(x));
  return median(v);
}
double median_speedup(const std::vector<Sample>& s) {
  return median_of(s, [](const Sample& x) { return x.speedup; });
}
double median_ceiling(const std::vector<Sample>& s) {
  return median_of(s, [](const Sample& x) { return x.ceiling; });
}
double median_share(const std::vector<Sample>& s) {
  return median_of(s, [](const Sample& x) { return x.speedup / x.ceiling; });
}

std::string table_rule(std::size_t columns) {
  std::string rule = "|---|";
  for (std::size_t c = 1; c < columns; ++c) rule += "---:|";
  return rule + "\n";
}

// The objectives the goal is set on: those of about 1 ms.
bool costly(const Objective& o) { return o.us_per_point > 500; }

void write_speedups(std::ofstream& md, const Results& r) {
  md << "## Speed-up over one process\n\n"
     << "Each cell: speed-up at k workers / the machine's ceiling / the objective's own\n"
     << "ceiling (k copies evaluating it on their own), both measured just before; in\n"
     << "brackets the speed-up's share of the machine's ceiling.\n\n"
     << "| objective, block | k=2 | k=4 | k=8 |\n"
     << table_rule(4);
  for (const int block : kBlocks) {
    md << "| cap of a block of " << block;
    for (std::size_t ki = 1; ki < kWorkers.size(); ++ki) {
      md << " | " << format("%.2f", cap(block, kWorkers[ki]));
    }
    md << " |\n";
  }
  for (std::size_t o = 0; o < r.objectives.size(); ++o) {
    for (const int block : kBlocks) {
      md << "| " << r.objectives[o].name << ", " << block;
      for (std::size_t ki = 1; ki < kWorkers.size(); ++ki) {
        const std::vector<Sample>& s = r.speed.at({o, block, kWorkers[ki]});
        md << " | " << format("%.2f", median_speedup(s)) << " / "
           << format("%.2f", median_ceiling(s)) << " / "
           << format("%.2f", median(r.own.at({o, kWorkers[ki]}))) << " ("
           << format("%.0f", 100 * median_share(s)) << "%)";
      }
      md << " |\n";
    }
  }
}

void write_goals(std::ofstream& md, const Results& r) {
  md << "\n## Goals\n\n";
  for (std::size_t o = 0; o < r.objectives.size(); ++o) {
    if (!costly(r.objectives[o])) continue;
    for (const int k : {4, 8}) {
      for (const int block : kBlocks) {
        const std::vector<Sample>& s = r.speed.at({o, block, k});
        const double share = median_share(s);
        md << "- " << r.objectives[o].name << ", blocks of " << block << ", k = " << k << ": "
           << format("%.0f", 100 * share) << "% of the machine's ceiling (goal 85%; the block"
           << " size allows " << format("%.0f", 100 * cap(block, k) / median_ceiling(s))
           << "%, the objective's own ceiling "
           << format("%.0f", 100 * median(r.own.at({o, k})) / median_ceiling(s)) << "%) -- "
           << (share >= 0.85 ? "met" : "NOT met") << "\n";
      }
    }
  }
  for (std::size_t o = 0; o < r.objectives.size(); ++o) {
    if (r.objectives[o].us_per_point > 5) continue;
    double slowest = 0;
    for (const auto& [key, samples] : r.speed) {
      if (std::get<0>(key) == o) slowest = std::max(slowest, 1 / median_speedup(samples));
    }
    md << "- " << r.objectives[o].name << " (cheap): at worst " << format("%.3f", slowest)
       << " times the time of k = 1 on any block and k -- "
       << (slowest <= 1.03 ? "no slower (within the 3% of timing noise)" : "SLOWER") << "\n";
  }
}

void write_spreading(std::ofstream& md, std::ofstream& dat, const Results& r) {
  const double gap_ms = 1e3 * kGaps[1];
  md << "\n## Where spreading starts to pay\n\n"
     << "Every block spread (serial_work = wake_work = 0): its time over the same block kept\n"
     << "in one process, against the block's work in one process (points x us per\n"
     << "evaluation), with the blocks back to back (the workers watch for them) / with "
     << format("%.0f", gap_ms) << " ms\n"
     << "of other work before each (they have gone to sleep). Below 1 spreading wins.\n\n"
     << "| objective | block | work us | k=2 | k=4 | k=8 |\n"
     << table_rule(6);
  std::map<std::pair<int, double>, std::vector<std::pair<double, double>>> curves;  // k, gap
  std::map<double, double> lost_at;  // gap: the largest work at which spreading lost, any k
  for (std::size_t o = 0; o < r.objectives.size(); ++o) {
    if (r.spread.count({o, kSpreadBlocks[0], 2, 0.0}) == 0) continue;
    for (const int size : kSpreadBlocks) {
      const double work = size * r.objectives[o].us_per_point;
      md << "| " << r.objectives[o].name << " | " << size << " | " << format("%.3g", work);
      for (std::size_t ki = 1; ki < kWorkers.size(); ++ki) {
        const int k = kWorkers[ki];
        md << " |";
        for (const double gap : kGaps) {
          const double ratio = median(r.spread.at({o, size, k, gap}));
          md << (gap == 0 ? " " : " / ") << format("%.2f", ratio);
          curves[{k, gap}].emplace_back(work, ratio);
          if (ratio >= 1) lost_at[gap] = std::max(lost_at[gap], work);
        }
      }
      md << " |\n";
    }
  }
  md << "\nThe largest block work at which spreading lost: " << format("%.3g", lost_at[kGaps[0]])
     << " us with the workers watching (kSerialWork = " << format("%.0f", kSerialWork * 1e6)
     << " us), " << format("%.3g", lost_at[kGaps[1]])
     << " us once they sleep (kWakeWork = " << format("%.0f", kWakeWork * 1e6) << " us).\n";
  for (auto& [key, points] : curves) {
    std::sort(points.begin(), points.end());
    dat << "# k=" << key.first << (key.second > 0 ? ", workers asleep" : ", workers watching")
        << "\n";
    for (const auto& [work, ratio] : points) dat << work << "\t" << ratio << "\n";
    dat << "\n\n";
  }
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

void write_reports(const Results& r, const std::string& dir, int repetitions,
                   const std::string& load_before) {
  std::ofstream md(dir + "/parallel.md");
  md << "# Parallel evaluation: the block evaluator on 2, 4 and 8 workers\n\n"
     << "`ostrel_parallel` (bench/parallel_bench.cpp) on " << std::thread::hardware_concurrency()
     << " cores shared with other work (load average " << load_before << " before the run,\n"
     << load_average() << " after). The objectives are .nl problems\n"
     << "over n = " << kN << " variables (Rosenbrock also for n = 2). The long sums add T terms,\n"
     << "T calibrated in the run, with a = c1 x_p + c2 x_q: sin(exp(cos(a log(1.5 + cos a))))\n"
     << "(costly operators, a short expression graph), or, for the long graph, sin(a)\n"
     << "exp(-c3 (x_r - c4)^2) (cheap operators, so many more of them for the same cost).\n"
     << "Each speed-up is the median over " << repetitions << " repetitions of the median time\n"
     << "per block at k = 1 over that at k workers (this process included, default settings),\n"
     << "the two measured in turn, " << kRounds
     << " times over. *Machine ceiling*: the speed-up of\n"
     << "a pure compute loop on k threads. *Own ceiling*: k copies of this process each\n"
     << "evaluating the objective on its own, against one: what the objective allows k\n"
     << "processes with no coordination at all. Both are measured just before each k.\n"
     << "*Cap*: what the block size allows, B / ceil(B / k).\n\n"
     << "## Objectives\n\n| objective | terms | us per evaluation |\n|---|---:|---:|\n";
  for (const Objective& o : r.objectives) {
    md << "| " << o.name << " | " << (o.terms ? std::to_string(o.terms) : "-") << " | "
       << format("%.3g", o.us_per_point) << " |\n";
  }
  md << "\n";
  write_speedups(md, r);
  write_goals(md, r);
  std::ofstream(dir + "/parallel_thresholds.gp")
      << "serial_work_us = " << kSerialWork * 1e6 << "\nwake_work_us = " << kWakeWork * 1e6 << "\n";
  std::ofstream spread_dat(dir + "/parallel_spread.dat");
  write_spreading(md, spread_dat, r);
  md << "\n## Starting the workers\n\n| k | ms |\n|---:|---:|\n";
  for (const auto& [k, ms] : r.start_ms)
    md << "| " << k << " | " << format("%.2f", median(ms)) << " |\n";
  md << "\n`parallel.png`: left, the speed-ups of the two long sums beside the ceiling and\n"
     << "the caps; right, the spread-over-kept ratios against the block's work.\n";

  // The costly objectives' speed-ups for the picture, with the ceilings.
  std::ofstream speed(dir + "/parallel_speedup.dat");
  speed << "k\tmachine ceiling\tcap 42\tcap 100";
  std::vector<std::size_t> drawn;
  for (std::size_t o = 0; o < r.objectives.size(); ++o) {
    if (r.objectives[o].us_per_point < 50) continue;
    drawn.push_back(o);
    for (const int block : kBlocks) speed << "\t" << r.objectives[o].name << ", " << block;
  }
  speed << "\n1\t1\t1\t1";
  for (std::size_t d = 0; d < drawn.size() * kBlocks.size(); ++d) speed << "\t1";
  speed << "\n";
  for (std::size_t ki = 1; ki < kWorkers.size(); ++ki) {
    const int k = kWorkers[ki];
    std::vector<double> ceilings;
    for (const auto& [key, samples] : r.speed) {
      if (std::get<2>(key) == k) ceilings.push_back(median_ceiling(samples));
    }
    speed << k << "\t" << median(ceilings) << "\t" << cap(kSwarmBlock, k) << "\t"
          << cap(kPollBlock, k);
    for (const std::size_t o : drawn) {
      for (const int block : kBlocks) speed << "\t" << median_speedup(r.speed.at({o, block, k}));
    }
    speed << "\n";
  }
}

}  // namespace
}  // namespace ostrel::bench

int main(int argc, char** argv) {
  using namespace ostrel::bench;
  try {
    const Flags flags(argc, argv);
    const std::string work = flags.text("work"), results = flags.text("results");
    const int repetitions = static_cast<int>(flags.number("repetitions", 5));
    mkdir(work.c_str(), 0755);
    mkdir(results.c_str(), 0755);

    const std::string load_before = load_average();
    Results r;
    r.objectives.push_back({"rosenbrock2", 0, written(work, "rosenbrock2", 2, rosenbrock(2)), 0});
    r.objectives.push_back(
        {"rosenbrock50", 0, written(work, "rosenbrock50", kN, rosenbrock(kN)), 0});
    for (Objective& o : r.objectives) o.us_per_point = us_per_point(o);
    r.objectives.push_back(calibrated(work, "sum 10us", Terms::nested, 10));
    r.objectives.push_back(calibrated(work, "sum 0.1ms", Terms::nested, 100));
    r.objectives.push_back(calibrated(work, "sum 1ms", Terms::nested, 1000));
    r.objectives.push_back(calibrated(work, "sum 1ms, long graph", Terms::plain, 1000));
    for (const Objective& o : r.objectives) {
      std::printf("parallel: %s, %d terms, %.3g us per evaluation\n", o.name.c_str(), o.terms,
                  o.us_per_point);
    }
    for (int rep = 0; rep < repetitions; ++rep) {
      std::printf("parallel: repetition %d of %d\n", rep + 1, repetitions);
      std::fflush(stdout);
      measure_speedups(r);
      measure_spreading(r);
    }
    write_reports(r, results, repetitions, load_before);
    for (Objective& o : r.objectives) release_problem(o.problem);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ostrel_parallel: %s\n", e.what());
    return 1;
  }
  return 0;
}
