// ostrel: the AMPL console solver. AMPL runs it as `ostrel stub -AMPL`.
#include <cstdio>

#include "driver/console.h"
#include "driver/interrupt_trap.h"
#include "driver/solver_run.h"

namespace {

int run_on_this_machine(char** argv) { return ostrel::run_solver(argv, ostrel::start_workers); }

}  // namespace

int main(int, char** argv) {
  // Line by line also when standard output is a pipe (Pyomo's tee, JuMP, a
  // log being watched), so that a long run shows its progress as it goes.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  ostrel::ignore_broken_pipe();
  return ostrel::ending_on_faults(run_on_this_machine, argv);
}
