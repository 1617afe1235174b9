// ostrel-mpi: the AMPL console solver on the ranks of an MPI job,
// `mpirun -n K ostrel-mpi stub -AMPL key=value...`, with the trace and the
// solution file of `ostrel stub -AMPL key=value...` (mpi_evaluator.h).
#include <mpi.h>

#include <cstdio>
#include <cstdlib>

#include "driver/console.h"
#include "driver/interrupt_trap.h"
#include "driver/mpi_evaluator.h"
#include "driver/solver_run.h"

namespace {

int run_on_ranks(char** argv) {
  return ostrel::run_solver(argv, ostrel::start_ranks, ostrel::let_ranks_read);
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  // A rank that cannot reach another is told so and decides; by default MPI
  // would end the job from inside the call.
  MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  if (rank != 0) return ostrel::serve_rank(argv);

  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  ostrel::ignore_broken_pipe();
  // ASL ends the process itself on bad input: the other ranks go too.
  std::atexit(ostrel::release_ranks);
  const int status = ostrel::ending_on_faults(run_on_ranks, argv);
  ostrel::release_ranks();
  return status;
}
