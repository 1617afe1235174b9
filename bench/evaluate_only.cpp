// ostrel_evaluate STUB COUNT: the floor under `ostrel`'s cost. It reads
// STUB.nl the way `ostrel` does and evaluates COUNT points of the problem's
// box through the same objective bridge, in blocks of 42 (the default swarm
// size), and does nothing else. The points come from a fixed pool drawn once,
// so that drawing them costs next to nothing beside the evaluations.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/asl_problem.h"

namespace {

constexpr int kBlock = 42;
constexpr int kPoolBlocks = 4;  // small enough to stay in cache, as a swarm does

int evaluate_only(const char* stub, long count) {
  ostrel::bench::AslProblem p = ostrel::bench::read_problem(stub);
  const auto n = static_cast<std::size_t>(p.n);
  for (std::size_t j = 0; j < n; ++j) {
    if (!std::isfinite(p.lb[j]) || !std::isfinite(p.ub[j]) || std::fabs(p.lb[j]) >= 1e20 ||
        std::fabs(p.ub[j]) >= 1e20) {
      std::fprintf(stderr, "%s: variable %zu has no finite box\n", stub, j);
      return 2;
    }
  }
  std::mt19937_64 gen(20240601);
  std::vector<double> pool(n * kBlock * kPoolBlocks);
  for (std::size_t i = 0; i < pool.size(); ++i) {
    const std::size_t j = i % n;
    pool[i] = std::uniform_real_distribution<double>(p.lb[j], p.ub[j])(gen);
  }
  std::vector<double> values(kBlock);
  double checksum = 0.0;
  for (long done = 0, block = 0; done < count; ++block) {
    const int k = static_cast<int>(std::min<long>(kBlock, count - done));
    const double* points = pool.data() + static_cast<std::size_t>(block % kPoolBlocks) * kBlock * n;
    ostrel::bench::evaluate(p, k, points, values.data());
    for (int i = 0; i < k; ++i) checksum += values[static_cast<std::size_t>(i)];
    done += k;
  }
  std::printf("%ld evaluations, checksum %.6g\n", count, checksum);
  ostrel::bench::release_problem(p);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s STUB COUNT\n", argv[0]);
    return 2;
  }
  return evaluate_only(argv[1], std::atol(argv[2]));
}
