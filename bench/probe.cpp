// The evaluation probe, an AMPL function library: ASL loads it when AMPLFUNC
// names it. ostrel_probe(f, x...) returns f, and when OSTREL_PROBE_RECORD
// names a file it records every call (see probe_format.h) and writes the
// record there when the process ends. The region to check against comes from
// the file named by OSTREL_PROBE_REGION.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/probe_format.h"

namespace {

using ostrel::bench::ProbeRecord;
using ostrel::bench::Region;

struct Probe {
  std::string record_path;  // empty: the probe only passes values through
  Region region;
  ProbeRecord record;
  std::vector<double> point;

  Probe() {
    if (const char* path = std::getenv(ostrel::bench::kProbeRecordVariable)) record_path = path;
    const char* region_path = std::getenv(ostrel::bench::kProbeRegionVariable);
    if (region_path == nullptr) record_path.clear();
    if (!record_path.empty()) region = ostrel::bench::read_region(region_path);
  }
  // Static objects of a loaded library are destroyed when the process exits.
  ~Probe() {
    if (!record_path.empty()) ostrel::bench::write_record(record_path, record);
  }

  void observe(double f) {
    if (static_cast<int>(point.size()) != region.n) {
      std::fprintf(stderr, "ostrel_probe: %zu variables, the region has %d\n", point.size(),
                   region.n);
      std::abort();
    }
    ++record.evals;
    if (!region.contains(point.data())) {
      ++record.infeasible;
      return;
    }
    if (record.improvements.empty() || f < record.improvements.back().second) {
      record.improvements.emplace_back(record.evals, f);
    }
  }
};

Probe* probe = nullptr;

}  // namespace

// Without No_AE_redefs ASL's header renames printf and the other standard
// routines to the ones AMPL hands over, which this library does not use.
#define No_AE_redefs
#include "funcadd.h"

namespace {

real ostrel_probe(arglist* al) {
  const real f = al->ra[al->at[0]];
  if (probe->record_path.empty()) return f;
  probe->point.resize(static_cast<std::size_t>(al->n - 1));
  for (int j = 1; j < al->n; ++j) probe->point[static_cast<std::size_t>(j - 1)] = al->ra[al->at[j]];
  probe->observe(f);
  return f;
}

}  // namespace

extern "C" void funcadd_ASL(AmplExports* ae) {
  static Probe instance;
  probe = &instance;
  (*ae->Addfunc)(ostrel::bench::kProbeFunction, ostrel_probe, FUNCADD_REAL_VALUED, -1, nullptr, ae);
}
