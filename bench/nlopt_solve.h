#pragma once
// One run of one of NLopt's global derivative-free algorithms on a .nl
// problem, its objective evaluated through ASL as `ostrel` evaluates it.
#include <string>
#include <vector>

namespace ostrel::bench {

struct NloptAlgorithm {
  const char* name;  // as the reports print it
  int code;          // the nlopt_algorithm
  bool random;       // false: every seed gives the same run
  int local = -1;    // the local algorithm of a multistart method; -1: none
};

// GN_DIRECT_L, GN_CRS2_LM, GN_ISRES, GN_ESCH, and G_MLSL_LDS with LN_BOBYQA
// as its local search.
const std::vector<NloptAlgorithm>& nlopt_algorithms();

// Minimises the problem of `stub` over its box with at most `budget`
// evaluations and 300 seconds, from a start drawn at random in the box; the linear rows are
// given as inequality constraints when the algorithm accepts them. Prints
// "rows given" or "rows not given" and NLopt's result; returns 0 when NLopt
// ran, 1 otherwise.
int run_nlopt(const std::string& stub, const NloptAlgorithm& algorithm, long budget, int seed);

}  // namespace ostrel::bench
