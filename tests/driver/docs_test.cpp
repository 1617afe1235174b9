// The README's generated tables and the rewriting of their sections.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/docs.h"
#include "driver/options.h"

namespace ostrel {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The defaults a user reads, written out independently of SolverOptions.
TEST(OptionsTable, ShowsEveryKeywordWithTheDefaultItReallyHas) {
  const std::vector<std::string> expected = {
      "| `cognitial` | 0.5 | finite |",     "| `ddelta` | 0.5 | > 0 and < 1 |",
      "| `delta` | 1e20 | > 0 |",           "| `descent` | -1 | >= -1 and <= 1 |",
      "| `evalerrors` | 0 | 0 or 1 |",       "| `feastol` | 1e-6 | > 0 |",
      "| `fweight` | 0.4 | finite |",       "| `idelta` | 2 | >= 1 |",
      "| `integer` | 0 | 0 or 1 |",
      "| `iprint` | 10 | a whole number |", "| `iweight` | 0.9 | finite |",
      "| `maxf` | 2000 | >= 0 |",           "| `maxit` | 2000 | >= 0 |",
      "| `maxtime` | 0 | >= 0 |",           "| `modelstep` | -1 | >= -1 and <= 1 |",
      "| `nonlinear` | 0 | 0 or 1 |",       "| `reduction` | -1 | >= -1 and <= 1 |",
      "| `restarts` | 0 | >= 0 |",
      "| `seed` | 0 | >= -2147483646 and <= 2147483646 |", "| `size` | 42 | >= 1 |",
      "| `social` | 0.5 | finite |",        "| `stall` | -1 | >= -1 and <= 1 |",
      "| `stranded` | -1 | >= -1 and <= 1 |", "| `threads` | 1 | >= 1 and <= 256 |",
      "| `tol` | 1e-5 | > 0 |",             "| `valley` | -1 | >= -1 and <= 1 |",
      "| `vectorized` | 1 | 0 or 1 |"};
  const std::vector<std::string> lines = lines_of(options_table());
  ASSERT_EQ(lines.size(), 2 + expected.size()) << options_table();
  EXPECT_EQ(lines[0], "| option | default | valid values | what it does |");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lines[2 + i].rfind(expected[i], 0), 0u) << lines[2 + i];
    EXPECT_NE(lines[2 + i].find(option_keywords[i].effect), std::string::npos);
  }
}

TEST(SolveResultsTable, GivesEachOutcomeItsStatusMessageAndCode) {
  const std::string table = solve_results_table();
  for (const char* row : {"| 0 | \"Normal exit\" | the iteration limit `maxit` was reached | 400 | limit |",
                          "| 0 | \"Normal exit\" | interrupted by Ctrl-C (SIGINT), SIGTERM or SIGHUP | 402 | limit |",
                          "| 3 | \"Unable to initalize population\" |", "| 200 | infeasible |\n"}) {
    EXPECT_NE(table.find(row), std::string::npos) << row << "\nin\n" << table;
  }
  EXPECT_NE(table.find("| 501 | failure |\n"), std::string::npos);
}

// The count that `-=` shows, written out independently of the table.
TEST(KeywordCount, IsTheNumberOfKeywords) {
  EXPECT_EQ(keyword_count().rfind("Ostrel has 27 option keywords,", 0), 0u) << keyword_count();
}

const char* const kReadme =
    "# Title\n"
    "text before\n"
    "<!-- generated: keyword count -->\n"
    "Ostrel has 13 option keywords.\n"
    "<!-- end generated: keyword count -->\n"
    "<!-- generated: options -->\n"
    "stale options\n"
    "<!-- end generated: options -->\n"
    "between\n"
    "<!-- generated: solve codes -->\n"
    "<!-- end generated: solve codes -->\n"
    "text after\n";

TEST(RefreshGeneratedSections, ReplacesOnlyWhatLiesBetweenTheMarkers) {
  const std::string fresh = refresh_generated_sections(kReadme);
  EXPECT_EQ(fresh, "# Title\ntext before\n<!-- generated: keyword count -->\n" + keyword_count() +
                       "<!-- end generated: keyword count -->\n<!-- generated: options -->\n" + options_table() +
                       "<!-- end generated: options -->\nbetween\n<!-- generated: solve codes -->\n" +
                       solve_results_table() + "<!-- end generated: solve codes -->\ntext after\n");
  EXPECT_EQ(refresh_generated_sections(fresh), fresh);
}

TEST(RefreshGeneratedSections, RefusesAReadmeWithoutItsMarkers) {
  const std::string readme = kReadme;
  const std::string end = "<!-- end generated: solve codes -->\n";
  const std::string without_end = readme.substr(0, readme.find(end)) + "text after\n";
  EXPECT_THROW(refresh_generated_sections(without_end), std::runtime_error);
  EXPECT_THROW(refresh_generated_sections("# Title\n"), std::runtime_error);
}

}  // namespace
}  // namespace ostrel
