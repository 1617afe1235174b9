#include "pattern/directions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/transcript.h"

namespace ostrel {
namespace {

using Vectors = std::vector<std::vector<double>>;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kSignalingNaN = std::numeric_limits<double>::signaling_NaN();

std::vector<double> dense(int n, const PollDirection& d) {
  Buffer<double> out;
  components(n, d, out);
  return {out.begin(), out.end()};
}

Vectors contents(int n, const DirectionList& list) {
  Vectors out;
  for (const PollDirection& d : list) out.push_back(dense(n, d));
  return out;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Bit for bit, but any NaN for a NaN: which of two NaN operands a sum hands
// on is the compiler's choice, and differs between optimisation levels.
bool same_bits_or_both_nan(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) && std::isnan(b[i])) continue;
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return false;
  }
  return true;
}

// The basis as a dense list held it: +0 everywhere but the one component.
Vectors dense_basis(int n) {
  Vectors basis;
  for (double sign : {1.0, -1.0}) {
    for (int axis = 0; axis < n; ++axis) {
      std::vector<double> e(static_cast<std::size_t>(n), 0.0);
      e[static_cast<std::size_t>(axis)] = sign;
      basis.push_back(e);
    }
  }
  return basis;
}

const Vectors kBasis3 = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};

TEST(Directions, BasisIsUnitVectorsThenTheirNegations) {
  const struct {
    int n;
    Vectors basis;
  } cases[] = {
      {1, {{1}, {-1}}},
      {3, kBasis3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(contents(c.n, coordinate_basis(c.n, 0)), c.basis);
  }
}

// Without storing n components per direction, the basis still reads as the
// dense one, direction by direction and bit for bit.
TEST(Directions, TheCompactBasisIsTheDenseOneBitForBit) {
  for (int n : {1, 2, 5, 17}) {
    SCOPED_TRACE(n);
    const DirectionList basis = coordinate_basis(n, 0);
    const Vectors expected = dense_basis(n);
    std::size_t k = 0;
    for (const PollDirection& d : basis) {
      EXPECT_TRUE(d.dir.empty()) << "direction " << k << " stores its components";
      ASSERT_LT(k, expected.size());
      EXPECT_TRUE(same_bits(dense(n, d), expected[k])) << "direction " << k;
      ++k;
    }
    EXPECT_EQ(k, expected.size());
  }
}

TEST(Directions, UndefinedOrderWarnsAndBuildsTheCoordinateBasis) {
  const std::string warning = "\n Poll basis order not defined\n\n Using I -I order\n";
  const struct {
    int pollbasis;
    std::string output;
  } cases[] = {{0, ""}, {1, warning}, {-2, warning}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pollbasis);
    Transcript said;
    const DirectionList basis = coordinate_basis(3, c.pollbasis, said.messages());
    EXPECT_EQ(said.text, c.output);
    EXPECT_EQ(contents(3, basis), kBasis3);
  }
}

TEST(Directions, PairsGoToTheFrontOfTheList) {
  const double u[] = {0.5, -2};
  const double w[] = {3, 0};
  DirectionList list;
  add_direction_pair(2, u, list);
  add_direction_pair(2, w, list);
  const Vectors expected = {{3, 0}, {-3, 0}, {0.5, -2}, {-0.5, 2}};
  EXPECT_EQ(contents(2, list), expected);

  add_direction_pair(2, nullptr, list);
  EXPECT_EQ(contents(2, list), expected);

  // A pair goes in front of whatever the list already holds.
  DirectionList basis = coordinate_basis(1, 0);
  const double v[] = {2};
  add_direction_pair(1, v, basis);
  EXPECT_EQ(contents(1, basis), (Vectors{{2}, {-2}, {1}, {-1}}));
}

// The trial point of a coordinate direction is the one its dense twin gives,
// bit for bit, whatever y and delta hold: -0, infinities, NaNs of either
// sign or kind, subnormals (a NaN where the twin gives one). Formed in place
// it is the same again.
TEST(Directions, TrialPointsOfTheCompactBasisAreTheDenseOnesBitForBit) {
  const double specials[] = {0.0,    -0.0,    kInf,  -kInf, kNaN, -kNaN, kSignalingNaN,
                             5e-324, -5e-324, 1e308, -1.0,  1.0,  0.5,   -7.5e-3};
  std::mt19937 gen(20261221);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(specials) - 1);
  std::uniform_real_distribution<double> ordinary(-10.0, 10.0);
  const auto draw = [&] { return gen() % 3 == 0 ? specials[pick(gen)] : ordinary(gen); };
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 1 + static_cast<int>(gen() % 6);
    std::vector<double> y(static_cast<std::size_t>(n));
    for (double& v : y) v = draw();
    const double delta = draw();
    for (const PollDirection& d : coordinate_basis(n, 0)) {
      SCOPED_TRACE("trial " + std::to_string(trial) + ", axis " + std::to_string(d.axis) +
                   ", sign " + std::to_string(d.sign) + ", delta " + std::to_string(delta));
      PollDirection twin;
      components(n, d, twin.dir);
      std::vector<double> from_twin(y.size()), from_basis(y.size());
      trial_point(n, y.data(), twin, delta, from_twin.data());
      trial_point(n, y.data(), d, delta, from_basis.data());
      EXPECT_TRUE(same_bits_or_both_nan(from_basis, from_twin));
      std::vector<double> in_place = y;
      trial_point(n, in_place.data(), d, delta, in_place.data());
      EXPECT_TRUE(same_bits_or_both_nan(in_place, from_twin));
    }
  }
}

// A remembered winner is compared by its components, whichever way either
// direction is kept.
TEST(Directions, SameDirectionComparesComponentsAsNumbers) {
  const DirectionList basis = coordinate_basis(3, 0);
  const PollDirection& e1 = *std::next(basis.begin());  // (0, 1, 0)
  DirectionList cone;
  const double along_e1[] = {0, 1, 0};
  add_direction_pair(3, along_e1, cone);
  const PollDirection& dense_e1 = cone.front();
  const struct {
    const char* name;
    std::vector<double> last;
    bool same;
  } cases[] = {
      {"equal components", {0, 1, 0}, true},
      {"negative zeros", {-0.0, 1, -0.0}, true},
      {"another axis", {1, 0, 0}, false},
      {"the negation", {0, -1, 0}, false},
      {"longer", {0, 2, 0}, false},
      {"a NaN", {kNaN, 1, 0}, false},
      {"none remembered", {}, false},
      {"fewer components", {0, 1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RememberedDirection last(c.last.begin(), c.last.end());
    EXPECT_EQ(same_direction(3, last, e1), c.same);
    EXPECT_EQ(same_direction(3, last, dense_e1), c.same);
  }
}

}  // namespace
}  // namespace ostrel
