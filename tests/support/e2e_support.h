#pragma once
// What the end-to-end tests share: starting `ostrel` as AMPL does and
// looking at what it printed and wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/sol_file.h"

namespace ostrel::testing {

// `stub -AMPL assignments...`
std::vector<std::string> ampl_args(const std::string& stub, const std::vector<std::string>& assignments);

RunResult solve(const Workspace& where, const std::string& stub,
                const std::vector<std::string>& assignments, const Environment& env = {});

// Each fragment occurs in `text`, each after the one before.
::testing::AssertionResult in_order(const std::string& text, const std::vector<std::string>& fragments);

bool contains(const std::string& text, const std::string& fragment);

// A run that reached the end: its exit status is the ExitCode of the
// optimizer, whose message closes the output.
void expect_finished_with_its_exit_message(const RunResult& run);

// The value that the report's last line gives the best point (NaN, with a
// failure, when there is no report).
double reported_best(const std::string& out);

// stub.sol, read and checked for the solver's message; empty (with a test
// failure) when it is missing.
SolFile solution(const Workspace& where, const std::string& stub);

void expect_point_near(const SolFile& sol, const std::vector<double>& expected, double tolerance);

// The points that the recorder (record_points.c) wrote to `path`, one a line:
// every point the objective was evaluated at, in this process and in the
// workers alike.
std::vector<std::vector<double>> recorded_points(const std::string& path);

// The report from its first line on without its wall-clock line: two runs
// that walk the same path may still end in different seconds.
std::string report_without_clock(const std::string& out);

}  // namespace ostrel::testing
