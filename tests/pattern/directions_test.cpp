#include "pattern/directions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records.h"

namespace ostrel {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using Vectors = std::vector<std::vector<double>>;

Vectors contents(const DirectionList& list) {
  Vectors out;
  for (const PollDirection& d : list) out.emplace_back(d.dir.begin(), d.dir.end());
  return out;
}

const Vectors kBasis3 = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};

class DirectionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options = SolverOptions{};
    release_directions();
  }
  void TearDown() override {
    release_directions();
    options = SolverOptions{};
  }
};

TEST_F(DirectionsTest, BasisIsUnitVectorsThenTheirNegations) {
  const struct {
    int n;
    Vectors basis;
  } cases[] = {
      {1, {{1}, {-1}}},
      {3, kBasis3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    setup_directions(c.n);
    EXPECT_EQ(contents(basis_list), c.basis);
    EXPECT_TRUE(cone_list.empty());
    EXPECT_EQ(poll_list, nullptr);
    release_directions();
  }
}

TEST_F(DirectionsTest, SecondBuildKeepsTheBasisAndPrintsNothing) {
  options.pollbasis = 1;  // would warn if the basis were built again
  CaptureStdout();
  setup_directions(3);
  GetCapturedStdout();
  const double* head = basis_list.front().dir.data();

  CaptureStdout();
  build_basis(2);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(contents(basis_list), kBasis3);
  EXPECT_EQ(basis_list.front().dir.data(), head);
}

TEST_F(DirectionsTest, UndefinedOrderWarnsAndBuildsTheCoordinateBasis) {
  const std::string warning = "\n Poll basis order not defined\n\n Using I -I order\n";
  const struct {
    int pollbasis;
    std::string output;
  } cases[] = {{0, ""}, {1, warning}, {-2, warning}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pollbasis);
    options.pollbasis = c.pollbasis;
    CaptureStdout();
    build_basis(3);
    EXPECT_EQ(GetCapturedStdout(), c.output);
    EXPECT_EQ(contents(basis_list), kBasis3);
    free_basis();
  }
}

TEST_F(DirectionsTest, ConeDirectionsGoToTheFrontInPairs) {
  const double u[] = {0.5, -2};
  const double w[] = {3, 0};
  add_cone_direction(2, u);
  add_cone_direction(2, w);
  const Vectors expected = {{3, 0}, {-3, 0}, {0.5, -2}, {-0.5, 2}};
  EXPECT_EQ(contents(cone_list), expected);

  add_cone_direction(2, nullptr);
  EXPECT_EQ(contents(cone_list), expected);

  free_cone();
  EXPECT_TRUE(cone_list.empty());
}

TEST_F(DirectionsTest, ReleaseEmptiesBothLists) {
  setup_directions(2);
  const double v[] = {1, 1};
  add_cone_direction(2, v);
  poll_list = &cone_list;
  release_directions();
  EXPECT_TRUE(basis_list.empty());
  EXPECT_TRUE(cone_list.empty());
  EXPECT_EQ(poll_list, nullptr);

  add_cone_direction(2, v);
  setup_directions(2);  // a new run starts with an empty cone
  EXPECT_TRUE(cone_list.empty());
  EXPECT_EQ(contents(basis_list).size(), 4u);
}

}  // namespace
}  // namespace ostrel
