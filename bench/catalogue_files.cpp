#include "bench/catalogue_files.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

namespace ostrel::bench {
namespace {

namespace nl = testing::nl;

void add_row(Region& r, const nl::Constraint& c, double sign, double side) {
  const std::size_t start = r.A.size();
  r.A.resize(start + static_cast<std::size_t>(r.n), 0.0);
  for (const auto& [j, coef] : c.terms) r.A[start + static_cast<std::size_t>(j)] = sign * coef;
  r.b.push_back(sign * side);
  ++r.m;
}

// Replaces the one line of `text` that starts with `from` by `to`.
void replace_line(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find("\n" + from);
  if (at == std::string::npos) throw std::runtime_error("unexpected .nl header: no '" + from + "'");
  text.replace(at + 1, from.size(), to);
}

}  // namespace

Region region_of(const nl::Problem& problem) {
  Region r;
  r.n = problem.n;
  r.lb = problem.lb;
  r.ub = problem.ub;
  for (const nl::Constraint& c : problem.constraints) {
    if (!std::isinf(c.lo)) add_row(r, c, -1.0, c.lo);
    if (!std::isinf(c.hi)) add_row(r, c, 1.0, c.hi);
  }
  return r;
}

// The header announces one imported function, whose declaration (an F
// segment: number, type 0 for real-valued, -1 for any number of arguments,
// name) stands before the first expression.
std::string probed_nl(const nl::Problem& problem) {
  nl::Problem wrapped = problem;
  const std::string f = problem.objectives.at(0).f.text;
  std::string call = "f0 " + std::to_string(problem.n + 1) + "\n" + f;
  for (int j = 0; j < problem.n; ++j) call += nl::variable(j).text;
  wrapped.objectives[0].f = nl::Expr{call};
  std::string text = nl::to_nl(wrapped);
  replace_line(text, " 0 0 0 1\t# linear network variables; functions",
               " 0 1 0 1\t# linear network variables; functions");
  const std::string common = "\t# common exprs: b,c,o,c1,o1\n";
  const std::size_t at = text.find(common);
  if (at == std::string::npos) throw std::runtime_error("unexpected .nl header: no common exprs");
  text.insert(at + common.size(), std::string("F0 0 -1 ") + kProbeFunction + "\n");
  return text;
}

std::string ProblemFiles::stub(const std::string& nl_path) {
  return nl_path.substr(0, nl_path.size() - 3);
}

ProblemFiles write_problem_files(const std::string& dir, const nl::Problem& problem) {
  ProblemFiles files{dir + "/" + problem.name + ".nl", dir + "/" + problem.name + ".probe.nl",
                     dir + "/" + problem.name + ".region"};
  nl::write_nl(files.plain, problem);
  std::ofstream probed(files.probed);
  probed << probed_nl(problem);
  if (!probed) throw std::runtime_error("cannot write " + files.probed);
  write_region(files.region, region_of(problem));
  return files;
}

}  // namespace ostrel::bench
