#pragma once
// The files through which the evaluation probe and the quality benchmark talk.
// The probe is an AMPL imported function, ostrel_probe(f, x_0, ..., x_{n-1}),
// that returns f unchanged: the catalogue's probed .nl files wrap their
// objective in it, so that every evaluation any solver asks of ASL passes
// through the probe, which counts it, checks the point against the problem's
// box and rows, and keeps the best feasible value with the evaluation count
// at which it was reached.
#include <string>
#include <utility>
#include <vector>

namespace ostrel::bench {

constexpr const char* kProbeFunction = "ostrel_probe";
constexpr const char* kProbeRegionVariable = "OSTREL_PROBE_REGION";  // region file to check against
constexpr const char* kProbeRecordVariable = "OSTREL_PROBE_RECORD";  // record file written at exit

// The feasible set lb <= x <= ub, A x <= b (A row by row, m x n).
struct Region {
  int n = 0;
  int m = 0;
  std::vector<double> lb, ub, A, b;

  // Bounds exactly; rows up to a rounding allowance (1e-9 of the magnitude
  // of the terms), so that a point on a row, computed in another order, is
  // not called infeasible.
  bool contains(const double* x) const;
};

struct ProbeRecord {
  long evals = 0;
  long infeasible = 0;  // evaluated points outside the region
  std::vector<std::pair<long, double>>
      improvements;  // (evaluation from 1, new best feasible value)

  double best() const;  // +inf when no feasible point was evaluated
  // The first evaluation whose best feasible value meets `good`, or 0 for never.
  template <class Good>
  long first(Good good) const {
    for (const auto& [k, f] : improvements) {
      if (good(f)) return k;
    }
    return 0;
  }
};

void write_region(const std::string& path, const Region& region);
Region read_region(const std::string& path);  // throws std::runtime_error
void write_record(const std::string& path, const ProbeRecord& record);
bool read_record(const std::string& path, ProbeRecord& record);

}  // namespace ostrel::bench
