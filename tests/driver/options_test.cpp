// The keyword handlers and the solver description given to ASL.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "driver/options.h"

// ASL's headers come last: their lower-case macros clash with the standard ones.
#include "asl.h"
#include "getstub.h"

namespace ostrel {
namespace {

using Reader = std::function<double(const SolverOptions&)>;

// What each keyword should change, written out independently of the table.
const std::map<std::string, Reader>& fields() {
  static const std::map<std::string, Reader> readers = {
      {"cognitial", [](const SolverOptions& o) { return o.cognitial; }},
      {"ddelta", [](const SolverOptions& o) { return o.ddelta; }},
      {"delta", [](const SolverOptions& o) { return o.delta; }},
      {"descent", [](const SolverOptions& o) { return o.descent; }},
      {"evalerrors", [](const SolverOptions& o) { return o.evalerrors; }},
      {"feastol", [](const SolverOptions& o) { return o.feastol; }},
      {"fweight", [](const SolverOptions& o) { return o.fweight; }},
      {"idelta", [](const SolverOptions& o) { return o.idelta; }},
      {"integer", [](const SolverOptions& o) { return o.integer; }},
      {"iprint", [](const SolverOptions& o) { return o.iprint; }},
      {"iweight", [](const SolverOptions& o) { return o.iweight; }},
      {"maxf", [](const SolverOptions& o) { return o.maxf; }},
      {"maxit", [](const SolverOptions& o) { return o.maxit; }},
      {"maxtime", [](const SolverOptions& o) { return o.maxtime; }},
      {"modelstep", [](const SolverOptions& o) { return o.model_step; }},
      {"nonlinear", [](const SolverOptions& o) { return o.nonlinear; }},
      {"reduction", [](const SolverOptions& o) { return o.reduction; }},
      {"restarts", [](const SolverOptions& o) { return o.restarts; }},
      {"seed", [](const SolverOptions& o) { return o.seed; }},
      {"size", [](const SolverOptions& o) { return o.size; }},
      {"social", [](const SolverOptions& o) { return o.social; }},
      {"stall", [](const SolverOptions& o) { return o.stall; }},
      {"stranded", [](const SolverOptions& o) { return o.stranded; }},
      {"threads", [](const SolverOptions& o) { return o.threads; }},
      {"tol", [](const SolverOptions& o) { return o.tol; }},
      {"valley", [](const SolverOptions& o) { return o.valley; }},
      {"vectorized", [](const SolverOptions& o) { return o.vectorized; }},
  };
  return readers;
}

// A value inside every keyword's range and unlike every default: 0 for the
// keywords that take 0 or 1, 1 for the features that follow `restarts`, a
// fraction for the shrink factor, 7 elsewhere.
std::string accepted_value(const std::string& name) {
  for (const char* feature : {"descent", "modelstep", "stall", "stranded", "valley"}) {
    if (name == feature) return "1";
  }
  if (name == "vectorized") return "0";
  if (name == "evalerrors" || name == "integer" || name == "nonlinear" || name == "reduction") {
    return "1";
  }
  if (name == "ddelta") return "0.25";
  return "7";
}

class Keywords : public ::testing::Test {
 protected:
  keyword* find(const std::string& name) {
    Option_Info* info = solver_info(settings);
    for (int i = 0; i < info->n_keywds; ++i) {
      if (name == info->keywds[i].name) return &info->keywds[i];
    }
    ADD_FAILURE() << "no keyword " << name;
    return nullptr;
  }

  // Runs the keyword's handler on `value` and returns how many characters it consumed.
  long assign(const std::string& name, const std::string& value) {
    keyword* kw = find(name);
    if (kw == nullptr) return -1;
    std::vector<char> text(value.begin(), value.end());
    text.push_back('\0');
    Option_Info* info = solver_info(settings);
    info->option_echo = ASL_OI_echo | ASL_OI_echothis;
    ::testing::internal::CaptureStdout();
    char* rest = kw->kf(info, kw, text.data());
    std::fflush(stdout);
    announcement = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(info->option_echo & ASL_OI_echo, 0) << "the handler echoes on its own";
    return rest - text.data();
  }

  SolverOptions settings;
  std::string announcement;
};

TEST_F(Keywords, DescribeTheSolverToAsl) {
  const Option_Info* info = solver_info(settings);
  EXPECT_STREQ(info->sname, "ostrel");
  EXPECT_STREQ(info->bsname, "Ostrel");
  EXPECT_STREQ(info->opname, "ostrel_options");
  EXPECT_EQ(info->n_keywds, 27);
  EXPECT_EQ(info->flags, 1);
  EXPECT_STREQ(info->version, "Ostrel v1.4");
  for (int i = 1; i < info->n_keywds; ++i) {
    EXPECT_LT(std::strcmp(info->keywds[i - 1].name, info->keywds[i].name), 0);
  }
}

// Every keyword reaches its own field of the settings and no other.
TEST_F(Keywords, EachKeywordSetsItsOwnField) {
  const auto& field = fields();
  const Option_Info* info = solver_info(settings);
  ASSERT_EQ(static_cast<std::size_t>(info->n_keywds), field.size());
  const SolverOptions defaults;
  for (int i = 0; i < info->n_keywds; ++i) {
    const std::string name = info->keywds[i].name;
    ASSERT_EQ(field.count(name), 1u) << name;
    settings = SolverOptions{};
    const std::string value = accepted_value(name);
    EXPECT_EQ(assign(name, value), static_cast<long>(value.size())) << name;
    for (const auto& [other, read] : field) {
      EXPECT_EQ(read(settings), other == name ? std::stod(value) : read(defaults))
          << name << " changed " << other;
    }
  }
}

struct Assignment {
  std::string keyword;
  std::string value;
  long consumed;
  double stored;  // the field afterwards
  std::string announcement;
};

void PrintTo(const Assignment& a, std::ostream* os) { *os << a.keyword << '=' << a.value; }

class Assign : public Keywords, public ::testing::WithParamInterface<Assignment> {};

TEST_P(Assign, StoresTheValueAndAnnouncesItOrRefusesItByName) {
  const Assignment& a = GetParam();
  EXPECT_EQ(assign(a.keyword, a.value), a.consumed);
  EXPECT_EQ(fields().at(a.keyword)(settings), a.stored);
  EXPECT_EQ(announcement, a.announcement);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Assign,
    ::testing::Values(
        Assignment{"maxit", "100", 3, 100, "\nDefault option maxit=100 changed\n"},
        // Outside the range: refused, consumed, nothing stored, the range named.
        Assignment{"maxit", "-7", 2, 2000, "\nmaxit=-7 is out of range: it must be >= 0\n"},
        Assignment{"size", "0", 1, 42, "\nsize=0 is out of range: it must be >= 1\n"},
        Assignment{"tol", "0", 1, 1e-5, "\ntol=0 is out of range: it must be > 0\n"},
        Assignment{"tol", "nan", 3, 1e-5, "\ntol=nan is out of range: it must be > 0\n"},
        Assignment{"tol", "inf", 3, 1e-5, "\ntol=inf is out of range: it must be > 0\n"},
        Assignment{"ddelta", "1", 1, 0.5, "\nddelta=1 is out of range: it must be > 0 and < 1\n"},
        Assignment{"idelta", "0.99", 4, 2, "\nidelta=0.99 is out of range: it must be >= 1\n"},
        Assignment{"vectorized", "2", 1, 1, "\nvectorized=2 is out of range: it must be 0 or 1\n"},
        Assignment{"iweight", "-inf", 4, 0.9, "\niweight=-inf is out of range: it must be finite\n"},
        Assignment{"maxtime", "-1", 2, 0, "\nmaxtime=-1 is out of range: it must be >= 0\n"},
        Assignment{"ddelta", "0.999", 5, 0.999, "\nDefault option ddelta=0.999000 changed\n"},
        Assignment{"idelta", "1", 1, 1, "\nDefault option idelta=1.000000 changed\n"},
        Assignment{"maxit", "2000", 4, 2000, "\nDefault option maxit=2000 changed\n"},
        // A value is the text up to the first blank, and all of it must be a
        // number, and for a whole-number keyword a whole one.
        Assignment{"maxit", "12abc", 5, 2000,
                   "\nmaxit=12abc is not a whole number: it must be a whole number >= 0\n"},
        Assignment{"maxit", "abc", 3, 2000, "\nmaxit=abc is not a whole number: it must be a whole number >= 0\n"},
        Assignment{"seed", "1.5", 3, 0,
                   "\nseed=1.5 is not a whole number: it must be a whole number >= -2147483646 and <= 2147483646\n"},
        Assignment{"maxit", "inf", 3, 2000, "\nmaxit=inf is not a whole number: it must be a whole number >= 0\n"},
        Assignment{"vectorized", "0.5", 3, 1, "\nvectorized=0.5 is not a whole number: it must be 0 or 1\n"},
        Assignment{"tol", "1e-3xyz", 7, 1e-5, "\ntol=1e-3xyz is not a number: it must be a number > 0\n"},
        Assignment{"iweight", "0.5.", 4, 0.9, "\niweight=0.5. is not a number: it must be a finite number\n"},
        Assignment{"maxit", "7 size=3", 1, 7, "\nDefault option maxit=7 changed\n"},
        // As Pyomo writes a Python float: still a whole number.
        Assignment{"maxit", "1e4", 3, 10000, "\nDefault option maxit=10000 changed\n"},
        Assignment{"maxf", "300.0", 5, 300, "\nDefault option maxf=300 changed\n"},
        // No value, or the next assignment where the value belongs: refused,
        // and that assignment is left for ASL to read.
        Assignment{"maxit", "", 0, 2000, "\nmaxit has no value: it must be a whole number >= 0\n"},
        Assignment{"maxf", "size=3", 0, 2000, "\nmaxf has no value: it must be a whole number >= 0\n"},
        Assignment{"tol", " size=3", 0, 1e-5, "\ntol has no value: it must be a number > 0\n"},
        // Every seed the range admits has a state of its own.
        Assignment{"seed", "-2147483646", 11, -2147483646, "\nDefault option seed=-2147483646 changed\n"},
        Assignment{"seed", "2147483647", 10, 0,
                   "\nseed=2147483647 is out of range: it must be >= -2147483646 and <= 2147483646\n"},
        // Beyond the range of int the nearest int is stored and shown.
        Assignment{"maxit", "99999999999", 11, INT_MAX, "\nDefault option maxit=2147483647 changed\n"},
        Assignment{"maxit", "-99999999999", 12, 2000,
                   "\nmaxit=-99999999999 is out of range: it must be >= 0\n"},
        Assignment{"iprint", "-99999999999", 12, INT_MIN,
                   "\nDefault option iprint=-2147483648 changed\n"},
        Assignment{"tol", "1e-8", 4, 1e-8, "\nDefault option tol=0.000000 changed\n"},
        Assignment{"tol", "x1", 2, 1e-5, "\ntol=x1 is not a number: it must be a number > 0\n"},
        Assignment{"delta", "0.3", 3, 0.3, "\nDefault option delta=0.300000 changed\n"},
        Assignment{"delta", "-2.5e1", 6, 1e20, "\ndelta=-2.5e1 is out of range: it must be > 0\n"}));

// The settings a description stores into are the ones it was last given.
TEST_F(Keywords, StoreIntoTheSettingsTheyWereGiven) {
  SolverOptions first, second;
  keyword* kw = find("size");
  char value[] = "9";
  kw->kf(solver_info(first), kw, value);
  EXPECT_EQ(first.size, 9);
  char other[] = "11";
  kw->kf(solver_info(second), kw, other);
  EXPECT_EQ(second.size, 11);
  EXPECT_EQ(first.size, 9);
}

}  // namespace
}  // namespace ostrel
