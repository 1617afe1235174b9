#pragma once
// Small helpers the benchmark runners share: command-line flags, medians,
// number formatting and the machine's load for the markdown reports.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrel::bench {

// --name value pairs; a flag given without a default is required.
class Flags {
 public:
  Flags(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a.rfind("--", 0) != 0 || i + 1 >= argc) throw std::invalid_argument("bad argument " + a);
      values_[a.substr(2)] = argv[++i];
    }
  }
  std::string text(const std::string& name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) throw std::invalid_argument("missing --" + name);
    return it->second;
  }
  std::string text(const std::string& name, const std::string& fallback) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second;
  }
  long number(const std::string& name, long fallback) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : std::stol(it->second);
  }

 private:
  std::map<std::string, std::string> values_;
};

// A runner's main: the body on the command line's flags. A failure is told
// under the program's name and ends the run with the exit status `failure`.
inline int run_main(const char* program, int failure, int argc, char** argv,
                    const std::function<int(const Flags&)>& body) {
  try {
    return body(Flags(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return failure;
  }
}

// The median of the values (the mean of the middle two for an even count);
// NaN for none.
inline double median(std::vector<double> v) {
  if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

inline std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// The value of each "name value" line of a measuring tool's output.
inline std::map<std::string, double> values_in(const std::string& out) {
  std::map<std::string, double> values;
  std::istringstream in(out);
  std::string name;
  for (double value = 0; in >> name >> value;) values[name] = value;
  return values;
}

// The 1, 5 and 15 minute load averages, as the kernel writes them: a report
// says how busy the shared machine was around its runs.
inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace ostrel::bench
