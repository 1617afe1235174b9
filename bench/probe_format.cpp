/*
 * Decides whether a point lies in a linear feasible set, and carries that set and the probe's
 * tallies between processes as plain text. The probe loads with read_region what write_region
 * printed, and the benchmark parses with read_record what write_record left at exit. Each reader
 * relies on its writer's field order, so the two must change together.
 */
#include "bench/probe_format.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace ostrel::bench {

bool Region::contains(const double* x) const {
  for (int j = 0; j < n; ++j) {
    if (x[j] < lb[j] || x[j] > ub[j]) return false;
  }
  for (int i = 0; i < m; ++i) {
    // The allowance grows with the terms: for 3x <= 6 at x = 2, size is 6 + 6 = 12, so the row may
    // be exceeded by 1.2e-8.
    double ax = 0.0, size = std::fabs(b[i]);
    for (int j = 0; j < n; ++j) {
      const double term = A[static_cast<std::size_t>(i) * n + j] * x[j];
      ax += term;
      size += std::fabs(term);
    }
    if (ax - b[i] > 1e-9 * size) return false;
  }
  return true;
}

double ProbeRecord::best() const {
  // Improvements are appended only when strictly lower, so the last one is the minimum.
  return improvements.empty() ? std::numeric_limits<double>::infinity()
                              : improvements.back().second;
}

// Text, with every double in round-trip precision: n m, then lb, ub, then
// each row's n coefficients followed by its right-hand side.
void write_region(const std::string& path, const Region& r) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (out == nullptr) throw std::runtime_error("cannot write " + path);
  std::fprintf(out, "%d %d\n", r.n, r.m);
  for (double v : r.lb) std::fprintf(out, "%.17g ", v);
  std::fprintf(out, "\n");
  for (double v : r.ub) std::fprintf(out, "%.17g ", v);
  std::fprintf(out, "\n");
  for (int i = 0; i < r.m; ++i) {
    for (int j = 0; j < r.n; ++j)
      std::fprintf(out, "%.17g ", r.A[static_cast<std::size_t>(i) * r.n + j]);
    std::fprintf(out, "%.17g\n", r.b[i]);
  }
  // Buffered output may reach the disk only here, so a full disk can first show up as a failed
  // close.
  if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
}

Region read_region(const std::string& path) {
  std::ifstream in(path);
  Region r;
  if (!(in >> r.n >> r.m) || r.n < 0 || r.m < 0)
    throw std::runtime_error("bad region file " + path);
  const auto read = [&](std::vector<double>& v, std::size_t count) {
    v.resize(count);
    for (double& e : v) in >> e;
  };
  read(r.lb, r.n);
  read(r.ub, r.n);
  r.A.resize(static_cast<std::size_t>(r.m) * r.n);
  r.b.resize(r.m);
  for (int i = 0; i < r.m; ++i) {
    for (int j = 0; j < r.n; ++j) in >> r.A[static_cast<std::size_t>(i) * r.n + j];
    in >> r.b[i];
  }
  // A failed stream stays failed, so one test covers every read above.
  if (!in) throw std::runtime_error("bad region file " + path);
  return r;
}

void write_record(const std::string& path, const ProbeRecord& record) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  // Silent because the probe calls this from a destructor, where an exception would terminate the
  // process; read_record then returns false for the missing file.
  if (out == nullptr) return;
  std::fprintf(out, "evals %ld\ninfeasible %ld\n", record.evals, record.infeasible);
  for (const auto& [k, f] : record.improvements) std::fprintf(out, "improvement %ld %.17g\n", k, f);
  std::fclose(out);
}

bool read_record(const std::string& path, ProbeRecord& record) {
  std::ifstream in(path);
  std::string word;
  record = ProbeRecord{};
  if (!(in >> word >> record.evals) || word != "evals") return false;
  if (!(in >> word >> record.infeasible) || word != "infeasible") return false;
  long k = 0;
  double f = 0.0;
  while (in >> word >> k >> f) {
    if (word != "improvement") return false;
    record.improvements.emplace_back(k, f);
  }
  // A malformed number also ends the loop, but before the end of the file, and so gives false.
  return in.eof();
}

}  // namespace ostrel::bench
