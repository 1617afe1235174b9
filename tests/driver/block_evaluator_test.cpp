// The block evaluator on .nl problems read through ASL: the same values as
// the serial bridge, bit for bit, for any number of workers and any block;
// the first failing position decides a block; workers never outlive it.
#include "driver/block_evaluator.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "children.h"
#include "driver/objective.h"
#include "nl_fixture.h"
#include "tests/support/nl_writer.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
namespace nl = testing::nl;

constexpr double kUntouched = 12345.678;

// sum over j of (x_j - c_j)^2 exp(-x_{j+1}^2 / 10) + sqrt(1 + x_j^2) / (2 + x_{j+2}^2),
// plus log(1 + x_0^2 x_1^2): enough operators that a value is no accident.
nl::Expr wavy(int n) {
  std::vector<nl::Expr> terms;
  const auto x = [n](int j) { return nl::variable(j % n); };
  const auto square = [](const nl::Expr& e) { return nl::pow(e, nl::number(2)); };
  for (int j = 0; j < n; ++j) {
    const nl::Expr shifted = square(nl::sub(x(j), nl::number(0.1 * j - 1)));
    const nl::Expr damping = nl::exp(nl::div(nl::neg(square(x(j + 1))), nl::number(10)));
    const nl::Expr ratio = nl::div(nl::sqrt(nl::add(nl::number(1), square(x(j)))),
                                   nl::add(nl::number(2), square(x(j + 2))));
    terms.push_back(nl::add(nl::mul(shifted, damping), ratio));
  }
  terms.push_back(nl::log(nl::add(nl::number(1), nl::mul(square(x(0)), square(x(1))))));
  return nl::sum(terms);
}

// Problems written for this test, read back and then removed from the disk.
std::unique_ptr<testing::NlFixture> written(const std::string& name, int n, bool maximize,
                                            const std::vector<nl::Constraint>& constraints = {}) {
  std::string folder = (fs::temp_directory_path() / "ostrel-parallel-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  nl::Problem p;
  p.name = name;
  p.n = n;
  p.lb.assign(static_cast<std::size_t>(n), -2.0);
  p.ub.assign(static_cast<std::size_t>(n), 3.0);
  p.objectives.push_back({wavy(n), maximize});
  p.constraints = constraints;
  nl::write_nl(folder + "/" + name + ".nl", p);
  auto fixture = testing::NlFixture::at(folder + "/" + name);
  fs::remove_all(folder);
  return fixture;
}

struct Problem {
  std::string name;
  std::unique_ptr<testing::NlFixture> fixture;
  int n() const { return fixture->variables(); }
};

std::vector<Problem> problems() {
  std::vector<Problem> all;
  all.push_back({"bowl", std::make_unique<testing::NlFixture>("bowl")});
  all.push_back({"maximise", std::make_unique<testing::NlFixture>("maximise")});
  all.push_back({"mixed", std::make_unique<testing::NlFixture>("mixed")});
  all.push_back({"wavy50", written("wavy50", 50, false)});
  all.push_back({"wavy7_max", written("wavy7_max", 7, true)});
  return all;
}

std::vector<double> random_points(int n, int count, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> in_box(-2.0, 3.0);
  std::vector<double> points(static_cast<std::size_t>(n) * count);
  for (double& x : points) x = in_box(gen);
  return points;
}

// Today's bridge, one point after another: what every run must reproduce.
std::vector<double> serial_values(ASL* asl, int n, const std::vector<double>& points) {
  ObjectiveBridge bridge = bind_objective(asl);
  std::vector<double> values(points.size() / static_cast<std::size_t>(n));
  eval_objective(&bridge, n, static_cast<int>(values.size()), points.data(), values.data());
  return values;
}

bool same_bits(const double* a, const double* b, int count) {
  return std::memcmp(a, b, sizeof(double) * static_cast<std::size_t>(count)) == 0;
}

EvaluatorSettings spreading(int workers, int largest_block = 256) {
  EvaluatorSettings s;
  s.workers = workers;
  s.largest_block = largest_block;
  s.serial_work = 0.0;
  s.wake_work = 0.0;
  return s;
}

// One point goes to one process anyway; two or more are spread once their
// expected work reaches the threshold.
TEST(WorthSpreading, TwoPointsOrMoreOfAtLeastTheSerialWork) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    int k;
    double work, serial_work;
    bool spread;
  } cases[] = {
      {2, 0.0, 0.0, true},   {1, 0.0, 0.0, false},  {1, inf, 0.0, false}, {0, 0.0, 0.0, false},
      {3, 1e-3, 1e-3, true}, {3, 9e-4, 1e-3, false}, {256, inf, kSerialWork, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(worth_spreading(c.k, c.work, c.serial_work), c.spread)
        << c.k << " points, work " << c.work << " against " << c.serial_work;
  }
}

// The stall fixture's imported function tells which process evaluated a
// point (tests/driver/stall_function.c): here it waits until a worker has
// evaluated one, so that a block of two points returns at once when it is
// spread, and only after seconds, with no mark, when this process keeps it.
TEST(BlockEvaluator, ABlockOfTwoPointsGoesToTheWorkers) {
  const std::string mark = (fs::temp_directory_path() / ("ostrel-spread-" + std::to_string(getpid()))).string();
  fs::remove(mark);
  setenv("AMPLFUNC", OSTREL_STALL_LIB, 1);
  setenv("OSTREL_SPREAD_OWNER", std::to_string(getpid()).c_str(), 1);
  setenv("OSTREL_SPREAD_MARK", mark.c_str(), 1);
  {
    testing::NlFixture problem("stall");
    BlockEvaluator evaluator(bind_objective(problem.asl()), spreading(2));
    const double points[2] = {0.5, 1.5};
    double values[2] = {kUntouched, kUntouched};
    EXPECT_EQ(evaluator.evaluate(2, points, values), 2);
    EXPECT_EQ(values[0], 0.25);
    EXPECT_EQ(values[1], 0.25);
  }
  EXPECT_TRUE(fs::exists(mark)) << "no worker evaluated a point";
  fs::remove(mark);
  unsetenv("OSTREL_SPREAD_MARK");
  unsetenv("OSTREL_SPREAD_OWNER");
  unsetenv("AMPLFUNC");
}

TEST(BlockEvaluator, GivesTheSerialValuesBitForBitWhateverTheWorkersAndTheBlock) {
  for (const Problem& problem : problems()) {
    const int n = problem.n();
    const std::vector<double> points = random_points(n, 100, 7);
    const std::vector<double> reference = serial_values(problem.fixture->asl(), n, points);
    for (const int workers : {1, 2, 3, 8}) {
      EvaluatorSettings by_default;
      by_default.workers = workers;
      // Spread every block, also in parts of 16 points; the default settings
      // keep these cheap blocks here after the first.
      for (const EvaluatorSettings& settings :
           {spreading(workers), spreading(workers, 16), by_default}) {
        BlockEvaluator evaluator(bind_objective(problem.fixture->asl()), settings);
        for (const int k : std::set<int>{0, 1, workers - 1, workers, workers + 1, 42, 100}) {
          SCOPED_TRACE(problem.name + ", " + std::to_string(workers) + " workers, part " +
                       std::to_string(settings.largest_block) + ", block " + std::to_string(k));
          std::vector<double> values(static_cast<std::size_t>(k) + 1, kUntouched);
          BlockEvaluator::objective(&evaluator, n, k, points.data(), values.data());
          EXPECT_TRUE(same_bits(values.data(), reference.data(), k));
          EXPECT_EQ(values[static_cast<std::size_t>(k)], kUntouched);
        }
      }
    }
  }
}

TEST(BlockEvaluator, ManyBlocksOfEverySizeMatchTheSerialValues) {
  const auto problem = written("wavy50", 50, false);
  const int n = 50, pool = 400;
  const std::vector<double> points = random_points(n, pool, 11);
  const std::vector<double> reference = serial_values(problem->asl(), n, points);
  BlockEvaluator evaluator(bind_objective(problem->asl()), spreading(4, 42));
  std::mt19937 gen(5);
  std::vector<double> values(101);
  int mismatches = 0;
  for (int block = 0; block < 2000; ++block) {
    const int k = std::uniform_int_distribution<int>(0, 100)(gen);
    const int first = std::uniform_int_distribution<int>(0, pool - k)(gen);
    std::fill(values.begin(), values.end(), kUntouched);
    const int done =
        evaluator.evaluate(k, points.data() + static_cast<std::size_t>(first) * n, values.data());
    if (done != k || !same_bits(values.data(), reference.data() + first, k) ||
        values[static_cast<std::size_t>(k)] != kUntouched) {
      ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// With nonlinear constraints kept, a block's parts (the ranked value, the
// objective, the bodies) land by position as its values do, whether blocks
// of values and of parts follow each other through the same shared buffers.
TEST(BlockEvaluator, GivesTheSerialPartsBitForBitBesideTheValues) {
  const double none = -std::numeric_limits<double>::infinity();
  const auto problem = written(
      "wavy7_kept", 7, false,
      {{{}, none, 4.0, nl::squared_distance({0, 0, 0, 0, 0, 0, 0})},
       {{}, 0.5, 0.5, nl::mul(nl::variable(0), nl::exp(nl::variable(3)))}});
  const int n = 7;
  const ObjectiveBridge bridge = keep_nonlinear_constraints(bind_objective(problem->asl()), 1e-6);
  const int width = parts_width(bridge);
  ASSERT_EQ(width, 4);
  const std::vector<double> points = random_points(n, 50, 3);
  std::vector<double> reference(50 * static_cast<std::size_t>(width));
  ASSERT_EQ(eval_parts(const_cast<ObjectiveBridge*>(&bridge), n, 50, points.data(), reference.data()), 50);
  std::vector<double> values_reference(50);
  eval_objective(const_cast<ObjectiveBridge*>(&bridge), n, 50, points.data(), values_reference.data());
  for (const int workers : {1, 2, 3}) {
    BlockEvaluator evaluator(bridge, spreading(workers, 16));
    for (const int k : {0, 1, 2, 7, 16, 50}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, block " + std::to_string(k));
      std::vector<double> parts(static_cast<std::size_t>(k + 1) * width, kUntouched);
      EXPECT_EQ(BlockEvaluator::parts(&evaluator, n, k, points.data(), parts.data()), k);
      EXPECT_TRUE(same_bits(parts.data(), reference.data(), k * width));
      EXPECT_EQ(parts[static_cast<std::size_t>(k) * width], kUntouched);
      std::vector<double> values(static_cast<std::size_t>(k) + 1, kUntouched);
      EXPECT_EQ(BlockEvaluator::objective(&evaluator, n, k, points.data(), values.data()), k);
      EXPECT_TRUE(same_bits(values.data(), values_reference.data(), k));
      EXPECT_EQ(values[static_cast<std::size_t>(k)], kUntouched);
    }
  }
}

// log(x) on [-1, 10] (fixture log_domain): a block of 40 points, 1.0, 1.1,
// ..., with x = -0.25, -0.5, ... at the failing positions.
std::vector<double> log_points(const std::vector<int>& failing) {
  std::vector<double> x(40);
  for (int p = 0; p < 40; ++p) x[static_cast<std::size_t>(p)] = 1.0 + 0.1 * p;
  double bad = -0.25;
  for (const int p : failing) {
    x[static_cast<std::size_t>(p)] = bad;
    bad -= 0.25;
  }
  return x;
}

TEST(BlockEvaluator, ReportsTheLowestFailingPositionAndKeepsNothingBeyondIt) {
  struct Case {
    std::vector<int> failing;
    int evaluated;
  };
  const std::vector<Case> cases = {{{}, 40},     {{0}, 0},     {{39}, 39},
                                   {{7, 20}, 7}, {{31, 9}, 9}, {{20, 33}, 20}};
  testing::NlFixture problem("log_domain");
  const std::vector<double> good = serial_values(problem.asl(), 1, log_points({}));
  for (const int workers : {1, 2, 3, 8}) {
    for (const int part : {256, 16}) {  // 16: the block goes in parts
      EvaluatorSettings settings = spreading(workers, part);
      BlockEvaluator evaluator(bind_objective(problem.asl()), settings);
      for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(workers) + " workers, part " + std::to_string(part) +
                     ", lowest failure " + std::to_string(c.evaluated));
        const std::vector<double> x = log_points(c.failing);
        std::vector<double> values(40, kUntouched);
        EXPECT_EQ(evaluator.evaluate(40, x.data(), values.data()), c.evaluated);
        EXPECT_TRUE(same_bits(values.data(), good.data(), c.evaluated));
        EXPECT_TRUE(std::all_of(values.begin() + c.evaluated, values.end(),
                                [](double v) { return v == kUntouched; }));
      }
      // A failure ends its block, not the evaluator.
      std::vector<double> values(40);
      EXPECT_EQ(evaluator.evaluate(40, log_points({}).data(), values.data()), 40);
      EXPECT_TRUE(same_bits(values.data(), good.data(), 40));
    }
  }
}

TEST(BlockEvaluator, AslSaysWhyOnlyOfTheLowestFailingPoint) {
  testing::NlFixture problem("log_domain");
  const std::vector<double> x = log_points({7, 20});  // log(-0.25) at 7, log(-0.5) at 20
  for (const int workers : {1, 3}) {
    BlockEvaluator evaluator(bind_objective(problem.asl()), spreading(workers));
    std::vector<double> values(40);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(evaluator.evaluate(40, x.data(), values.data()), 7);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("can't evaluate log(-0.25)"), std::string::npos) << workers << " workers";
    EXPECT_EQ(said.find("log(-0.5)"), std::string::npos) << workers << " workers";
  }
}

TEST(BlockEvaluator, LeavesNoWorkerBehind) {
  testing::NlFixture problem("bowl");
  {
    BlockEvaluator evaluator(bind_objective(problem.asl()), spreading(4));
    EXPECT_EQ(testing::children_of(getpid()).size(), 3U);
    const std::vector<double> points = random_points(2, 42, 3);
    std::vector<double> values(42);
    EXPECT_EQ(evaluator.evaluate(42, points.data(), values.data()), 42);
  }
  EXPECT_TRUE(testing::children_of(getpid()).empty());  // neither running nor a zombie
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// Waits up to 10 s for the adopted process `pid` to end; false if it did not.
bool ends_soon(pid_t pid, int* status) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  return false;
}

TEST(BlockEvaluator, WorkersEndWithTheProcessThatStartedThem) {
  // Orphans come to this process, so that it can wait for the workers.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t owner = fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    testing::NlFixture problem("bowl");
    BlockEvaluator evaluator(bind_objective(problem.asl()), spreading(3));
    if (write(ready[1], "r", 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  const std::vector<pid_t> workers = testing::children_of(owner);
  EXPECT_EQ(workers.size(), 2U);
  kill(owner, SIGKILL);  // no destructor runs
  waitpid(owner, nullptr, 0);
  for (const pid_t worker : workers) {
    int status = 0;
    if (!ends_soon(worker, &status)) {
      ADD_FAILURE() << "worker " << worker << " outlived its parent";
    } else {
      // Killed by the death signal, or, when the owner died before the worker
      // had armed it, ended by the worker's own check of its parent.
      const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      const bool orphaned = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      EXPECT_TRUE(killed || orphaned) << "status " << status;
    }
  }
  close(ready[0]);
  close(ready[1]);
}

TEST(BlockEvaluator, WorkersLeaveTheTerminalsSignalsToThisProcess) {
  const auto problem = written("wavy50", 50, false);
  const std::vector<double> points = random_points(50, 42, 13);
  const std::vector<double> reference = serial_values(problem->asl(), 50, points);
  BlockEvaluator evaluator(bind_objective(problem->asl()), spreading(3));
  const std::vector<pid_t> workers = testing::children_of(getpid());
  ASSERT_EQ(workers.size(), 2U);
  ::testing::internal::CaptureStderr();
  for (const pid_t worker : workers) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) kill(worker, signal);
  }
  std::vector<double> values(42);
  EXPECT_EQ(evaluator.evaluate(42, points.data(), values.data()), 42);
  EXPECT_TRUE(same_bits(values.data(), reference.data(), 42));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // no worker was found ended
  for (const pid_t worker : workers) EXPECT_EQ(waitpid(worker, nullptr, WNOHANG), 0);
}

}  // namespace
}  // namespace ostrel
