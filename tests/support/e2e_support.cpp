#include "tests/support/e2e_support.h"

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/records.h"

namespace ostrel::testing {

std::vector<std::string> ampl_args(const std::string& stub, const std::vector<std::string>& assignments) {
  std::vector<std::string> args = {stub, "-AMPL"};
  args.insert(args.end(), assignments.begin(), assignments.end());
  return args;
}

RunResult solve(const Workspace& where, const std::string& stub,
                const std::vector<std::string>& assignments, const Environment& env) {
  return run_ostrel(where, ampl_args(stub, assignments), env);
}

::testing::AssertionResult in_order(const std::string& text, const std::vector<std::string>& fragments) {
  std::size_t at = 0;
  for (const auto& fragment : fragments) {
    const std::size_t found = text.find(fragment, at);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure() << "missing (in this order): \"" << fragment << "\"\nin:\n" << text;
    }
    at = found + fragment.size();
  }
  return ::testing::AssertionSuccess();
}

bool contains(const std::string& text, const std::string& fragment) {
  return text.find(fragment) != std::string::npos;
}

void expect_finished_with_its_exit_message(const RunResult& run) {
  ASSERT_TRUE(run.exited) << run.out;
  ASSERT_GE(run.status, 0);
  ASSERT_LE(run.status, static_cast<int>(ExitCode::no_value));
  const std::string message = "\n" + std::string(exit_message(static_cast<ExitCode>(run.status))) + "\n";
  ASSERT_GE(run.out.size(), message.size());
  EXPECT_EQ(run.out.substr(run.out.size() - message.size()), message) << run.out;
}

double reported_best(const std::string& out) {
  const std::regex row(R"(\n\d+ & \d+ & \d+ & \d+ & (\S+)\n)");
  std::smatch match;
  if (!std::regex_search(out, match, row)) {
    ADD_FAILURE() << "no report row in\n" << out;
    return NAN;
  }
  return std::stod(match[1]);
}

SolFile solution(const Workspace& where, const std::string& stub) {
  const auto sol = read_sol(where.path(stub + ".sol"));
  EXPECT_TRUE(sol.has_value()) << "no readable " << stub << ".sol";
  if (!sol) return {};
  EXPECT_EQ(sol->message, "Exiting Ostrel");
  return *sol;
}

void expect_point_near(const SolFile& sol, const std::vector<double>& expected, double tolerance) {
  ASSERT_EQ(sol.primal.size(), expected.size());
  for (std::size_t j = 0; j < expected.size(); ++j) {
    EXPECT_NEAR(sol.primal[j], expected[j], tolerance) << "variable " << j;
  }
}

std::vector<std::vector<double>> recorded_points(const std::string& path) {
  std::vector<std::vector<double>> points;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<double> x;
    for (double v; fields >> v;) x.push_back(v);
    points.push_back(x);
  }
  return points;
}

std::string report_without_clock(const std::string& out) {
  std::string report = out.substr(out.find("maxnormv="));
  const std::size_t at = report.find("Final time: ");
  if (at != std::string::npos) report.erase(at, report.find('\n', at) - at);
  return report;
}

}  // namespace ostrel::testing
