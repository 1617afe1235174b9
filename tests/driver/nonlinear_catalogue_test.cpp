// Every problem of the nonlinear benchmark's catalogue holds its published
// minimum in the .nl file the benchmark writes, read back through ASL: x*
// keeps every constraint within the benchmark's tolerance and gives f*, and
// no feasible random point of the box lies below it.
#include <gtest/gtest.h>

#include <string>

#include "bench/nonlinear_catalogue.h"
#include "bench/nonlinear_check.h"
#include "tests/support/nl_writer.h"
#include "tests/support/process.h"

namespace ostrel {
namespace {

TEST(NonlinearCatalogue, EveryProblemHoldsItsPublishedMinimum) {
  testing::Workspace where({}, "");
  int checked = 0;
  for (const bench::NonlinearProblem& entry : bench::nonlinear_catalogue()) {
    const std::string stub = where.path(entry.problem.name);
    testing::nl::write_nl(stub + ".nl", entry.problem);
    EXPECT_EQ(bench::check_catalogue(entry, stub), "") << entry.problem.name;
    ++checked;
  }
  EXPECT_GE(checked, 30);
}

}  // namespace
}  // namespace ostrel
