#pragma once
// The files of one catalogue problem: the plain .nl, the probed .nl (the same
// objective wrapped in the evaluation probe) and the region the probe checks.
#include <string>

#include "bench/probe_format.h"
#include "tests/support/nl_writer.h"

namespace ostrel::bench {

// The box and the finite sides of the linear constraints, each side one row,
// the lower side of a constraint first (as the front end orders them).
Region region_of(const testing::nl::Problem& problem);

// The .nl text whose objective is ostrel_probe(f, x_0, ..., x_{n-1}).
std::string probed_nl(const testing::nl::Problem& problem);

struct ProblemFiles {
  std::string plain;   // DIR/NAME.nl
  std::string probed;  // DIR/NAME.probe.nl
  std::string region;  // DIR/NAME.region
  // The stub of a .nl path: the path without ".nl".
  static std::string stub(const std::string& nl_path);
};

ProblemFiles write_problem_files(const std::string& dir, const testing::nl::Problem& problem);

}  // namespace ostrel::bench
