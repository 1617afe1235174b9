// Every problem of the benchmark catalogue with linear rows or equalities
// has its published minimiser: none may be called infeasible, none has an
// implicit equality, and each keeps its form (equalities reduced as before).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bench/catalogue.h"
#include "presolve/presolve.h"
#include "tests/reduction/model.h"

namespace ostrel {
namespace {

using testing_reduction::Model;

Model model_of(const testing::nl::Problem& p) {
  Model m(p.n);
  for (int j = 0; j < p.n; ++j) m.bound(j, p.lb[j], p.ub[j]);
  for (const testing::nl::Constraint& c : p.constraints) {
    std::vector<double> a(static_cast<std::size_t>(p.n), 0.0);
    for (const auto& [j, coef] : c.terms) a[static_cast<std::size_t>(j)] = coef;
    m.row(a, c.lo, c.hi);
  }
  return m;
}

TEST(Catalogue, ProblemsWithRowsAreNeverInfeasibleNorFlat) {
  int checked = 0;
  for (const bench::CatalogueProblem& entry : bench::catalogue()) {
    if (entry.kind == bench::ProblemClass::bounded) continue;
    Model m = model_of(entry.problem);
    const Presolve p = presolve(m.view());
    const PresolveStatus expected = needs_reduction(m.view()) ? PresolveStatus::reduced : PresolveStatus::unchanged;
    EXPECT_EQ(p.status, expected) << entry.problem.name;
    EXPECT_TRUE(p.implicit.empty()) << entry.problem.name;
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

}  // namespace
}  // namespace ostrel
