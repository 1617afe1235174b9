#include "driver/mpi_evaluator.h"

#include <mpi.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "driver/nl_check.h"
#include "driver/objective.h"
#include "driver/options.h"
#include "driver/stub_files.h"

// ASL's headers come last: their lower-case macros clash with the standard ones.
#include "asl.h"
#include "getstub.h"

namespace ostrel {
namespace {

// What rank 0 says to the others, and they answer.
enum Tag : int {
  kStart = 1,  // rank 0 has accepted the command line: read the problem
  kBlock,      // a run of points to evaluate: the answer is kValues
  kValues,     // the points done before the first failure, then their values
  kAnswer,     // answer with an empty kAnswer
  kRelease,    // the job ends
  kParts,      // a run of points whose parts to evaluate (Objective::parts): the answer is kValues
};

constexpr int kRoot = 0;

// A rank that waits watches for the message for this long, then naps
// between looks, so that ranks which wait leave the processors to those that
// evaluate: MPI's own waits spin for as long as they last. A nap delays a
// block by less than a tenth of a millisecond, which an objective worth
// spreading over machines does not notice.
constexpr std::chrono::microseconds kWatchForMessage{500};
constexpr std::chrono::microseconds kNap{50};

// Calls `arrived` until it says the wait is over (or fails), watching first and
// napping after.
template <class Arrived>
bool wait_politely(Arrived arrived) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    int done = 0;
    if (arrived(&done) != MPI_SUCCESS) return false;
    if (done != 0) return true;
    if (std::chrono::steady_clock::now() - start > kWatchForMessage) {
      std::this_thread::sleep_for(kNap);
    }
  }
}

void send_empty(int rank, int tag) {
  MPI_Send(nullptr, 0, MPI_DOUBLE, rank, tag, MPI_COMM_WORLD);
}

int size_of_world() {
  int ranks = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  return ranks;
}

// Rank 0's side of the job.
class RankEvaluator {
 public:
  // `local` is what evaluates this rank's runs (start_workers), `bridge`
  // evaluates again the points that failed elsewhere. n must be n_var.
  RankEvaluator(const ObjectiveBridge& bridge, const BlockObjective& local, int n, int ranks);
  RankEvaluator(const RankEvaluator&) = delete;
  RankEvaluator& operator=(const RankEvaluator&) = delete;

  // An ObjectiveFn with the promises of BlockEvaluator::evaluate.
  static int objective(void* context, int n, int k, const double* points, double* values);
  // Its parts (Objective::parts), spread over the ranks as the values are.
  static int parts(void* context, int n, int k, const double* points, double* parts);

  // True when every other rank still answers (a SolutionFile::Vouch).
  static bool all_ranks_answer(void* context);

 private:
  // Each point has `width` values: 1, its value; more, its parts.
  int evaluate(int k, const double* points, double* values, int width);
  int evaluate_here(int k, const double* points, double* values, int width);
  void hand_out(int k, const double* points, int width);
  void gather();
  int collect(int k, const double* points, double* values, int width) const;

  ObjectiveBridge bridge_;
  BlockObjective local_;
  Objective own_;  // local_'s objective, or the bridge's point by point
  int n_;
  int ranks_;
  std::vector<std::vector<double>> replies_;  // per rank: points done, then their values (or parts)
  std::vector<MPI_Request> sent_;             // per rank: its run on the way, or a null request
  std::vector<MPI_Request> answers_;          // per rank: its reply on the way, or a null request
};

}  // namespace

RankEvaluator::RankEvaluator(const ObjectiveBridge& bridge, const BlockObjective& local, int n,
                             int ranks)
    : bridge_(bridge),
      local_(local),
      own_(local.owner ? local.objective : Objective{eval_objective, &bridge_, eval_parts}),
      n_(n),
      ranks_(ranks),
      replies_(static_cast<std::size_t>(ranks)),
      sent_(static_cast<std::size_t>(ranks), MPI_REQUEST_NULL),
      answers_(static_cast<std::size_t>(ranks), MPI_REQUEST_NULL) {}

int RankEvaluator::objective(void* context, int, int k, const double* points, double* values) {
  return static_cast<RankEvaluator*>(context)->evaluate(k, points, values, 1);
}

int RankEvaluator::parts(void* context, int, int k, const double* points, double* parts) {
  auto* self = static_cast<RankEvaluator*>(context);
  return self->evaluate(k, points, parts, parts_width(self->bridge_));
}

int RankEvaluator::evaluate_here(int k, const double* points, double* values, int width) {
  return width > 1 ? own_.parts(own_.context, n_, k, points, values) : own_(n_, k, points, values);
}

// A block of one point, or of points without coordinates, stays here.
int RankEvaluator::evaluate(int k, const double* points, double* values, int width) {
  if (k < 2 || n_ == 0) return evaluate_here(k, points, values, width);
  hand_out(k, points, width);
  const int own = share_start(k, ranks_, 1);
  const int done = evaluate_here(own, points, values, width);
  gather();
  // A failure in this rank's run comes first in the block, and has been reported.
  if (done < own) return done;
  return collect(k, points, values, width);
}

// Each rank's reply is awaited from the start, so that it lands as it comes.
void RankEvaluator::hand_out(int k, const double* points, int width) {
  for (int r = 1; r < ranks_; ++r) {
    const int first = share_start(k, ranks_, r);
    const int count = share_start(k, ranks_, r + 1) - first;
    std::vector<double>& reply = replies_[static_cast<std::size_t>(r)];
    reply.assign(static_cast<std::size_t>(count) * width + 1, 0.0);
    if (count == 0) continue;
    const auto at = static_cast<std::size_t>(r);
    MPI_Irecv(reply.data(), count * width + 1, MPI_DOUBLE, r, kValues, MPI_COMM_WORLD, &answers_[at]);
    MPI_Isend(points + static_cast<long>(first) * n_, count * n_, MPI_DOUBLE, r,
              width > 1 ? kParts : kBlock, MPI_COMM_WORLD, &sent_[at]);
  }
}

// A rank whose answer cannot be had leaves its points to this rank (a reply
// of none done). Mostly a rank that has gone never answers: mpirun ends the
// job meanwhile, and the vouch keeps the solution file from being written.
void RankEvaluator::gather() {
  const auto all_done = [this](std::vector<MPI_Request>& requests) {
    return wait_politely([&](int* done) {
      return MPI_Testall(ranks_, requests.data(), done, MPI_STATUSES_IGNORE);
    });
  };
  if (all_done(answers_) && all_done(sent_)) return;
  for (std::vector<double>& reply : replies_) reply.assign(reply.size(), 0.0);
}

// The other ranks' runs, in order: a point that another rank did not
// evaluate (it failed there, or came after a failure) is evaluated here as a
// one-process run evaluates it, and a failure ends the block there.
int RankEvaluator::collect(int k, const double* points, double* values, int width) const {
  for (int r = 1; r < ranks_; ++r) {
    const std::vector<double>& reply = replies_[static_cast<std::size_t>(r)];
    const int first = share_start(k, ranks_, r);
    const int count = share_start(k, ranks_, r + 1) - first;
    const int done = static_cast<int>(reply[0]);
    for (int i = 0; i < count; ++i) {
      const int p = first + i;
      double* value = values + static_cast<long>(p) * width;
      if (i < done) {
        const double* answer = reply.data() + 1 + static_cast<std::size_t>(i) * width;
        std::copy(answer, answer + width, value);
      } else if (!evaluated_here(bridge_, points + static_cast<long>(p) * n_, value, width > 1)) {
        return p;
      }
    }
  }
  return k;
}

bool RankEvaluator::all_ranks_answer(void* context) {
  const auto* self = static_cast<const RankEvaluator*>(context);
  for (int r = 1; r < self->ranks_; ++r) {
    if (MPI_Send(nullptr, 0, MPI_DOUBLE, r, kAnswer, MPI_COMM_WORLD) != MPI_SUCCESS) return false;
    if (MPI_Recv(nullptr, 0, MPI_DOUBLE, r, kAnswer, MPI_COMM_WORLD, MPI_STATUS_IGNORE) !=
        MPI_SUCCESS) {
      return false;
    }
  }
  return true;
}

BlockObjective start_ranks(const ObjectiveBridge& bridge, const SolverOptions& settings, int n) {
  BlockObjective local = start_workers(bridge, settings, n);
  const int ranks = size_of_world();
  if (ranks == 1) return local;
  auto evaluator = std::make_shared<RankEvaluator>(bridge, local, n, ranks);
  return {Objective{RankEvaluator::objective, evaluator.get(), RankEvaluator::parts}, evaluator,
          RankEvaluator::all_ranks_answer, "a rank of the MPI job does not answer"};
}

void let_ranks_read() {
  for (int r = 1; r < size_of_world(); ++r) send_empty(r, kStart);
}

void release_ranks() {
  int finalized = 1;
  MPI_Finalized(&finalized);
  if (finalized != 0) return;
  for (int r = 1; r < size_of_world(); ++r) send_empty(r, kRelease);
  MPI_Finalize();
}

namespace {

// The rank's own copy of the problem, read as rank 0 read it, with the
// bridge of the same values; without one (`asl` null) the rank evaluates no
// point.
struct RankProblem {
  ASL* asl = nullptr;
  int n = 0;
  ObjectiveBridge bridge;
  BlockObjective local;
  Objective objective;
};

// Waits for rank 0's next message, which `status` then describes; false when
// rank 0 cannot be heard any more.
bool next_word_heard(MPI_Status& status) {
  return wait_politely([&](int* arrived) {
    return MPI_Iprobe(kRoot, MPI_ANY_TAG, MPI_COMM_WORLD, arrived, &status);
  });
}

// A file that rank 0 refuses is not read here: ASL would trust its header.
// Rank 0 says why and lets the rank go.
bool sound_problem_file(const char* stub) {
  const ProblemFileCheck check = check_problem_file(stub_files(stub).problem);
  return check.readable && check.fault.empty();
}

// ASL ends the process on a file it cannot read, after saying why; rank 0
// reads the same file and says so itself. So what ASL says while a rank
// reads is kept, and a rank that ends meanwhile waits for rank 0's next
// word: a release, when rank 0 has ended too, ends the rank quietly; any
// other means that only this rank could not read the file (its machine lacks
// an imported function, say), which then says ASL's words and ends the job.
struct KeptWords {
  FILE* stream = nullptr;
  char* text = nullptr;
  std::size_t size = 0;
};
KeptWords* words_while_reading = nullptr;  // for the exit handler alone

void end_while_reading() {
  KeptWords* words = words_while_reading;
  if (words == nullptr) return;
  std::fclose(words->stream);
  MPI_Status status;
  if (next_word_heard(status) && status.MPI_TAG == kRelease) {
    MPI_Recv(nullptr, 0, MPI_DOUBLE, kRoot, kRelease, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    MPI_Finalize();
    std::_Exit(0);
  }
  std::fwrite(words->text, 1, words->size, stderr);
  std::_Exit(1);
}

// read_problem, with what ASL says kept for end_while_reading.
int read_keeping_words(ASL* asl, char* stub) {
  KeptWords words;
  words.stream = open_memstream(&words.text, &words.size);
  if (words.stream == nullptr) return read_problem(asl, stub);
  std::atexit(end_while_reading);
  FILE* const said_before = Stderr;
  Stderr = words.stream;
  words_while_reading = &words;
  const int n = read_problem(asl, stub);
  words_while_reading = nullptr;
  Stderr = said_before;
  std::fclose(words.stream);
  std::free(words.text);
  return n;
}

void read_rank_problem(char** argv, RankProblem& problem) {
  ASL* asl = ASL_alloc(ASL_read_fg);  // getstops is a macro of it
  SolverOptions settings;
  char* stub = getstops(argv, solver_info(settings));
  if (!sound_problem_file(stub)) return;
  const int n = read_keeping_words(asl, stub);
  // Rank 0 refuses a problem without an objective once it has read it.
  if (n_obj < 1) return;
  problem.asl = asl;
  problem.n = n;
  dense_j();
  problem.bridge = bridge_for(problem.asl, settings);
  // Rank 0 evaluates a failed point again to say why: here every failure is
  // quiet, as if all the messages had been shown.
  problem.bridge.messages = std::make_shared<FailureMessages>(FailureMessages{kFailuresShown});
  arm_fpe_trap();
  problem.local = start_workers(problem.bridge, settings, problem.n);
  problem.objective = problem.local.owner ? problem.local.objective
                                          : Objective{eval_objective, &problem.bridge, eval_parts};
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Rank 0 alone speaks and decides how the run ends.
void step_aside() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::fclose(stdout);
  for (const int stop : kStopSignals) signal(stop, SIG_IGN);
}

// Once released, a rank that mpirun stops goes at once: it does so when rank
// 0 ends with a status other than 0.
void step_back() {
  for (const int stop : kStopSignals) signal(stop, SIG_DFL);
}

// A run of kBlock, or of kParts: then each point's answer is its parts.
// Without the problem the reply is "none done": rank 0 evaluates the run.
void evaluate_run(const RankProblem& problem, int count, int tag) {
  std::vector<double> points(static_cast<std::size_t>(count));
  MPI_Recv(points.data(), count, MPI_DOUBLE, kRoot, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
  // Rank 0 hands out no points without coordinates.
  const int k = problem.asl != nullptr && problem.n > 0 ? count / problem.n : 0;
  const Objective& objective = problem.objective;
  const int width = tag == kParts && k > 0 ? parts_width(problem.bridge) : 1;
  std::vector<double> reply(static_cast<std::size_t>(k) * width + 1, 0.0);
  if (k > 0) {
    const double* x = points.data();
    double* answers = reply.data() + 1;
    reply[0] = tag == kParts ? objective.parts(objective.context, problem.n, k, x, answers)
                             : objective(problem.n, k, x, answers);
  }
  MPI_Send(reply.data(), k * width + 1, MPI_DOUBLE, kRoot, kValues, MPI_COMM_WORLD);
}

// The first word from rank 0: read the problem, or end without it.
bool told_to_start() {
  MPI_Status status;
  return MPI_Recv(nullptr, 0, MPI_DOUBLE, kRoot, MPI_ANY_TAG, MPI_COMM_WORLD, &status) ==
             MPI_SUCCESS &&
         status.MPI_TAG == kStart;
}

// Until rank 0 releases the rank, or cannot be heard any more.
void serve_blocks(const RankProblem& problem) {
  for (;;) {
    MPI_Status status;
    if (!next_word_heard(status)) return;
    if (status.MPI_TAG == kBlock || status.MPI_TAG == kParts) {
      int count = 0;
      MPI_Get_count(&status, MPI_DOUBLE, &count);
      evaluate_run(problem, count, status.MPI_TAG);
      continue;
    }
    MPI_Recv(nullptr, 0, MPI_DOUBLE, kRoot, status.MPI_TAG, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    if (status.MPI_TAG == kAnswer) send_empty(kRoot, kAnswer);
    if (status.MPI_TAG == kRelease) return;
  }
}

}  // namespace

int serve_rank(char** argv) {
  step_aside();
  if (told_to_start()) {
    RankProblem problem;
    read_rank_problem(argv, problem);
    serve_blocks(problem);
  }  // the problem's worker processes end here, before the rank does
  step_back();
  MPI_Finalize();
  return 0;
}

}  // namespace ostrel
