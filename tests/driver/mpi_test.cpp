// `ostrel-mpi` under mpirun on this machine: the run of the one-process
// `ostrel` on any number of ranks, stops that keep the best point, and a job
// that loses a rank writing no solution.
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "children.h"
#include "driver/mpi_evaluator.h"
#include "tests/support/e2e_support.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::ampl_args;
using testing::children_of;
using testing::contains;
using testing::Environment;
using testing::fixed_calendar_time;
using testing::in_order;
using testing::Process;
using testing::reported_best;
using testing::RunResult;
using testing::SolFile;
using testing::solution;
using testing::Workspace;

const std::string kMpiexec = OSTREL_MPIEXEC;
#ifdef OSTREL_MPI_BINARY
const std::string kMpiBinary = OSTREL_MPI_BINARY;
#else
const std::string kMpiBinary;
#endif

// Empty when the job can run here, else why not.
std::string why_no_mpi() {
  if (kMpiBinary.empty()) return "ostrel-mpi was not built: CMake found no MPI (make deps installs Open MPI)";
  if (kMpiexec.empty() || !fs::exists(kMpiexec)) return "no mpirun on this machine";
  return "";
}

#define SKIP_WITHOUT_MPI()                                  \
  do {                                                      \
    const std::string why = why_no_mpi();                   \
    if (!why.empty()) GTEST_SKIP() << why;                  \
  } while (false)

// Open MPI refuses root unless told twice; CI runs as root. Its shared-memory
// transport is all one machine needs, and starts a job in a third of the
// time that probing the network transports takes.
Environment job_environment(Environment env) {
  env.push_back({"OMPI_ALLOW_RUN_AS_ROOT", "1"});
  env.push_back({"OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1"});
  env.push_back({"OMPI_MCA_pml", "ob1"});
  env.push_back({"OMPI_MCA_btl", "self,vader"});
  // Open MPI leaves its own allocations to the end of the process, which a
  // sanitizer build would take for leaks of the ranks'.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  env.push_back({"ASAN_OPTIONS", std::string(sanitizer == nullptr ? "" : sanitizer) + ":detect_leaks=0"});
  env.push_back({"OPENBLAS_CORETYPE", "Prescott"});
  return env;
}

// mpirun's own notes come on standard error: -q keeps the one that follows a
// run ending with a status other than 0, but not the one about a lost rank.
std::vector<std::string> job_args(int ranks, const std::vector<std::string>& args, bool quiet = true) {
  std::vector<std::string> job = {"--oversubscribe", "-n", std::to_string(ranks), kMpiBinary};
  if (quiet) job.insert(job.begin(), "-q");
  job.insert(job.end(), args.begin(), args.end());
  return job;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Trace {
  int status;
  std::string out;
  std::string err;
  std::string sol;
};

Trace trace_of(const RunResult& run, const Workspace& where, const std::string& stub) {
  EXPECT_TRUE(run.exited) << "killed by signal " << run.signal << "\n" << run.out << run.err;
  return {run.status, run.out, run.err, file_text(where.path(stub + ".sol"))};
}

struct SameRunCase {
  std::string name;
  std::string folder;  // from the repository's top
  std::string stub;
  std::vector<std::string> assignments;
};

void PrintTo(const SameRunCase& c, std::ostream* os) { *os << c.name; }

class SameRun : public ::testing::TestWithParam<SameRunCase> {};

// Values come back by position, so a block cut into runs over the ranks, each
// with or without its own worker processes, gives the one-process run: the
// same trace, the same messages about failed points, the same .sol.
TEST_P(SameRun, OnAnyNumberOfRanksAsInOneProcess) {
  SKIP_WITHOUT_MPI();
  const SameRunCase& c = GetParam();
  const std::string folder = std::string(OSTREL_SOURCE_DIR) + "/" + c.folder;
  Environment env = job_environment(fixed_calendar_time(1700000000));
  // A job whose rank 0 ends with a status other than 0 would wait a second
  // for the ranks that it stops to go; here they have gone already.
  env.push_back({"OMPI_MCA_odls_base_sigkill_timeout", "0"});
  const std::vector<std::string> args = ampl_args(c.stub, c.assignments);

  Workspace alone({c.stub}, folder);
  const Trace expected = trace_of(testing::run_ostrel(alone, args, env), alone, c.stub);
  ASSERT_FALSE(expected.sol.empty());
  for (const int ranks : {1, 2, 3, 5}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks");
    Workspace where({c.stub}, folder);
    const Trace job = trace_of(Process(kMpiexec, where, job_args(ranks, args), env).finish(), where, c.stub);
    EXPECT_EQ(job.status, expected.status);
    EXPECT_EQ(job.out, expected.out);
    EXPECT_EQ(job.err, expected.err);
    EXPECT_EQ(job.sol, expected.sol);
  }
}

// log_domain fails at every point x <= 0: with evalerrors=1 the run goes on
// past dozens of failures, which land in every rank's runs, rank 3's too.
INSTANTIATE_TEST_SUITE_P(
    Runs, SameRun,
    ::testing::Values(
        SameRunCase{"bounded", "tests/driver/fixtures", "bowl", {"iprint=1"}},
        SameRunCase{"linear_with_threads", "tests/linear/fixtures", "hs044", {"threads=2", "iprint=1"}},
        SameRunCase{"equalities_restarts", "tests/reduction/fixtures", "hs048", {"restarts=2", "iprint=1"}},
        SameRunCase{"restarts", "examples", "rosenbrock", {"restarts=2", "iprint=10"}},
        SameRunCase{"nonlinear_kept", "tests/driver/fixtures", "one_nonlinear", {"nonlinear=1", "iprint=1"}},
        SameRunCase{"nonlinear_local_step", "tests/driver/fixtures", "one_nonlinear",
                    {"nonlinear=1", "restarts=1000", "iprint=1"}},
        SameRunCase{"failures_go_on", "tests/driver/fixtures", "log_domain", {"evalerrors=1", "iprint=1"}},
        SameRunCase{"failure_ends", "tests/driver/fixtures", "log_domain", {}}),
    [](const ::testing::TestParamInfo<SameRunCase>& info) { return info.param.name; });

// (stall(x) - 1)^2 at a millisecond an evaluation: with tol=1e-300 the poll
// step alone needs over a second to come to rest, and the limits lie far away.
Environment slow_job() {
  return job_environment({{"AMPLFUNC", OSTREL_STALL_LIB}, {"OSTREL_SLOW_US", "1000"}});
}

std::vector<std::string> long_run(int ranks, bool quiet) {
  return job_args(ranks, ampl_args("stall", {"maxit=1000000000", "maxf=2000000000", "tol=1e-300",
                                             "iprint=1"}), quiet);
}

// mpirun passes SIGTERM on to every rank; rank 0 alone stops, at the head of
// its next iteration, with the report and the best point so far.
TEST(Stop, SigtermToTheJobKeepsTheBestPoint) {
  SKIP_WITHOUT_MPI();
  Workspace where({"stall"});
  Process job(kMpiexec, where, long_run(3, true), slow_job());
  ASSERT_TRUE(job.read_until("\n       3   ")) << "the run did not get to its third iteration";
  job.send(SIGTERM);
  const RunResult result = job.finish();

  EXPECT_TRUE(in_order(result.out, {"\n\nStopping due to interrupt\n\n", " function evaluations\n",
                                    "\n\nNormal exit\n"}));
  const SolFile sol = solution(where, "stall");
  EXPECT_EQ(sol.result_num, 402);
  ASSERT_EQ(sol.primal.size(), 1u);
  EXPECT_NEAR(std::pow(sol.primal[0] - 1.0, 2), reported_best(result.out), 1e-4);
}

pid_t rank_among(const std::vector<pid_t>& processes, int rank) {
  const std::string wanted = "OMPI_COMM_WORLD_RANK=" + std::to_string(rank);
  for (const pid_t p : processes) {
    std::ifstream environ("/proc/" + std::to_string(p) + "/environ", std::ios::binary);
    for (std::string entry; std::getline(environ, entry, '\0');) {
      if (entry == wanted) return p;
    }
  }
  return -1;
}

// The ranks are mpirun's own children on this machine. A solution file from an
// earlier run is there: the job must leave none under its name. With blocks
// the rank dies while rank 0 waits for it; with one point a call rank 0
// evaluates every point itself, and its stop, which mpirun asks for, must not
// write the run's best point while a rank is missing.
class LostRank : public ::testing::TestWithParam<const char*> {};

TEST_P(LostRank, EndsTheJobWithAMessageAndNoSolution) {
  SKIP_WITHOUT_MPI();
  Workspace where({"stall"});
  std::ofstream(where.path("stall.sol")) << "an earlier run's solution\n";
  std::vector<std::string> args = long_run(3, false);
  args.push_back(GetParam());
  Process job(kMpiexec, where, args, slow_job());
  ASSERT_TRUE(job.read_until("\n       3   ")) << "the run did not get to its third iteration";
  const pid_t rank_2 = rank_among(children_of(job.pid()), 2);
  ASSERT_GT(rank_2, 0) << "no rank 2 among mpirun's children";
  kill(rank_2, SIGKILL);
  const RunResult result = job.finish();

  EXPECT_FALSE(result.exited && result.status == 0) << result.out;
  EXPECT_TRUE(contains(result.err, "rank 2")) << result.err;
  EXPECT_TRUE(contains(result.err, "exited on signal 9")) << result.err;
  EXPECT_FALSE(where.has("stall.sol"));
}

INSTANTIATE_TEST_SUITE_P(Runs, LostRank, ::testing::Values("vectorized=1", "vectorized=0"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "vectorized=1" ? "blocks" : "one_point_a_call";
                         });

// The other ranks read the problem while rank 0 checks and reads it. A
// problem that rank 0 refuses, before ASL reads it or after, ends the job as
// it ends `ostrel` alone: rank 0's words only, its status, no solution file.
struct RefusalCase {
  std::string name;
  std::string stub;
  bool cut_in_half;    // the file ends halfway through
  bool with_function;  // the imported function's library is named
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refused : public ::testing::TestWithParam<RefusalCase> {};

void lay_problem(const RefusalCase& c, const Workspace& where) {
  if (!c.cut_in_half) return;
  const std::string path = where.path(c.stub + ".nl");
  const std::string text = file_text(path);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text.substr(0, text.size() / 2);
}

TEST_P(Refused, AsByOstrelAloneWithoutAWordFromTheOtherRanks) {
  SKIP_WITHOUT_MPI();
  const RefusalCase& c = GetParam();
  Environment env = job_environment({{"OMPI_MCA_odls_base_sigkill_timeout", "0"}});
  if (c.with_function) env.push_back({"AMPLFUNC", OSTREL_STALL_LIB});
  const std::vector<std::string> args = ampl_args(c.stub, {"iprint=1"});
  const std::vector<std::string> fixtures = c.stub == "absent" ? std::vector<std::string>{} : std::vector<std::string>{c.stub};

  Workspace alone(fixtures);
  lay_problem(c, alone);
  const RunResult expected = testing::run_ostrel(alone, args, env);
  ASSERT_TRUE(expected.exited);
  ASSERT_NE(expected.status, 0) << expected.out;
  EXPECT_FALSE(alone.has(c.stub + ".sol"));

  Workspace where(fixtures);
  lay_problem(c, where);
  const RunResult job = Process(kMpiexec, where, job_args(3, args), env).finish();
  ASSERT_TRUE(job.exited) << "killed by signal " << job.signal;
  EXPECT_EQ(job.status, expected.status);
  EXPECT_EQ(job.out, expected.out);
  EXPECT_EQ(job.err, expected.err);
  EXPECT_FALSE(where.has(c.stub + ".sol"));
}

INSTANTIATE_TEST_SUITE_P(
    Problems, Refused,
    ::testing::Values(RefusalCase{"damaged", "bowl", true, false},
                      RefusalCase{"absent", "absent", false, false},
                      RefusalCase{"no_objective", "no_objective", false, false},
                      RefusalCase{"function_missing", "stall", false, false}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// A rank whose machine lacks the imported function that rank 0 has cannot
// read the problem: its words from ASL reach the user, and the job ends
// without a solution file.
TEST(Refused, ByOneRankAloneEndsTheJobWithItsWords) {
  SKIP_WITHOUT_MPI();
  Workspace where({"stall"});
  const std::vector<std::string> args = ampl_args("stall", {"iprint=1"});
  std::vector<std::string> job = job_args(2, args);
  job.insert(job.end(), {":", "-n", "1", "env", "-u", "AMPLFUNC", kMpiBinary});
  job.insert(job.end(), args.begin(), args.end());
  Environment env = slow_job();
  env.push_back({"OMPI_MCA_odls_base_sigkill_timeout", "0"});
  const RunResult result = Process(kMpiexec, where, job, env).finish();

  ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
  EXPECT_NE(result.status, 0) << result.out;
  EXPECT_TRUE(contains(result.err, "function stall not available")) << result.err;
  EXPECT_FALSE(where.has("stall.sol"));
}

// Three "hosts" of this machine (scripts/mpi_hosts.sh): network namespaces on
// a bridge, each with an address and a host name of its own, two ranks on
// each, Open MPI over TCP between them. The job writes the .sol of `ostrel`
// alone, and its ranks ran on every host. A machine that cannot make the
// hosts (no root, no CAP_NET_ADMIN) skips, saying why.
TEST(AcrossHosts, OverTcpAsInOneProcess) {
  SKIP_WITHOUT_MPI();
  Workspace where({"rosenbrock"}, std::string(OSTREL_SOURCE_DIR) + "/examples");
  std::vector<std::string> args = {OSTREL_BINARY, kMpiBinary, kMpiexec, where.path("rosenbrock")};
  for (const char* assignment : {"seed=7", "restarts=2", "iprint=-1"}) args.push_back(assignment);
  const std::string script = std::string(OSTREL_SOURCE_DIR) + "/scripts/mpi_hosts.sh";
  const RunResult result = Process(script, where, args, job_environment({})).finish();

  ASSERT_TRUE(result.exited) << "killed by signal " << result.signal;
  if (result.status == 77) GTEST_SKIP() << result.err;
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_TRUE(contains(result.out, "same .sol; ranks at 2x")) << result.out;
}

// The runs of a block differ by one point at most, keep the block's order
// and cover it.
TEST(Shares, CutABlockIntoRunsInOrder) {
  struct Case {
    int k, ranks;
    std::vector<int> starts;
  };
  for (const Case& c : {Case{10, 3, {0, 3, 6, 10}}, Case{2, 5, {0, 0, 0, 1, 1, 2}},
                        Case{5, 5, {0, 1, 2, 3, 4, 5}}, Case{7, 1, {0, 7}}}) {
    std::vector<int> starts;
    for (int r = 0; r <= c.ranks; ++r) starts.push_back(share_start(c.k, c.ranks, r));
    EXPECT_EQ(starts, c.starts) << c.k << " points over " << c.ranks << " ranks";
  }
}

}  // namespace
}  // namespace ostrel
