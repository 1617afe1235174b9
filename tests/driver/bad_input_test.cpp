// Bad input, end to end: one run of the built `ostrel` per row, as AMPL starts
// it, with what the run must print, its exit status and what it leaves in the
// solution file. Problems are written at test time by the .nl writer (the
// large ones included), malformed files come from tests/hardening/fixtures.
// Every run is bounded in time by the runner, which kills a run still going
// after its limit; such a row fails on `exited`.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tests/support/nl_binary.h"
#include "tests/support/nl_writer.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;
namespace nl = testing::nl;
using testing::ampl_args;
using testing::Environment;
using testing::in_order;
using testing::Process;
using testing::read_sol;
using testing::RunResult;
using testing::SolFile;
using testing::Workspace;

const double kInf = std::numeric_limits<double>::infinity();
const std::string kHardeningFixtures = std::string(OSTREL_FIXTURES) + "/../../hardening/fixtures";

// ---------------------------------------------------------------------------
// What a row puts in the run's folder and names on the command line.

struct Input {
  std::string stub;                           // empty: no stub at all
  std::optional<nl::Problem> problem;         // written as stub.nl
  std::vector<std::string> fixtures;          // copied from tests/hardening/fixtures
  std::function<void(const Workspace&)> lay;  // any other files
};

Input generated(nl::Problem p) {
  const std::string stub = p.name;
  return {stub, std::move(p), {}, nullptr};
}

Input fixture(const std::string& name) { return {name, std::nullopt, {name}, nullptr}; }

Input text_file(const std::string& name, const std::string& text) {
  return {name, std::nullopt, {},
          [name, text](const Workspace& w) { std::ofstream(w.path(name + ".nl")) << text; }};
}

// A fixed linear congruential generator: the same bytes and rows on every run.
unsigned next(unsigned& state) { return state = state * 1103515245u + 12345u; }

std::string garbage(std::size_t count) {
  std::string bytes;
  unsigned state = 12345u;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(next(state) >> 16));
  return bytes;
}

Input directory(const std::string& stub, const std::string& folder) {
  return {stub, std::nullopt, {}, [folder](const Workspace& w) { fs::create_directory(w.path(folder)); }};
}

Input no_stub() { return {"", std::nullopt, {}, nullptr}; }

// ---------------------------------------------------------------------------
// Problems. The bowl sum (x_j - c_j)^2 has its minimum at c.

nl::Objective bowl(const std::vector<double>& c) { return {nl::squared_distance(c)}; }

nl::Problem box(const std::string& name, std::vector<double> lb, std::vector<double> ub) {
  std::vector<double> c(lb.size());
  for (std::size_t j = 0; j < c.size(); ++j) c[j] = 0.25 * static_cast<double>(j + 1);
  const int n = static_cast<int>(lb.size());
  return {name, n, std::move(lb), std::move(ub), {bowl(c)}, {}, {}};
}

nl::Problem with_rows(nl::Problem p, std::vector<nl::Constraint> rows) {
  p.constraints = std::move(rows);
  return p;
}

nl::Problem free_vars(const std::string& name, int n) {
  return box(name, std::vector<double>(static_cast<std::size_t>(n), -kInf),
             std::vector<double>(static_cast<std::size_t>(n), kInf));
}

// The standard small problem the option rows run on.
nl::Problem plate() { return box("plate", {-2, -2}, {2, 2}); }

// lo <= a0 x_0 + a1 x_1 <= hi.
nl::Constraint row(double a0, double a1, double lo, double hi) { return {{{0, a0}, {1, a1}}, lo, hi}; }

// x0 + x1 = 0.5 and x0 - x1 = 0 leave the single point (0.25, 0.25), where
// the objective is the constant `value`.
nl::Problem pinned_at(double value) {
  nl::Problem p = with_rows(box("pinned", {-1, -1}, {1, 1}), {row(1, 1, 0.5, 0.5), row(1, -1, 0, 0)});
  p.objectives = {{nl::number(value)}};
  return p;
}

// n = 1000 in [-1, 1]^n.
nl::Problem thousand_variables() {
  return box("thousand", std::vector<double>(1000, -1.0), std::vector<double>(1000, 1.0));
}

// n = 10,000 in [-1, 1]^n, only x_0 in the objective: each evaluation is cheap,
// while the poll's 2n trial points of n coordinates each are not.
nl::Problem ten_thousand_variables() {
  nl::Problem p = box("ten_thousand", std::vector<double>(10000, -1.0), std::vector<double>(10000, 1.0));
  p.objectives = {bowl({0.25})};
  return p;
}

// `rows` half-spaces a_k x <= 1 with unit normals a_k drawn from the fixed
// generator, in the box [-10, 10]^n: the ball of radius 1 about 0 lies inside.
// The bowl's centre lies outside, so the run ends on the boundary.
nl::Problem many_rows(int n, int rows) {
  nl::Problem p = box("many_rows", std::vector<double>(static_cast<std::size_t>(n), -10.0),
                      std::vector<double>(static_cast<std::size_t>(n), 10.0));
  p.objectives = {bowl(std::vector<double>(static_cast<std::size_t>(n), 2.0))};
  unsigned state = 2024u;
  auto uniform = [&state] { return static_cast<double>((next(state) >> 8) & 0xffffffu) / 16777216.0 - 0.5; };
  for (int k = 0; k < rows; ++k) {
    std::vector<double> a(static_cast<std::size_t>(n));
    double norm = 0.0;
    for (double& v : a) {
      v = uniform();
      norm += v * v;
    }
    nl::Constraint c{{}, -kInf, 1.0};
    for (int j = 0; j < n; ++j) c.terms.emplace_back(j, a[static_cast<std::size_t>(j)] / std::sqrt(norm));
    p.constraints.push_back(std::move(c));
  }
  return p;
}

// ---------------------------------------------------------------------------
// A row of the table.

enum class Sol {
  none,           // no solution file: the run ended before the optimizer
  without_point,  // a solution file without primal values
  feasible,       // a point within the bounds and the linear rows of the problem
};

struct Row {
  std::string name;
  Input input;
  std::vector<std::string> assignments;
  int status;
  std::vector<std::string> out;  // on standard output, in this order
  std::vector<std::string> err;  // on standard error, in this order
  Sol sol;
  std::string environment = {};     // ostrel_options
  std::vector<double> near = {};    // the point, within 1e-3, when given
  std::string signal_after = {};    // `signal` once standard output shows this
  long max_rss_mib = 0;             // the child's peak resident set, when not 0
  int signal = SIGFPE;
  bool output_closed = false;       // its standard output's reader gone from the start
  int result_num = -1;              // the solve code in the solution file, when not -1
  long max_file_bytes = 0;          // no file written may grow beyond this, when not 0
  std::vector<std::string> never = {};               // on neither output
  std::function<void(const Workspace&)> also = {};  // further checks of the folder
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Said as for a missing file, not as a solution file with nowhere to go.
Row folder_missing() {
  Row row{"folder_missing", Input{"nowhere/missing", std::nullopt, {}, nullptr}, {}, 1, {"Can't read problem\n"}, {},
          Sol::none};
  row.never = {"Cannot write the solution file"};
  return row;
}

void expect_feasible(const nl::Problem& p, const SolFile& sol) {
  ASSERT_EQ(sol.primal.size(), static_cast<std::size_t>(p.n)) << "no point in the solution file";
  for (int j = 0; j < p.n; ++j) {
    const double x = sol.primal[static_cast<std::size_t>(j)];
    EXPECT_TRUE(x >= p.lb[static_cast<std::size_t>(j)] && x <= p.ub[static_cast<std::size_t>(j)])
        << "variable " << j << " = " << x << " outside its bounds";
  }
  for (std::size_t i = 0; i < p.constraints.size(); ++i) {
    if (!nl::is_linear(p.constraints[i])) continue;  // the optimizer ignores the others
    EXPECT_TRUE(nl::linear_row_holds(p.constraints[i], sol.primal)) << "linear constraint " << i << " violated";
  }
}

// A solution file is written under another name and renamed into place:
// whatever happens, no such partial file stays behind.
void expect_no_partial_file(const Workspace& where) {
  for (const auto& entry : fs::directory_iterator(where.dir())) {
    EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
  }
}

void check_solution(const Row& row, const Workspace& where) {
  expect_no_partial_file(where);
  const std::string path = where.path(row.input.stub + ".sol");
  if (row.sol == Sol::none) {
    EXPECT_FALSE(!row.input.stub.empty() && fs::is_regular_file(path)) << "a solution file was written";
    return;
  }
  const std::optional<SolFile> sol = read_sol(path);
  ASSERT_TRUE(sol.has_value()) << "no readable " << path;
  EXPECT_EQ(sol->message, "Exiting Ostrel");
  if (row.result_num >= 0) {
    EXPECT_EQ(sol->result_num, row.result_num);
  }
  if (row.sol == Sol::without_point) {
    EXPECT_TRUE(sol->primal.empty()) << "a point was written";
    return;
  }
  ASSERT_TRUE(row.input.problem.has_value()) << "a feasible point needs the problem to check it against";
  expect_feasible(*row.input.problem, *sol);
  for (std::size_t j = 0; j < row.near.size() && j < sol->primal.size(); ++j) {
    EXPECT_NEAR(sol->primal[j], row.near[j], 1e-3) << "variable " << j;
  }
}

RunResult run(const Row& row, const Workspace& where) {
  const std::vector<std::string> args =
      row.input.stub.empty() ? row.assignments : ampl_args(row.input.stub, row.assignments);
  Environment env;
  if (!row.environment.empty()) env.push_back({"ostrel_options", row.environment});
  Process process(where, args, env, row.max_file_bytes);
  if (row.output_closed) process.close_output();
  if (!row.signal_after.empty()) {
    EXPECT_TRUE(process.read_until(row.signal_after)) << "the run never printed " << row.signal_after;
    process.send(row.signal);
  }
  return process.finish();
}

// The largest resident set of the children reaped so far: each test runs in a
// process of its own, so this is the one run's.
long peak_child_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss / 1024;  // kilobytes on Linux
}

class BadInput : public ::testing::TestWithParam<Row> {};

TEST_P(BadInput, EndsAsExpected) {
  const Row& row = GetParam();
  Workspace where(row.input.fixtures, kHardeningFixtures);
  if (row.input.problem) nl::write_nl(where.path(row.input.stub + ".nl"), *row.input.problem);
  if (row.input.lay) row.input.lay(where);

  const RunResult result = run(row, where);
  ASSERT_TRUE(result.exited) << "killed by signal " << result.signal
                             << " (0: still running at the runner's time limit)\nout:\n"
                             << result.out << "\nerr:\n" << result.err;
  EXPECT_EQ(result.status, row.status) << "out:\n" << result.out << "\nerr:\n" << result.err;
  EXPECT_TRUE(in_order(result.out, row.out));
  EXPECT_TRUE(in_order(result.err, row.err));
  for (const std::string& text : row.never) {
    EXPECT_EQ((result.out + result.err).find(text), std::string::npos) << text;
  }
  check_solution(row, where);
  if (row.also) row.also(where);
  if (row.max_rss_mib > 0) {
    const long rss = peak_child_rss_mib();
    RecordProperty("peak_rss_mib", std::to_string(rss));
    EXPECT_LT(rss, row.max_rss_mib) << "peak resident set of the run, MiB";
  }
}

// The exit messages, between the newlines the front end prints around them.
const char* const kNormal = "\nNormal exit\n";
const char* const kAbnormal = "\nAbnormal exit\n";
const char* const kNoPopulation = "\nUnable to initalize population\n";
const char* const kInfeasible = "\nInfeasible problem\n";
const char* const kDamaged = "the problem file is damaged: ";

std::string damaged(const std::string& what) { return kDamaged + what + "\n"; }

// ---------------------------------------------------------------------------
// The stub and its file.

INSTANTIATE_TEST_SUITE_P(
    Files, BadInput,
    ::testing::Values(
        Row{"no_stub", no_stub(), {}, 1, {}, {"No stub"}, Sol::none},
        Row{"no_stub_with_ampl_flag", no_stub(), {"-AMPL"}, 1, {}, {"bad option -AMPL"}, Sol::none},
        Row{"file_missing", Input{"missing", std::nullopt, {}, nullptr}, {}, 1, {"Can't read problem\n"}, {},
            Sol::none},
        folder_missing(),
        Row{"empty_file", text_file("empty", ""), {}, 1, {damaged("it ends inside its header (line 1)")}, {},
            Sol::none},
        // The box fixture cut inside its objective.
        Row{"truncated", fixture("truncated"), {}, 1, {damaged("it ends inside objective 0 (line 21)")}, {},
            Sol::none},
        // Its second header line replaced by words.
        Row{"garbled_header", fixture("garbled"), {}, 1,
            {damaged("line 2 of its header holds 0 of the 3 numbers it needs")}, {}, Sol::none},
        Row{"random_bytes", text_file("noise", garbage(4096)), {}, 1, {kDamaged}, {}, Sol::none},
        // The objective names variable 7 of 3.
        Row{"variable_out_of_range", fixture("bad_variable"), {}, 1,
            {damaged("it names variable 7 of only 3 (line 21)")}, {}, Sol::none},
        // A linear term of the polytope fixture names variable 9 of 3.
        Row{"jacobian_variable_out_of_range", fixture("bad_jacobian"), {}, 1,
            {damaged("a linear term names variable 9 of only 3 (line 52)")}, {}, Sol::none},
        // The objective's linear part names variable 9 of 3.
        Row{"gradient_variable_out_of_range", fixture("bad_gradient"), {}, 1,
            {damaged("a linear term names variable 9 of only 3 (line 39)")}, {}, Sol::none},
        // Only the stub's folder exists: there is no stub.nl to open.
        Row{"stub_is_a_directory", directory("folder", "folder"), {}, 1, {"Can't read problem\n"}, {},
            Sol::none},
        Row{"stub_nl_is_a_directory", directory("folder", "folder.nl"), {}, 1, {},
            {"Premature end of file, line 1 of folder.nl"}, Sol::none}),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Files whose header and segments disagree, each the known case it shows:
// before the file was checked, each of them crashed or was solved as another
// problem. A fixture or an example with one edit.

const std::string kExamples = std::string(OSTREL_FIXTURES) + "/../../../examples";

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using Edit = std::function<std::string(const std::string&)>;

Input edited(const std::string& folder, const std::string& name, const Edit& edit) {
  const std::string text = edit(file_text(folder + "/" + name + ".nl"));
  return {name, std::nullopt, {}, [name, text](const Workspace& w) { std::ofstream(w.path(name + ".nl")) << text; }};
}

Edit header_line(int line, const std::string& replacement) {
  return [line, replacement](const std::string& text) {
    std::size_t start = 0;
    for (int i = 1; i < line; ++i) start = text.find('\n', start) + 1;
    return text.substr(0, start) + replacement + text.substr(text.find('\n', start));
  };
}

Edit cut_before(const std::string& marker) {
  return [marker](const std::string& text) { return text.substr(0, text.find(marker)); };
}

Edit cut_after(const std::string& marker) {
  return [marker](const std::string& text) { return text.substr(0, text.find(marker) + marker.size()); };
}

Edit replaced(const std::string& from, const std::string& to) {
  return [from, to](const std::string& text) {
    return text.substr(0, text.find(from)) + to + text.substr(text.find(from) + from.size());
  };
}

Edit to_binary() {
  return [](const std::string& text) { return nl::to_binary(text); };
}

Edit then(Edit first, Edit second) {
  return [first, second](const std::string& text) { return second(first(text)); };
}

Row damaged_row(const std::string& name, Input input, const std::string& what) {
  return Row{name, std::move(input), {}, 1, {damaged(what)}, {}, Sol::none};
}

const char* const kOneVariableHeader =
    "g3 1 1 0\n 1 0 1 0 0\n 0 1\n 0 0\n 0 1 0\n 0 0 0 1\n 0 0 0 0 0\n 0 0\n 0 0\n 0 0 0 0 0\n";

// -(-(...(x)...)) 200000 levels deep, more than ASL's reader can recurse.
std::string deeply_nested() {
  std::string text = std::string(kOneVariableHeader) + "O0 0\n";
  for (int i = 0; i < 200000; ++i) text += "o16\n";
  return text + "v0\nb\n0 -1 1\n";
}

Row billion_variables() {
  Row row{"billion_variables", edited(kHardeningFixtures, "box", header_line(2, " 1000000000 0 1 0 0")), {}, 1,
          {kDamaged + std::string("its header promises 1000000000 variables, 0 constraints, 1 objective and 0 "
                                  "nonzeros, more than its ")},
          {}, Sol::none};
  row.max_rss_mib = 256;  // the address sanitizer alone takes some 150 MiB; the fault took 17 GB
  return row;
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, BadInput,
    ::testing::Values(
        damaged_row("negative_nonlinear_count", edited(kHardeningFixtures, "polytope", header_line(3, " -1 1")),
                    "its header holds a negative count"),
        damaged_row("more_nonlinear_constraints_than_constraints",
                    edited(kHardeningFixtures, "polytope", header_line(3, " 5 1")),
                    "its header counts 5 nonlinear constraints among 3 constraints"),
        damaged_row("nonlinear_body_counted_as_linear",
                    edited(kHardeningFixtures, "polytope", replaced("C0\nn0\n", "C0\nv0\n")),
                    "constraint 0 has a body other than a number, but the header counts only 0 nonlinear "
                    "constraints (line 11)"),
        damaged_row("binary_nonlinear_body_counted_as_linear",
                    edited(kHardeningFixtures, "polytope", then(replaced("C0\nn0\n", "C0\nv0\n"), to_binary())),
                    "constraint 0 has a body other than a number, but the header counts only 0 nonlinear "
                    "constraints (byte 485)"),
        damaged_row("cut_after_its_header", edited(kHardeningFixtures, "polytope", cut_before("C0")),
                    "it lacks the body of constraint 0"),
        damaged_row("cut_before_its_bounds", edited(kHardeningFixtures, "polytope", cut_before("b\t#")),
                    "it lacks the bounds of its variables (segment b)"),
        damaged_row("cut_inside_the_objectives_linear_part",
                    edited(kExamples, "blend", cut_after("G0 3\t# linear part of cost\n0 30\n")),
                    "it ends inside the linear part of objective 0 (line 60)"),
        damaged_row("binary_cut_inside_a_linear_part",
                    edited(kHardeningFixtures, "polytope", then(to_binary(), [](const std::string& bytes) {
                             return bytes.substr(0, bytes.size() - 5);
                           })),
                    "it ends inside the linear part of constraint 2 (byte 827)"),
        billion_variables(),
        Row{"nested_deeper_than_the_stack_allows", text_file("deep", deeply_nested()), {}, 1,
            {kDamaged + std::string("its expressions nest deeper than ")}, {}, Sol::none}),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The shape of the problem.

nl::Problem two_objectives() {
  nl::Problem p = plate();
  p.name = "two_objectives";
  p.objectives = {bowl({1.0, -1.0}), bowl({-1.0, 1.0})};
  return p;
}

nl::Problem nonlinear_rows_only() {
  nl::Problem p = plate();
  p.name = "nonlinear_rows";
  // x_0^2 + x_1^2 >= 4 twice: neither may shape the run.
  const nl::Expr disc =
      nl::add(nl::pow(nl::variable(0), nl::number(2)), nl::pow(nl::variable(1), nl::number(2)));
  p.constraints = {{{}, 4.0, kInf, disc}, {{}, 4.0, kInf, disc}};
  return p;
}

// A constraint and no objective; without either ASL refuses the file itself.
nl::Problem no_objective(bool with_row) {
  nl::Problem p = plate();
  p.name = with_row ? "no_objective" : "nothing";
  p.objectives.clear();
  if (with_row) p.constraints = {row(1, 1, -kInf, 1)};
  return p;
}

nl::Problem guessed(nl::Problem p, std::vector<double> x0) {
  p.x0 = std::move(x0);
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BadInput,
    ::testing::Values(
        Row{"no_objective", generated(no_objective(true)), {}, 1, {"At least one objective is requested\n"},
            {}, Sol::none},
        Row{"neither_objective_nor_constraint", generated(no_objective(false)), {}, 5, {},
            {"edagread: nc = 0, no = 0"}, Sol::none},
        Row{"two_objectives", generated(two_objectives()), {"iprint=0"}, 0,
            {"Current implementation only supports one objective function\nConsidering first objective\n",
             kNormal},
            {}, Sol::feasible, {}, {1.0, -1.0}},
        Row{"nonlinear_constraints_only", generated(nonlinear_rows_only()), {"iprint=0"}, 0,
            {"\nIgnoring 2 nonlinear constraints\n", kNormal}, {}, Sol::feasible, {}, {0.25, 0.5}},
        Row{"zero_variables", generated(box("no_variables", {}, {})), {}, 1, {}, {"jacdim: got M = 0, N = 0"},
            Sol::none},
        Row{"all_free_without_guess", generated(free_vars("free", 3)), {"iprint=0"}, 3,
            {"No finite bounds on all variables and no initial guess provided\n",
             "Unable to obtain initial population\n", "Unable to initialize population\n", kNoPopulation},
            {}, Sol::without_point},
        Row{"all_free_with_guess", generated(guessed(free_vars("free", 3), {0, 0, 0})), {"iprint=0"}, 0,
            {"Initial guess provided, including in initial population\n", kNormal}, {}, Sol::feasible, {},
            {0.25, 0.5, 0.75}},
        Row{"lower_bound_above_upper", generated(box("crossed", {1, -2}, {0, 2})), {"iprint=0"}, 0,
            {"The lower bound 1 of variable _svar[1] lies above its upper bound 0\n", kInfeasible}, {},
            Sol::without_point, {}, {}, {}, 0, SIGFPE, false, 200},
        Row{"fixed_variable", generated(box("fixed", {3, -2}, {3, 2})), {"iprint=0"}, 0, {kNormal}, {},
            Sol::feasible, {}, {3.0, 0.5}},
        Row{"rows_without_feasible_point",
            generated(with_rows(box("infeasible", {0, 0}, {1, 1}), {row(1, 1, -kInf, -1)})), {"iprint=0"}, 0,
            {"No point satisfies the bounds and the linear constraints: ", "constraint _scon[1] (its upper side)",
             kInfeasible},
            {}, Sol::without_point, {}, {}, {}, 0, SIGFPE, false, 200},
        Row{"unbounded_polytope_free_variables",
            generated(with_rows(free_vars("open_wedge", 2), {row(1, 1, -kInf, 1), row(1, -1, -kInf, 1)})),
            {"iprint=0"}, 0, {"Trying to recover by adding fictitious bounds\n", kNormal}, {}, Sol::feasible,
            {}, {0.25, 0.5}},
        // A flat polytope has no inscribed ellipsoid, with bounds or without
        // (then with invented bounds too), nor has a fixed variable among rows.
        // Equalities and fixed variables take the search into the directions they leave free.
        Row{"equality_with_bounds",
            generated(with_rows(box("flat_boxed", {0, 0}, {1, 1}), {row(1, 1, 0.5, 0.5)})), {"iprint=0"}, 0,
            {"searching 1 of 2 dimensions\n", kNormal}, {}, Sol::feasible},
        Row{"equality_without_bounds",
            generated(with_rows(free_vars("flat_free", 2), {row(1, 1, 0.5, 0.5)})), {"iprint=0"}, 0,
            {"searching 1 of 2 dimensions\n", kNormal}, {}, Sol::feasible},
        Row{"fixed_variable_among_rows",
            generated(with_rows(box("fixed_rows", {0.25, 0}, {0.25, 1}), {row(1, 1, -kInf, 1)})),
            {"iprint=0"}, 0, {"searching 1 of 2 dimensions\n", kNormal}, {}, Sol::feasible, {}, {0.25}},
        Row{"equalities_that_contradict",
            generated(with_rows(box("contradicting", {0, 0}, {1, 1}), {row(1, 1, 0.5, 0.5), row(2, 2, 3, 3)})),
            {"iprint=0"}, 0, {"cannot hold with the equalities: it misses by ", "\nInfeasible problem\n"}, {},
            Sol::without_point},
        Row{"a_single_point",
            generated(with_rows(box("pinned", {-1, -1}, {1, 1}), {row(1, 1, 0.5, 0.5), row(1, -1, 0, 0)})),
            {"iprint=0"}, 0, {"The equalities leave a single point: it is evaluated once\n", kNormal}, {},
            Sol::feasible, {}, {0.25, 0.25}},
        // The 1e20 of an infeasible point is no value, at the single point too.
        Row{"a_single_point_without_a_value", generated(pinned_at(1e20)), {"iprint=0"}, 4,
            {"The equalities leave a single point: it is evaluated once\n",
             "\nNo point with a finite value found\n"},
            {}, Sol::without_point},
        Row{"rows_that_contradict",
            generated(with_rows(box("empty", {0, 0}, {1, 1}), {row(1, 1, -kInf, 0.5), row(1, 1, 1, kInf)})),
            {"iprint=0"}, 0, {"constraint _scon[2] (its lower side), constraint _scon[1] (its upper side)", kInfeasible},
            {}, Sol::without_point, {}, {}, {}, 0, SIGFPE, false, 200}),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Option values at and past their edges, on the plate [-2, 2]^2 whose bowl
// has its minimum at (0.25, 0.5).

Row plate_run(const std::string& name, std::vector<std::string> assignments, std::vector<std::string> out) {
  return Row{name, generated(plate()), std::move(assignments), 0, std::move(out), {}, Sol::feasible};
}

Row rejected(const std::string& name, std::vector<std::string> assignments, std::vector<std::string> out,
             int status, Sol sol) {
  return Row{name, generated(plate()), std::move(assignments), status, std::move(out), {}, sol};
}

// A value outside the keyword's range is refused before the problem is read.
Row out_of_range(const std::string& name, const std::string& assignment, const std::string& range) {
  return rejected(name, {assignment}, {"\n" + assignment + " is out of range: it must be " + range + "\n"},
                  1, Sol::none);
}

const char* const kNoValue = "\nNo point with a finite value found\n";

const std::string kSeeds = "a whole number >= -2147483646 and <= 2147483646\n";

Row refused_value(const std::string& name, std::vector<std::string> assignments, const std::string& message) {
  Row row = rejected(name, std::move(assignments), {message}, 1, Sol::none);
  row.never = {"Unknown keyword", "Initial time"};
  return row;
}

INSTANTIATE_TEST_SUITE_P(
    Options, BadInput,
    ::testing::Values(
        out_of_range("size_0", "size=0", ">= 1"),
        out_of_range("size_negative", "size=-5", ">= 1"),
        plate_run("size_1", {"size=1"}, {kNormal}),
        // Nothing evaluated, so nothing to hand back, whatever stopped the run.
        rejected("maxit_0", {"maxit=0"}, {"\n0 iterations\n0 function evaluations\n", kNoValue}, 4,
                 Sol::without_point),
        out_of_range("maxit_negative", "maxit=-3", ">= 0"),
        rejected("maxf_0", {"maxf=0"},
                 {"Stopping due to maximum number of function evaluations reached",
                  "\n0 iterations\n0 function evaluations\n", kNoValue},
                 4, Sol::without_point),
        out_of_range("maxf_negative", "maxf=-3", ">= 0"),
        out_of_range("tol_0", "tol=0", "> 0"),
        out_of_range("tol_negative", "tol=-1", "> 0"),
        out_of_range("tol_nan", "tol=nan", "> 0"),
        out_of_range("delta_0", "delta=0", "> 0"),
        out_of_range("delta_negative", "delta=-1", "> 0"),
        out_of_range("idelta_below_1", "idelta=0.5", ">= 1"),
        out_of_range("idelta_0", "idelta=0", ">= 1"),
        plate_run("idelta_1", {"idelta=1"}, {kNormal}),
        out_of_range("ddelta_1", "ddelta=1", "> 0 and < 1"),
        out_of_range("ddelta_above_1", "ddelta=1.5", "> 0 and < 1"),
        out_of_range("ddelta_0", "ddelta=0", "> 0 and < 1"),
        out_of_range("vectorized_2", "vectorized=2", "0 or 1"),
        out_of_range("cognitial_infinite", "cognitial=inf", "finite"),
        out_of_range("evalerrors_2", "evalerrors=2", "0 or 1"),
        out_of_range("maxtime_negative", "maxtime=-1", ">= 0"),
        // 2^31 and above all became one seed.
        out_of_range("seed_beyond_the_largest", "seed=2147483648", ">= -2147483646 and <= 2147483646"),
        // Every refusal is named before the process ends; nothing is stored.
        rejected("two_out_of_range", {"tol=-1", "size=0"},
                 {"\ntol=-1 is out of range: it must be > 0\n", "\nsize=0 is out of range: it must be >= 1\n"},
                 1, Sol::none),
        plate_run("iprint_0", {"iprint=0"}, {"maxnormv=", kNormal}),
        Row{"iprint_negative", generated(plate()), {"iprint=-1"}, 0,
            {"Ostrel: \nDefault option iprint=-1 changed\n"}, {}, Sol::feasible},
        plate_run("vectorized_0", {"vectorized=0"}, {kNormal}),
        // One message that names the keyword, and nothing read as a keyword
        // from the rest of the value.
        refused_value("int_with_trailing_letters", {"maxit=12abc"},
                      "\nmaxit=12abc is not a whole number: it must be a whole number >= 0\n"),
        refused_value("real_with_trailing_letters", {"tol=1e-3xyz"},
                      "\ntol=1e-3xyz is not a number: it must be a number > 0\n"),
        refused_value("seed_with_a_fraction", {"seed=1.5"}, "\nseed=1.5 is not a whole number: it must be " + kSeeds),
        refused_value("seed_without_value", {"seed="}, "\nseed has no value: it must be " + kSeeds),
        refused_value("maxf_without_value", {"maxf="}, "\nmaxf has no value: it must be a whole number >= 0\n"),
        refused_value("bare_maxf", {"maxf"}, "\nmaxf has no value: it must be a whole number >= 0\n"),
        // The assignment after a missing value is still read.
        Row{"no_value_in_the_environment", generated(plate()), {}, 1,
            {"\nseed has no value: it must be " + kSeeds, "\nDefault option maxit=3 changed\n"}, {},
            Sol::none, "seed= maxit=3"},
        // As Pyomo sends them: on the command line and in ostrel_options, a
        // Python float where a whole number belongs.
        Row{"pyomo_style_options", generated(plate()), {"maxit=300.0", "tol=1e-06", "iprint=0"}, 0,
            {"\nDefault option maxit=300 changed\n", "\nDefault option tol=0.000001 changed\n",
             "\nDefault option maxit=300 changed\n", kNormal},
            {}, Sol::feasible, "maxit=300.0 tol=1e-06 iprint=0"},
        rejected("unknown_keyword", {"sizes=3"}, {"Unknown keyword \"sizes\""}, 1, Sol::none),
        Row{"environment_then_command_line", generated(plate()), {"maxit=3"}, 0,
            {"\nDefault option maxit=0 changed\n", "\nDefault option maxit=3 changed\n", "\n3 iterations\n",
             kNormal},
            {}, Sol::feasible, "maxit=0"}),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Linear rows that say nothing, and rows written at a large scale, on the
// plate [-2, 2]^2 whose bowl has its minimum at (0.25, 0.5).

nl::Problem plate_with(const std::string& name, std::vector<nl::Constraint> rows) {
  nl::Problem p = with_rows(plate(), std::move(rows));
  p.name = name;
  return p;
}

// A row that holds nowhere: no point, the infeasible code, and status 0.
Row infeasible(const std::string& name, nl::Constraint c, const std::string& sides) {
  Row row{name, generated(plate_with(name, {std::move(c)})), {}, 0,
          {"Constraint _scon[1] has no nonzero coefficient, and " + sides + " cannot hold\n",
           "\nInfeasible problem\n"},
          {}, Sol::without_point};
  row.result_num = 200;
  row.never = {"Initial time", "Normal exit"};
  return row;
}

Row announced(const std::string& name, nl::Constraint c, const std::string& note) {
  Row row = plate_run(name, {"iprint=0"}, {note, kNormal});
  row.input = generated(plate_with(name, {std::move(c)}));
  row.near = {0.25, 0.5};
  return row;
}

// A number in a linear constraint's body, which ASL adds to its linear terms
// (Pyomo and AMPL move it into the sides; the format allows either). The
// problem is given with the constant already in the sides, as the point is
// checked against it; the file laid over it writes the sides of its first
// constraint plus c and the body c, in the text or the binary form.
Input body_constant(const nl::Problem& folded, double c, bool binary) {
  nl::Problem written = folded;
  written.constraints[0].lo += c;
  written.constraints[0].hi += c;
  std::string text = replaced("C0\nn0\n", "C0\n" + nl::number(c).text)(nl::to_nl(written));
  if (binary) text = nl::to_binary(text);
  const std::string stub = folded.name;
  return {stub, folded, {}, [stub, text](const Workspace& w) {
            std::ofstream(w.path(stub + ".nl"), std::ios::binary) << text;
          }};
}

// x_0 + x_1 + 5 <= 3 (or = 3): the bowl's minimum (0.25, 0.5) lies outside,
// the run ends at its projection onto x_0 + x_1 = -2.
Row constant_in_body(const std::string& name, bool equality, bool binary) {
  const nl::Constraint folded = row(1, 1, equality ? -2 : -kInf, -2);
  Row row = plate_run(name, {"iprint=0"}, {equality ? "searching 1 of 2 dimensions\n" : "", kNormal});
  row.input = body_constant(plate_with(name, {folded}), 5, binary);
  row.near = {-1.125, -0.875};
  return row;
}

Row constant_in_a_body_without_terms() {
  const std::string name = "constant_without_terms";
  Row row{name, body_constant(plate_with(name, {{{}, -kInf, -2}}), 5, false), {}, 0,
          {"Constraint _scon[1] has no nonzero coefficient, and 0 <= -2 cannot hold (its sides less the "
           "constant 5 of its body)\n",
           "\nInfeasible problem\n"},
          {}, Sol::without_point};
  row.result_num = 200;
  return row;
}

INSTANTIATE_TEST_SUITE_P(
    BodyConstants, BadInput,
    ::testing::Values(constant_in_body("constant_in_a_row_body", false, false),
                      constant_in_body("constant_in_a_row_body_binary", false, true),
                      constant_in_body("constant_in_an_equality_body", true, false),
                      constant_in_body("constant_in_an_equality_body_binary", true, true),
                      constant_in_a_body_without_terms()),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Rows, BadInput,
    ::testing::Values(
        Row{"zero_row_that_holds", generated(plate_with("zero_row", {row(0, 0, -kInf, 1)})), {"iprint=0"}, 0,
            {kNormal}, {}, Sol::feasible, {}, {0.25, 0.5}},
        // .nl writers give a constraint without linear terms no J segment.
        Row{"row_without_terms_that_holds", generated(plate_with("no_terms", {{{}, 0, 0}})), {"iprint=0"}, 0,
            {kNormal}, {}, Sol::feasible, {}, {0.25, 0.5}},
        infeasible("zero_row_that_cannot_hold", row(0, 0, 1, kInf), "1 <= 0"),
        infeasible("row_without_terms_that_cannot_hold", {{}, -3, -1}, "-3 <= 0 <= -1"),
        // 1e30 x_1 <= 2.5e29 is x_1 <= 0.25.
        Row{"row_at_a_large_scale", generated(plate_with("large_scale", {row(0, 1e30, -kInf, 2.5e29)})),
            {"iprint=0"}, 0, {kNormal}, {}, Sol::feasible, {}, {0.25, 0.25}},
        announced("side_beyond_1e20", row(1, 1, -kInf, 1e25),
                  "Constraint _scon[1]: its upper side 1e+25 lies at or beyond 1e20 in magnitude and is taken "
                  "as absent\n"),
        announced("rescaled_side_beyond_1e20", row(-4, 2, -1e30, kInf),
                  "Constraint _scon[1]: its lower side -2.5e+29 (divided by its largest coefficient 4) lies at "
                  "or beyond 1e20 in magnitude and is taken as absent\n")),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Objectives that misbehave somewhere in the box, and a floating-point signal.

nl::Problem line(const std::string& name, double lo, double hi, nl::Expr f) {
  return {name, 1, {lo}, {hi}, {{std::move(f)}}, {}, {}};
}

const nl::Expr kX = nl::variable(0);
// x * 1e300 * 1e300 overflows to +inf for every x of [1, 2].
const nl::Expr kInfinite = nl::mul(nl::mul(kX, nl::number(1e300)), nl::number(1e300));

// sqrt(1 - x_0 - x_1) with x_0 + x_1 <= 1, from the guess (0.3, 0.7 + 1 ulp):
// the rows take x_0 + x_1 as it rounds, to 1, so the guess meets the row, and
// the first swarm starts there; the objective forms (1 - x_0) - x_1, which
// rounds to -1.1e-16. Each operation is a single IEEE one, on any processor.
Row sqrt_on_a_rows_boundary() {
  nl::Problem p = with_rows(box("boundary", {0, 0}, {1, 1}), {row(1, 1, -kInf, 1)});
  p.objectives = {{nl::sqrt(nl::sub(nl::sub(nl::number(1), nl::variable(0)), nl::variable(1)))}};
  p.x0 = {0.3, std::nextafter(0.7, 1.0)};
  Row row{"sqrt_on_a_rows_boundary", generated(p), {"iprint=0", "seed=1"}, 1,
          {"\nWith evalerrors=1 a point at which the objective cannot be evaluated counts as infeasible"}, {
            "can't evaluate sqrt(-1.11022e-16)",
            "The point met the linear constraints in Ostrel's arithmetic and lies on the boundary of _scon[1] "
            "(its body 1 in ASL's arithmetic, its upper side 1): ASL's arithmetic, in which the objective is "
            "evaluated, can put such a point just outside\n"},
          Sol::without_point};
  row.result_num = 502;
  return row;
}

INSTANTIATE_TEST_SUITE_P(
    Objectives, BadInput,
    ::testing::Values(
        // With evalerrors=1 a point outside the domain counts as infeasible and
        // the run goes on to the minimum inside it. (Without, the run ends at
        // the first such point: the end-to-end tests pin that with a seed.)
        Row{"log_of_negative", generated(line("log", -1, 10, nl::log(kX))), {"evalerrors=1"}, 0,
            {" evaluations failed\n", kNormal}, {"can't evaluate log("}, Sol::feasible},
        Row{"sqrt_of_negative", generated(line("sqrt", -1, 10, nl::sqrt(kX))), {"evalerrors=1"}, 0,
            {" evaluations failed\n", kNormal}, {"can't evaluate sqrt("}, Sol::feasible, {}, {0.0}},
        // ASL reports the overflow of exp itself, beyond x = 709; every value
        // below it is finite and under 1e20.
        Row{"exp_overflows", generated(line("exp", 0, 1000, nl::mul(nl::exp(kX), nl::number(1e-300)))),
            {"evalerrors=1"}, 0,
            {" evaluations failed\n", kNormal}, {"can't evaluate exp("}, Sol::feasible, {}, {0.0}},
        // A product that overflows to +inf everywhere in the box: ASL passes it
        // on, and no value is finite.
        Row{"overflows_to_inf",
            generated(line("inf", 1, 2, kInfinite)),
            {"iprint=0"}, 4, {kNoValue}, {}, Sol::without_point},
        Row{"nan_everywhere",
            generated(line("nan", 1, 2, nl::sub(kInfinite, kInfinite))),
            {"iprint=0"}, 4, {kNoValue}, {}, Sol::without_point},
        Row{"constant", generated(line("flat", -1, 1, nl::number(3))), {"iprint=0"}, 0,
            {" & 3.0000\n", kNormal}, {}, Sol::feasible},
        sqrt_on_a_rows_boundary(),
        // Values at or beyond the 1e20 of an infeasible point are no values.
        Row{"constant_beyond_1e21", generated(line("huge", 5, 6, nl::number(1e30))), {"iprint=0"}, 4,
            {kNoValue}, {}, Sol::without_point},
        // A swarm this large does not come to rest before the signal arrives,
        // in an evaluation or in the moves among linear rows: the run ends as
        // on a failed evaluation, with the best point found before it.
        Row{"floating_point_signal",
            generated(with_rows(box("signalled", {0, 0}, {1, 1}), {row(1, 1, -kInf, 1)})),
            {"size=100000", "iprint=1", "maxit=2000000000", "maxf=2000000000"}, 1,
            {"\nFloating point error.\n", "\nAbnormal exit\n"}, {}, Sol::feasible, {}, {}, "\n       3   "}),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The solution file: one that cannot be written whole is never reported as
// written, and a run that fails leaves no earlier solution file under its
// name (it is kept as stub.sol.old).

Row unwritable(const std::string& name, std::vector<std::string> err) {
  Row row = rejected(name, {"iprint=0"}, {"Final time: "}, 1, Sol::none);
  row.err = std::move(err);
  row.never = {"Normal exit"};
  return row;
}

// Found out before the solve.
Row solution_path_is_a_directory() {
  Row row = rejected("solution_path_is_a_directory", {"iprint=0"}, {}, 1, Sol::none);
  row.err = {"Cannot write the solution file plate.sol: it is a directory\n",
             "The problem is not solved: its solution would have nowhere to go\n"};
  row.never = {"Initial time"};
  row.input.lay = [](const Workspace& w) { fs::create_directory(w.path("plate.sol")); };
  row.also = [](const Workspace& w) { EXPECT_TRUE(fs::is_directory(w.path("plate.sol"))); };
  return row;
}

// As on a full disk: the file cannot grow to its full size.
Row disk_full() {
  Row row = unwritable("disk_full", {"Cannot write the solution file plate.sol: it came out incomplete: "
                                     "File too large\n"});
  row.max_file_bytes = 40;
  return row;
}

void lay_earlier_solution(const Workspace& w, const std::string& stub) {
  std::ofstream(w.path(stub + ".sol")) << "earlier\n";
}

// A damaged file ends the run after the earlier solution went aside.
Row earlier_solution_kept_aside() {
  Row row{"earlier_solution_kept_aside", fixture("garbled"), {}, 1, {kDamaged}, {}, Sol::none};
  row.input.lay = [](const Workspace& w) { lay_earlier_solution(w, "garbled"); };
  row.also = [](const Workspace& w) { EXPECT_EQ(file_text(w.path("garbled.sol.old")), "earlier\n"); };
  return row;
}

Row earlier_solution_replaced() {
  Row row = plate_run("earlier_solution_replaced", {"iprint=0"}, {kNormal});
  row.input.lay = [](const Workspace& w) { lay_earlier_solution(w, "plate"); };
  row.also = [](const Workspace& w) { EXPECT_FALSE(w.has("plate.sol.old")); };
  return row;
}

INSTANTIATE_TEST_SUITE_P(
    SolutionFile, BadInput,
    ::testing::Values(solution_path_is_a_directory(), disk_full(), earlier_solution_kept_aside(),
                      earlier_solution_replaced()),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

// A run killed before it ends cannot tidy up: what it leaves must still not
// pass for its result.
TEST(SolutionFile, AKilledRunLeavesOnlyTheEarlierOneAside) {
  // (stall(x) - 1)^2, held inside its 100th evaluation.
  Workspace where({"stall"});
  lay_earlier_solution(where, "stall");
  const Environment env = {{"AMPLFUNC", OSTREL_STALL_LIB}, {"OSTREL_STALL_AT", "100"}};
  Process run(where, ampl_args("stall", {}), env);
  ASSERT_TRUE(run.read_until("\nstalled\n"));
  run.send(SIGKILL);
  const RunResult result = run.finish();
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_FALSE(where.has("stall.sol"));
  EXPECT_EQ(file_text(where.path("stall.sol.old")), "earlier\n");
}

// What a run with the file size limited to `max_bytes` (0: none) leaves.
struct Written {
  RunResult run;
  long size = -1;  // of stub.sol; -1: none
};

Written solved_within(const std::string& stub, const std::string& nl_bytes, long max_bytes) {
  Workspace where({}, kHardeningFixtures);
  std::ofstream(where.path(stub + ".nl"), std::ios::binary) << nl_bytes;
  // A seed makes the runs alike: the widths of the numbers in a text form
  // follow the point.
  Process process(where, ampl_args(stub, {"iprint=0", "maxf=50", "seed=7"}), {}, max_bytes);
  Written written{process.finish()};
  if (where.has(stub + ".sol")) written.size = static_cast<long>(fs::file_size(where.path(stub + ".sol")));
  expect_no_partial_file(where);
  return written;
}

// The file read back must have the shape ASL writes for the run, in each
// form: text and binary, with a point and without one, with the solve code
// or without, with the options' tolerance or without. Each is taken at its
// full size and refused one byte short.
TEST(SolutionFile, EveryFormIsTakenWholeAndRefusedOneByteShort) {
  const std::string plate_nl = nl::to_nl(plate());
  const std::string huge_nl = nl::to_nl(line("huge", 5, 6, nl::number(1e30)));  // no value: no point
  const Edit no_code = replaced(" 0 0 0 1\t# linear network", " 0 0 0 0\t# linear network");
  const Edit tolerance = replaced("g3 1 1 0\t", "g4 1 3 0 0 0.25\t");
  struct Form {
    const char* name;
    std::string nl;
    int status;
  } forms[] = {
      {"text", plate_nl, 0},
      {"binary", nl::to_binary(plate_nl), 0},
      {"text without a point", huge_nl, 4},
      {"binary without a point", nl::to_binary(huge_nl), 4},
      {"text without the solve code", no_code(plate_nl), 0},
      {"binary without the solve code", nl::to_binary(no_code(plate_nl)), 0},
      {"text with the tolerance", tolerance(plate_nl), 0},
      {"binary with the tolerance", nl::to_binary(tolerance(plate_nl)), 0},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const std::string stub = form.nl.find("huge") != std::string::npos ? "huge" : "plate";
    const Written whole = solved_within(stub, form.nl, 0);
    ASSERT_EQ(whole.run.status, form.status) << whole.run.out << whole.run.err;
    ASSERT_GT(whole.size, 0);
    EXPECT_EQ(whole.run.err.find("Cannot write"), std::string::npos) << whole.run.err;
    const Written exactly = solved_within(stub, form.nl, whole.size);
    EXPECT_EQ(exactly.run.status, form.status) << exactly.run.err;
    EXPECT_EQ(exactly.size, whole.size);
    const Written short_by_one = solved_within(stub, form.nl, whole.size - 1);
    EXPECT_EQ(short_by_one.run.status, 1);
    EXPECT_TRUE(in_order(short_by_one.run.err, {"Cannot write the solution file " + stub + ".sol: it came out incomplete"}))
        << short_by_one.run.err;
    EXPECT_EQ(short_by_one.size, -1);
  }
}

// A kill where the finished file goes into place, just before the rename or
// just after it: the name holds the new file, or the earlier one waits aside,
// never neither. The partial file such a kill leaves is removed by the next run.
struct KillAtRename {
  std::string moment;  // OSTREL_KILL_AT
  bool new_in_place;
};

void PrintTo(const KillAtRename& row, std::ostream* os) { *os << row.moment; }

class KilledWhilePlacing : public ::testing::TestWithParam<KillAtRename> {};

TEST_P(KilledWhilePlacing, LeavesTheNewFileOrTheEarlierOne) {
  Workspace where({"box"}, kHardeningFixtures);
  lay_earlier_solution(where, "box");
  const Environment kill = {{"LD_PRELOAD", OSTREL_KILL_AT_RENAME_LIB}, {"OSTREL_KILL_AT", GetParam().moment}};
  const RunResult killed = Process(where, ampl_args("box", {"iprint=-1"}), kill).finish();
  ASSERT_EQ(killed.signal, SIGKILL) << killed.out << killed.err;
  if (GetParam().new_in_place) {
    const std::optional<SolFile> placed = read_sol(where.path("box.sol"));
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(placed->message, "Exiting Ostrel");
  } else {
    EXPECT_FALSE(where.has("box.sol"));
    EXPECT_EQ(file_text(where.path("box.sol.old")), "earlier\n");
  }

  const RunResult next = testing::solve(where, "box", {"iprint=-1"});
  EXPECT_EQ(next.status, 0) << next.err;
  expect_no_partial_file(where);
  EXPECT_TRUE(read_sol(where.path("box.sol")).has_value());
}

INSTANTIATE_TEST_SUITE_P(SolutionFile, KilledWhilePlacing,
                         ::testing::Values(KillAtRename{"before_rename", false}, KillAtRename{"after_rename", true}),
                         [](const ::testing::TestParamInfo<KillAtRename>& info) { return info.param.moment; });

// The number of a process that has ended.
pid_t ended_process() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST(SolutionFile, ARunRemovesThePartialFilesOfItsStubWhoseWriterEnded) {
  Workspace where({"box"}, kHardeningFixtures);
  const std::string ended = std::to_string(ended_process());
  const std::string removed = "box.sol.partial-" + ended;
  const std::vector<std::string> kept = {"box.sol.partial-" + std::to_string(getpid()),  // a live writer
                                         "other.sol.partial-" + ended, "box.sol.partial-" + ended + "x",
                                         "box.sol.partial-"};
  for (const std::string& name : kept) std::ofstream(where.path(name)) << "partial\n";
  std::ofstream(where.path(removed)) << "partial\n";
  const RunResult run = testing::solve(where, "box", {"iprint=-1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(where.has(removed));
  for (const std::string& name : kept) EXPECT_TRUE(where.has(name)) << name;
}

// A folder that refuses new files is found out before the problem is read:
// nothing is solved, and an earlier solution file that cannot be put aside
// is emptied where its permissions allow, so that no reader takes it for this
// run's. Permissions do not bind the superuser: run as root, the test runs
// `ostrel` as the user nobody (setpriv), whom the folder refuses as it
// refuses anyone.
struct ReadOnlyFolder {
  std::string name;
  std::optional<fs::perms> earlier;  // an earlier box.sol, "earlier\n", with these permissions
  std::string earlier_message;       // on standard error, after the reason
  std::string earlier_left;          // what box.sol holds afterwards
};

void PrintTo(const ReadOnlyFolder& row, std::ostream* os) { *os << row.name; }

const char* const kSetpriv = "/usr/bin/setpriv";

const fs::perms kEveryoneReads = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
const fs::perms kEveryoneEnters = kEveryoneReads | fs::perms::owner_exec | fs::perms::group_exec |
                                  fs::perms::others_exec;

// `ostrel args...` as the user nobody when this is the superuser, else as this user.
RunResult run_as_refused_user(const Workspace& where, const std::vector<std::string>& args) {
  if (geteuid() != 0) return Process(where, args, {}).finish();
  std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups", OSTREL_BINARY};
  as_nobody.insert(as_nobody.end(), args.begin(), args.end());
  return Process(kSetpriv, where, as_nobody, {}).finish();
}

// Why the test cannot run here, or empty: as root it needs setpriv, and the
// user nobody must be able to run the built ostrel.
std::string lacking_for_a_refused_user() {
  if (geteuid() != 0) return {};
  if (access(kSetpriv, X_OK) != 0) return std::string("as root the test needs ") + kSetpriv;
  Workspace where({});
  fs::permissions(where.dir(), kEveryoneEnters);
  const RunResult version = run_as_refused_user(where, {"-v"});
  fs::permissions(where.dir(), fs::perms::owner_all);
  return version.status == 0 ? std::string() : "the user nobody cannot run " + std::string(OSTREL_BINARY);
}

RunResult run_refused_by_permissions(const Workspace& where, const std::vector<std::string>& args) {
  fs::permissions(where.dir(), kEveryoneEnters);
  const RunResult result = run_as_refused_user(where, args);
  fs::permissions(where.dir(), fs::perms::owner_all);
  return result;
}

class SolutionFolder : public ::testing::TestWithParam<ReadOnlyFolder> {};

TEST_P(SolutionFolder, ThatRefusesWritesIsFoundOutBeforeTheSolve) {
  const ReadOnlyFolder& row = GetParam();
  const std::string lacking = lacking_for_a_refused_user();
  if (!lacking.empty()) GTEST_SKIP() << lacking;
  Workspace where({"box"}, kHardeningFixtures);
  fs::permissions(where.path("box.nl"), kEveryoneReads);
  if (row.earlier) {
    lay_earlier_solution(where, "box");
    fs::permissions(where.path("box.sol"), *row.earlier);
  }
  const RunResult result = run_refused_by_permissions(where, ampl_args("box", {"iprint=0"}));
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(in_order(result.err, {"Cannot write the solution file box.sol: cannot create box.sol.partial-",
                                    ": Permission denied\n", row.earlier_message,
                                    "The problem is not solved: its solution would have nowhere to go\n"}));
  EXPECT_EQ(result.out.find("Initial time"), std::string::npos) << "the problem was solved:\n" << result.out;
  if (row.earlier) {
    EXPECT_EQ(file_text(where.path("box.sol")), row.earlier_left);
  } else {
    EXPECT_FALSE(where.has("box.sol"));
  }
  expect_no_partial_file(where);
}

const fs::perms kEveryoneWrites =
    kEveryoneReads | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

INSTANTIATE_TEST_SUITE_P(
    Permissions, SolutionFolder,
    ::testing::Values(ReadOnlyFolder{"without_an_earlier_file", std::nullopt, "", ""},
                      ReadOnlyFolder{"earlier_file_emptied", kEveryoneWrites,
                                     "The earlier box.sol, which cannot be put aside, is emptied: it is not this "
                                     "run's result\n",
                                     ""},
                      ReadOnlyFolder{"earlier_file_that_refuses_writes_too", kEveryoneReads,
                                     "The earlier box.sol can be neither put aside nor emptied: it is not this "
                                     "run's result\n",
                                     "earlier\n"}),
    [](const ::testing::TestParamInfo<ReadOnlyFolder>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// A reader that goes away (SIGTERM and SIGHUP stop a run as Ctrl-C does: the
// interrupt tests of conventions_test.cpp cover all three).

Row output_closed() {
  Row closed = plate_run("output_closed", {}, {});
  closed.output_closed = true;
  closed.result_num = 0;
  return closed;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, BadInput,
    ::testing::Values(output_closed()),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Large problems finish within their evaluation budget, under the runner's
// time limit, in a modest amount of memory. The ellipsoid of the first swarm
// takes memory of the order of the square of the row count; without rows the
// memory is linear in the variables: some 25 MiB at n = 10,000 (under the
// sanitizers some 180), where the 2n poll directions dense would take 1.6 GB,
// and their trial points as much again.

constexpr long kMemoryBoundMib = 1024;
constexpr long kLinearMemoryBoundMib = 512;

// Ctrl-C during the set-up of the first swarm among 20,000 rows ends the run
// there: nothing was evaluated, so there is no point to hand back.
Row interrupted_set_up() {
  Row row{"interrupted_set_up", generated(many_rows(20, 20000)), {"iprint=0"}, 4,
          {"\n\nStopping due to interrupt\n\n", kNoValue}, {}, Sol::without_point};
  row.signal_after = "Generating ellipsoid\n";
  row.signal = SIGINT;
  row.result_num = 503;
  return row;
}

INSTANTIATE_TEST_SUITE_P(
    Large, BadInput,
    ::testing::Values(
        Row{"thousand_bounded_variables", generated(thousand_variables()), {"iprint=0"}, 0,
            {"Stopping due to maximum number of function evaluations reached", kNormal}, {}, Sol::feasible,
            {}, {}, {}, kMemoryBoundMib},
        Row{"three_thousand_rows", generated(many_rows(20, 3000)), {"iprint=0"}, 0,
            {"Generating ellipsoid\n", kNormal}, {}, Sol::feasible, {}, {}, {}, kMemoryBoundMib},
        // A lone particle that cannot move brings no news: the second
        // iteration polls the leader with all 20,000 directions.
        Row{"ten_thousand_variables_polled", generated(ten_thousand_variables()),
            {"iprint=0", "size=1", "maxit=2"}, 0,
            {"\n1 poll steps performed\n", kNormal}, {}, Sol::feasible, {}, {}, {},
            kLinearMemoryBoundMib},
        interrupted_set_up()),
    [](const ::testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
}  // namespace ostrel
