// Up to 1000 rows the interior point and the ellipsoid must come out
// bit for bit as they always have, since every trace of a run with linear rows
// starts from them. Each case is a seeded random polytope; its fingerprint is
// a hash of every byte of both results and both statuses, as the solvers gave
// them before the large-row path existed. The test program runs with
// OPENBLAS_CORETYPE pinned (tests/ellipsoid/CMakeLists.txt), so that the
// fingerprints do not depend on which kernels OpenBLAS would pick for the
// machine. A failure prints the fingerprint found.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "ellipsoid/inscribed_ellipsoid.h"
#include "ellipsoid/interior_point.h"
#include "tests/support/random_polytope.h"

namespace ostrel {
namespace {

using testing_polytopes::Polytope;
using testing_polytopes::random_polytope;

// FNV-1a over bytes, 64 bits.
class Fingerprint {
 public:
  void add(const void* data, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < bytes; ++i) value_ = (value_ ^ p[i]) * 1099511628211ULL;
  }
  void add(int v) { add(&v, sizeof v); }
  void add(const std::vector<double>& v) { add(v.data(), v.size() * sizeof(double)); }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 14695981039346656037ULL;
};

struct ReferenceCase {
  unsigned seed;
  int n, cuts;  // rows = cuts + 2n
  std::uint64_t fingerprint;
};

// The interior point and the ellipsoid with the first swarm's settings.
std::uint64_t solve_and_fingerprint(const Polytope& p) {
  const std::vector<double> G = p.stacked_matrix(), h = p.stacked_rhs();
  std::vector<double> x0(p.n), c(p.n), E2(static_cast<std::size_t>(p.n) * p.n);
  Fingerprint f;
  f.add(find_interior_point(p.rows(), p.n, G.data(), h.data(), 80, 1e-8, x0.data()));
  f.add(x0);
  f.add(max_volume_ellipsoid(p.rows(), p.n, G.data(), h.data(), x0.data(), 80.0, 1e-6, c.data(),
                             E2.data()));
  f.add(c);
  f.add(E2);
  return f.value();
}

TEST(DenseReference, RandomPolytopesGiveTheirRecordedResults) {
  const std::vector<ReferenceCase> cases = {
      {1, 2, 3, 0xd4aca1593645cf51ULL},    {2, 3, 10, 0x74d7258310b30374ULL},
      {3, 5, 40, 0x20e26e3964836da8ULL},   {4, 10, 200, 0x36269c9efaf84dabULL},
      {5, 20, 300, 0xd6c9f5aafe2ec6f7ULL}, {6, 40, 120, 0xcbb334fb18983076ULL},
      {8, 10, 980, 0x1d6fd2aa706f2c82ULL},
  };
  for (const ReferenceCase& rc : cases) {
    std::mt19937 gen(rc.seed);
    const Polytope p = random_polytope(gen, rc.n, rc.cuts);
    const std::uint64_t got = solve_and_fingerprint(p);
    char found[32];
    std::snprintf(found, sizeof found, "0x%016llxULL", static_cast<unsigned long long>(got));
    EXPECT_EQ(got, rc.fingerprint)
        << "seed " << rc.seed << " n " << rc.n << " rows " << p.rows() << ": fingerprint " << found;
  }
}

}  // namespace
}  // namespace ostrel
