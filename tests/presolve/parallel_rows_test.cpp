// Rows that are multiples of one another: the equality or the contradiction
// their sides make, without a linear program.
#include "presolve/parallel_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/reduction/model.h"

namespace ostrel {
namespace {

using testing_reduction::kInf;
using testing_reduction::Model;
using S = RowRef::Side;

struct Case {
  std::string name;
  Model model;
  int equal_row;    // the row of the one side found equal, -1 for none
  S equal_side;
  bool contradiction;
};

class Parallel : public ::testing::TestWithParam<Case> {};

TEST_P(Parallel, SettleTheirGroup) {
  Case c = GetParam();
  const ParallelRows found = parallel_rows(c.model.view());
  if (c.equal_row < 0) {
    EXPECT_TRUE(found.equal.empty()) << c.name;
  } else {
    ASSERT_EQ(found.equal.size(), 1u) << c.name;
    EXPECT_EQ(found.equal[0].index, c.equal_row) << c.name;
    EXPECT_EQ(found.equal[0].side, c.equal_side) << c.name;
  }
  EXPECT_EQ(!found.contradiction.empty(), c.contradiction) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Parallel,
    ::testing::Values(
        Case{"opposite_sides_meet", Model(2).row({1, 1}, 1, kInf).row({1, 1}, -kInf, 1), 0, S::lower, false},
        Case{"a_multiple_by_three", Model(2).row({3, 3}, -kInf, 3).row({1, 1}, 1, kInf), 1, S::lower, false},
        // -x - y >= -1 is x + y <= 1: its lower side is the upper end.
        Case{"a_negative_multiple", Model(2).row({-1, -1}, -1, kInf).row({2, 2}, 2, kInf), 1, S::lower, false},
        Case{"the_equality_side_is_the_negative_row", Model(2).row({1, 1}, -kInf, 1).row({-2, -2}, -kInf, -2), 1,
             S::upper, false},
        Case{"opposite_sides_apart", Model(2).row({1, 1}, 3, kInf).row({1, 1}, -kInf, 1), -1, S::equal, true},
        Case{"a_slab_with_room", Model(2).row({1, 1}, 1, kInf).row({1, 1}, -kInf, 1.001), -1, S::equal, false},
        Case{"not_parallel", Model(2).row({1, 1}, 1, kInf).row({1, 1.001}, -kInf, 1), -1, S::equal, false},
        Case{"a_stated_equality_beside_its_side", Model(2).row({1, 1}, -kInf, 1).equal({1, 1}, 1), -1, S::equal,
             false}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace ostrel
