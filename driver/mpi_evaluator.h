#pragma once
// The objective's blocks spread over the ranks of an MPI job (`ostrel-mpi`).
//
// Every rank reads the problem into its own ASL, since ASL evaluates a
// problem in the process that read it (worker_pool.h says why), and reads it
// while rank 0 checks and reads it, once rank 0 has accepted the command
// line. A rank that finds the file damaged, or cannot open it, reads nothing
// and leaves its runs to rank 0, which refuses such a file itself. Rank 0 runs
// the whole solve as `ostrel` does; the other ranks only evaluate. Each block
// is cut into one run of consecutive points per rank, rank 0 keeping the
// first; each rank evaluates its run in order, with its own worker processes
// when `threads` asks for them, up to its first failure, and sends the values
// back. Rank 0 then walks the block in order as a one-process run would: a
// point that failed elsewhere is evaluated again here, so that ASL says why
// and the block ends there. So a run gives, value for value, the trace and
// solution of a one-process run, on any number of ranks.
//
// Only rank 0 prints: the others send their standard output to /dev/null,
// and they ignore the stop signals that mpirun passes on to every rank, so
// that rank 0 alone decides how a run ends. Before it writes the solution
// file, rank 0 has every rank answer once more: a job in which a rank has
// ended never writes one (mpirun then ends the whole job).
#include "driver/solver_run.h"

namespace ostrel {

// The first point of rank r's run of a block of k points over `ranks` ranks;
// share_start(k, ranks, ranks) == k. The runs differ by one point at most.
constexpr int share_start(int k, int ranks, int r) {
  return static_cast<int>(static_cast<long long>(k) * r / ranks);
}

// Rank 0, once it has accepted the command line (an ArgumentsAccepted): has
// the other ranks read the problem.
void let_ranks_read();

// A StartEvaluation for rank 0 of the job; with one rank, the evaluation of
// one machine.
BlockObjective start_ranks(const ObjectiveBridge& bridge, const SolverOptions& settings, int n);

// Rank 0, however its run ends (also from exit(), where ASL ends it): lets
// every other rank end, then leaves MPI. Does nothing the second time.
void release_ranks();

// What every rank but 0 does with the job's command line: waits for rank 0
// to have accepted it, reads the problem too and evaluates runs of points
// until rank 0 lets it go. Returns the exit status.
int serve_rank(char** argv);

}  // namespace ostrel
