#include "driver/nl_check.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace ostrel {
namespace {

struct Damage {
  std::string what;
};

[[noreturn]] void damaged(const std::string& what) { throw Damage{what}; }

std::string count_of(long count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// ---------------------------------------------------------------------------
// The file's bytes, read a block at a time.

class Bytes {
 public:
  explicit Bytes(std::FILE* file) : file_(file), block_(1 << 16) {}

  int peek() {
    if (next_ == end_ && !fill()) return EOF;
    return static_cast<unsigned char>(block_[next_]);
  }
  int get() {
    const int c = peek();
    if (c != EOF) {
      ++next_;
      ++offset_;
    }
    return c;
  }
  long offset() const { return offset_; }

 private:
  bool fill() {
    end_ = std::fread(block_.data(), 1, block_.size(), file_);
    next_ = 0;
    if (end_ == 0 && std::ferror(file_)) damaged(std::string("it cannot be read: ") + std::strerror(errno));
    return end_ > 0;
  }

  std::FILE* file_;
  std::vector<char> block_;
  std::size_t next_ = 0, end_ = 0;
  long offset_ = 0;
};

// ---------------------------------------------------------------------------
// Fields as ASL reads them. In the text form every record is one line, of
// which ASL keeps the first 79 characters after dropping control characters;
// integers are an optional '-' and digits after blanks, reals what strtod
// takes. In the binary form a record's fields follow each other: 4-byte
// integers, 2-byte short ones, 8-byte reals, and names as a length and bytes.
// Segment letters and expression tokens are one byte in both forms.

constexpr std::size_t kLineKept = 79;

class Reader {
 public:
  explicit Reader(Bytes& bytes) : bytes_(bytes) {}

  void use_binary(bool swapped) {
    binary_ = true;
    swapped_ = swapped;
  }
  bool binary() const { return binary_; }

  // The letter of the next segment or token; EOF at the end of the file.
  int letter() {
    mark();
    const int c = bytes_.get();
    if (c == '\n' && !binary_) ++lines_;
    return c;
  }

  // A header line, in either form.
  const std::string& header_line() {
    mark();
    read_line();
    return text_;
  }

  // Starts a record: the rest of the line in the text form.
  void record() {
    mark();
    if (binary_) return;
    read_line();
    cursor_ = 0;
  }

  long integer() {
    if (binary_) return static_cast<std::int32_t>(binary_value(4));
    skip_blanks();
    const std::size_t start = cursor_;
    if (cursor_ < text_.size() && text_[cursor_] == '-') ++cursor_;
    long value = 0;
    const std::size_t digits = cursor_;
    for (; cursor_ < text_.size() && text_[cursor_] >= '0' && text_[cursor_] <= '9'; ++cursor_) {
      value = 10 * value + (text_[cursor_] - '0');
      if (value > INT_MAX) fail("a number beyond the range of an integer");
    }
    if (cursor_ == digits) fail("no integer where one belongs");
    return text_[start] == '-' ? -value : value;
  }

  long small() {
    if (!binary_) fail("a short integer, which only the binary form holds");
    return static_cast<std::int16_t>(binary_value(2));
  }

  double real() {
    if (binary_) {
      const std::uint64_t bits = binary_value(8);
      double value = 0.0;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    const char* start = text_.c_str() + cursor_;
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    if (end == start) fail("no number where one belongs");
    cursor_ += static_cast<std::size_t>(end - start);
    return value;
  }

  // A name of up to 126 characters: the rest of the line, or a length and bytes.
  void name() {
    if (!binary_) return;
    const long length = integer();
    if (length < 0 || length >= 127) fail("a name of impossible length");
    for (long i = 0; i < length; ++i) byte();
  }

  // A string constant of the text form: digits, ':', that many characters
  // (newlines among them), and a newline.
  void text_string() {
    long length = 0;
    int c = byte();
    if (c < '1' || c > '9') fail("a string constant without its length");
    for (; c != ':'; c = byte()) {
      if (c < '0' || c > '9' || (length = 10 * length + (c - '0')) > INT_MAX) fail("a bad string length");
    }
    for (long i = 0; i < length; ++i) lines_ += byte() == '\n';
    if (byte() != '\n') fail("a string constant longer than its length");
    ++lines_;
  }

  void binary_string() {
    const long length = integer();
    if (length < 0) fail("a string constant of negative length");
    for (long i = 0; i < length; ++i) byte();
  }

  [[noreturn]] void fail(const std::string& what) const { damaged(what + " (" + where() + ")"); }
  // Where the record being read starts: a line, or a byte of the binary form.
  std::string where() const { return (binary_ ? "byte " : "line ") + std::to_string(at_); }
  [[noreturn]] void ends() const { damaged("it ends inside " + context_ + " (" + where() + ")"); }

  void set_context(std::string context) { context_ = std::move(context); }

 private:
  int byte() {
    const int c = bytes_.get();
    if (c == EOF) ends();
    return c;
  }

  // Where the record being read starts, for the messages.
  void mark() { at_ = binary_ ? bytes_.offset() : lines_ + 1; }

  std::uint64_t binary_value(int size) {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
      const auto b = static_cast<std::uint64_t>(byte());
      value |= swapped_ ? b << (8 * (size - 1 - i)) : b << (8 * i);
    }
    return value;
  }

  void skip_blanks() {
    while (cursor_ < text_.size() && text_[cursor_] == ' ') ++cursor_;
  }

  void read_line() {
    text_.clear();
    for (;;) {
      const int c = byte();
      if (c == '\n') break;
      if (c == '\r') {
        while (bytes_.peek() == '\r') bytes_.get();
        if (bytes_.peek() == '\n') bytes_.get();
        break;
      }
      if (c >= ' ' && text_.size() < kLineKept) text_.push_back(static_cast<char>(c));
    }
    ++lines_;
  }

  Bytes& bytes_;
  bool binary_ = false;
  bool swapped_ = false;
  std::string text_;
  std::size_t cursor_ = 0;
  long lines_ = 0;
  long at_ = 0;  // a line or a byte
  std::string context_ = "its header";
};

// ---------------------------------------------------------------------------
// The header: ten lines of counts.

struct Header {
  bool binary = false;
  bool swapped = false;
  long n_var = 0, n_con = 0, n_obj = 0, ranges = 0, eqns = -1, lcons = 0;
  long nlc = 0, nlo = 0, cc = 0, nlcc = 0, dcc = 0, zlb = 0;
  long nlnc = 0, lnc = 0;
  long nlvc = 0, nlvo = 0, nlvb = -1;
  long nwv = 0, nfunc = 0, arith = 0;
  long nbv = 0, niv = 0, nlvbi = 0, nlvci = 0, nlvoi = 0;
  long nzc = 0, nzo = 0;
  long row_name = 0, col_name = 0;
  long comb = 0, comc = 0, como = 0, comc1 = 0, como1 = 0;

  long commons() const { return comb + comc + como + comc1 + como1; }
};

// The leading integers of a header line, as ASL's scanner takes them: it
// passes over every byte up to the blank and every one above 127 before a
// number.
std::vector<long> leading_integers(const std::string& line) {
  std::vector<long> values;
  const char* s = line.c_str();
  for (;;) {
    while (*s != '\0' && (*s <= ' ' || static_cast<unsigned char>(*s) > 127)) ++s;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(s, &end, 10);
    if (end == s) return values;
    if (errno != 0 || value > INT_MAX || value < INT_MIN) damaged("its header holds a number out of range");
    values.push_back(value);
    s = end;
  }
}

void take(const std::vector<long>& values, std::size_t least, std::initializer_list<long*> fields, int line) {
  if (values.size() < least) {
    damaged("line " + std::to_string(line) + " of its header holds " + std::to_string(values.size()) +
            " of the " + std::to_string(least) + " numbers it needs");
  }
  std::size_t i = 0;
  for (long* field : fields) {
    if (i < values.size()) *field = values[i];
    ++i;
  }
}

Header read_header(Reader& in) {
  Header h;
  const std::string& first = in.header_line();
  if (first.empty() || (first[0] != 'g' && first[0] != 'b')) {
    damaged("it does not start as a .nl file does, with the letter g or b");
  }
  h.binary = first[0] == 'b';
  take(leading_integers(in.header_line()), 3, {&h.n_var, &h.n_con, &h.n_obj, &h.ranges, &h.eqns, &h.lcons}, 2);
  take(leading_integers(in.header_line()), 2, {&h.nlc, &h.nlo, &h.cc, &h.nlcc, &h.dcc, &h.zlb}, 3);
  take(leading_integers(in.header_line()), 2, {&h.nlnc, &h.lnc}, 4);
  take(leading_integers(in.header_line()), 2, {&h.nlvc, &h.nlvo, &h.nlvb}, 5);
  take(leading_integers(in.header_line()), 2, {&h.nwv, &h.nfunc, &h.arith}, 6);
  if (h.nlvb < 0) {
    take(leading_integers(in.header_line()), 2, {&h.nbv, &h.niv}, 7);
  } else {
    take(leading_integers(in.header_line()), 5, {&h.nbv, &h.niv, &h.nlvbi, &h.nlvci, &h.nlvoi}, 7);
  }
  take(leading_integers(in.header_line()), 2, {&h.nzc, &h.nzo}, 8);
  take(leading_integers(in.header_line()), 2, {&h.row_name, &h.col_name}, 9);
  take(leading_integers(in.header_line()), 5, {&h.comb, &h.comc, &h.como, &h.comc1, &h.como1}, 10);
  // Arithmetic kind 1 is this machine's byte order, 2 the other one; 0 says nothing.
  if (h.arith < 0 || h.arith > 2) damaged("its header names an unknown arithmetic kind " + std::to_string(h.arith));
  h.swapped = h.arith == 2;
  return h;
}

// A character of the file as a message shows it.
std::string shown(int c) {
  if (c > ' ' && c < 127) return std::string("'") + static_cast<char>(c) + "'";
  char text[16];
  std::snprintf(text, sizeof text, "byte 0x%02x", c);
  return text;
}

void require(bool holds, const std::string& what) {
  if (!holds) damaged("its header " + what);
}

std::string among(long part, const char* what, long whole, const char* of) {
  return "counts " + count_of(part, what) + " among " + count_of(whole, of);
}

// Counts that contradict each other. A file of no variables, or of neither
// constraints nor objectives, is a sound file of an empty problem: ASL
// refuses that itself.
void check_counts(const Header& h) {
  for (long count : {h.n_var, h.n_con, h.n_obj, h.ranges, h.lcons, h.nlc, h.nlo, h.cc, h.nlcc, h.dcc, h.zlb,
                     h.nlnc, h.lnc, h.nlvc, h.nlvo, h.nwv, h.nfunc, h.nbv, h.niv, h.nlvbi, h.nlvci, h.nlvoi,
                     h.nzc, h.nzo, h.row_name, h.col_name, h.comb, h.comc, h.como, h.comc1, h.como1}) {
    require(count >= 0, "holds a negative count");
  }
  require(h.eqns >= -1, "holds a negative count");
  require(h.nlc <= h.n_con, among(h.nlc, "nonlinear constraint", h.n_con, "constraint"));
  require(h.nlo <= h.n_obj, among(h.nlo, "nonlinear objective", h.n_obj, "objective"));
  require(h.ranges + std::max(h.eqns, 0L) <= h.n_con, "counts more ranges and equalities than constraints");
  require(h.cc + h.nlcc <= h.n_con, "counts more complementarity conditions than constraints");
  require(h.nlnc + h.lnc <= h.n_con, "counts more network constraints than constraints");
  require(h.nlvc <= h.n_var && h.nlvo <= h.n_var, "counts more nonlinear variables than variables");
  require(h.nlvb <= std::min(h.nlvc, h.nlvo), "counts more variables nonlinear in both than in either");
  require(h.nwv <= h.n_var, "counts more network variables than variables");
  require(h.nbv + h.niv + h.nlvbi + h.nlvci + h.nlvoi <= h.n_var, "counts more discrete variables than variables");
  require(h.nzc <= h.n_con * h.n_var, among(h.nzc, "Jacobian nonzero", h.n_con * h.n_var, "entrie"));
  require(h.nzo <= h.n_obj * h.n_var, among(h.nzo, "gradient nonzero", h.n_obj * h.n_var, "entrie"));
}

// Each item the header promises takes some bytes at least: a bound, a
// constraint's body and sides, an objective, a nonzero, a common expression.
// A header that promises more than the file can hold is refused before any
// of it is counted, so that neither this walk nor ASL sizes anything by it.
void check_size(const Header& h, long long size) {
  const long long text = 2LL * h.n_var + 8LL * h.n_con + 8LL * h.n_obj + 4LL * (h.nzc + h.nzo) + 6LL * h.commons();
  const long long binary =
      1LL * h.n_var + 9LL * h.n_con + 12LL * h.n_obj + 12LL * (h.nzc + h.nzo) + 16LL * h.commons();
  if ((h.binary ? binary : text) <= size) return;
  damaged("its header promises " + count_of(h.n_var, "variable") + ", " + count_of(h.n_con, "constraint") +
          ", " + count_of(h.n_obj, "objective") + " and " + count_of(h.nzc + h.nzo, "nonzero") +
          ", more than its " + std::to_string(size) + " bytes can hold");
}

// ---------------------------------------------------------------------------
// Expressions. The kinds of ASL's operators by opcode, as its reader takes
// them: the number of operands, or a list whose length comes first.

enum class Op : char { none, unary, binary, ternary, list, long_list, piecewise };

constexpr Op kOps[] = {
    Op::binary,  Op::binary,  Op::binary,  Op::binary,  Op::binary,    Op::binary,  Op::binary,  // 0-6
    Op::none,    Op::none,    Op::none,    Op::none,                                             // 7-10
    Op::list,    Op::list,    Op::unary,   Op::unary,   Op::unary,     Op::unary,                // 11-16
    Op::none,    Op::none,    Op::none,                                                          // 17-19
    Op::binary,  Op::binary,  Op::binary,  Op::binary,  Op::binary,                              // 20-24
    Op::none,    Op::none,    Op::none,                                                          // 25-27
    Op::binary,  Op::binary,  Op::binary,                                                        // 28-30
    Op::none,    Op::none,    Op::none,                                                          // 31-33
    Op::unary,   Op::ternary, Op::none,                                                          // 34-36
    Op::unary,   Op::unary,   Op::unary,   Op::unary,   Op::unary,     Op::unary,   Op::unary,   // 37-43
    Op::unary,   Op::unary,   Op::unary,   Op::unary,   Op::binary,    Op::unary,   Op::unary,   // 44-50
    Op::unary,   Op::unary,   Op::unary,   Op::long_list,                                        // 51-54
    Op::binary,  Op::binary,  Op::binary,  Op::binary,                                           // 55-58
    Op::list,    Op::list,    Op::list,    Op::binary,  Op::binary,    Op::piecewise,            // 59-64
    Op::ternary, Op::binary,  Op::binary,  Op::binary,  Op::binary,                              // 65-69
    Op::long_list, Op::long_list, Op::ternary, Op::binary, Op::list,   Op::list,                 // 70-75
    Op::unary,   Op::unary,   Op::unary,                                                         // 76-78
};
constexpr long kOpCount = static_cast<long>(sizeof kOps / sizeof kOps[0]);
static_assert(kOpCount == 79, "ASL's operators run from 0 to 78");

// ASL reads expressions by recursion, one frame per level: a file nested
// deeper than its stack holds would end it by a signal. A level is given
// twice what ASL's frames were measured to take.
long deepest_nesting() {
  constexpr long kBytesPerLevel = 400;
  rlimit stack{};
  if (getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY) return 100000;
  return static_cast<long>(stack.rlim_cur / kBytesPerLevel);
}

// ---------------------------------------------------------------------------
// The segments, walked in the order the file gives them.

class Walk {
 public:
  Walk(Reader& in, const Header& h)
      : in_(in),
        h_(h),
        variables_(h.n_var + h.commons()),
        deepest_(deepest_nesting()),
        constraint_seen_(static_cast<std::size_t>(h.n_con)),
        objective_seen_(static_cast<std::size_t>(h.n_obj)),
        common_seen_(static_cast<std::size_t>(h.commons())),
        function_seen_(static_cast<std::size_t>(h.nfunc)),
        logical_seen_(static_cast<std::size_t>(h.lcons)),
        jacobian_seen_(static_cast<std::size_t>(h.n_con)),
        gradient_seen_(static_cast<std::size_t>(h.n_obj)),
        column_terms_(static_cast<std::size_t>(h.n_var)) {}

  void segments() {
    for (int letter = in_.letter(); letter != EOF; letter = in_.letter()) segment(letter);
  }

  void check_complete() const {
    missing(constraint_seen_, "the body of constraint");
    missing(objective_seen_, "objective");
    missing(common_seen_, "common expression");
    missing(function_seen_, "imported function");
    missing(logical_seen_, "logical constraint");
    if (!bounds_seen_) damaged("it lacks the bounds of its variables (segment b)");
    if (h_.n_con > 0 && !sides_seen_) damaged("it lacks the sides of its constraints (segment r)");
    if (jacobian_terms_ != h_.nzc) {
      damaged("its header promises " + count_of(h_.nzc, "Jacobian nonzero") + ", it holds " +
              std::to_string(jacobian_terms_));
    }
    if (gradient_terms_ != h_.nzo) {
      damaged("its header promises " + count_of(h_.nzo, "gradient nonzero") + ", it holds " +
              std::to_string(gradient_terms_));
    }
    check_column_starts();
    if (sides_seen_ && (range_sides_ != h_.ranges || (h_.eqns >= 0 && equal_sides_ != h_.eqns))) {
      damaged("its header counts " + count_of(h_.ranges, "range") + " and " + count_of(std::max(h_.eqns, 0L), "equalitie") +
              ", its constraints' sides hold " + std::to_string(range_sides_) + " and " +
              std::to_string(equal_sides_));
    }
  }

 private:
  void segment(int letter) {
    switch (letter) {
      case 'F': return function();
      case 'S': return suffix();
      case 'V': return common();
      case 'C': return body(constraint_seen_, "constraint", true);
      case 'L': return body(logical_seen_, "logical constraint", false);
      case 'O': return objective();
      case 'd': return values(h_.n_con, "initial dual values (segment d)", duals_seen_);
      case 'x': return values(h_.n_var, "initial guess (segment x)", guess_seen_);
      case 'r': return sides(h_.n_con, "the sides of the constraints (segment r)", sides_seen_, true);
      case 'b': return sides(h_.n_var, "the bounds of the variables (segment b)", bounds_seen_, false);
      case 'k':
      case 'K': return column_starts(letter == 'K');
      case 'J': return linear_part(jacobian_seen_, h_.n_var, "constraint", jacobian_terms_, true);
      case 'G': return linear_part(gradient_seen_, h_.n_var, "objective", gradient_terms_, false);
      default:
        in_.fail(letter == '\n' || letter == '\r' ? std::string("an empty line where a segment begins")
                                                  : "no segment begins with " + shown(letter));
    }
  }

  long index_in(long below, const std::string& what, const char* subject = "it") {
    const long i = in_.integer();
    if (i < 0 || i >= below) {
      in_.fail(std::string(subject) + " names " + what + " " + std::to_string(i) + " of only " +
               std::to_string(below));
    }
    return i;
  }

  void first_time(std::vector<char>& seen, long i, const std::string& what) {
    char& mark = seen[static_cast<std::size_t>(i)];
    if (mark) in_.fail("it holds " + what + " " + std::to_string(i) + " a second time");
    mark = 1;
  }

  void function() {
    in_.set_context("an imported function (segment F)");
    in_.record();
    const long i = index_in(h_.nfunc, "imported function");
    in_.integer();  // its kind
    in_.integer();  // its number of arguments
    in_.name();
    first_time(function_seen_, i, "imported function");
  }

  void suffix() {
    in_.set_context("a suffix (segment S)");
    in_.record();
    const long kind = in_.integer();
    const long count = in_.integer();
    in_.name();
    if (kind < 0 || kind > 7) in_.fail("a suffix of unknown kind " + std::to_string(kind));
    const long items[] = {h_.n_var, h_.n_con + h_.lcons, h_.n_obj, 1};
    const long within = items[kind & 3];
    if (count <= 0 || count > within) in_.fail("a suffix of " + std::to_string(count) + " values");
    for (long k = 0; k < count; ++k) {
      in_.record();
      index_in(within, "item", "a suffix value");
      if ((kind & 4) != 0) {
        in_.real();
      } else {
        in_.integer();
      }
    }
  }

  // ASL files common expressions by their number: the first comb + comc +
  // como are used anywhere (their last field is 0), the others in one
  // constraint or objective only (it names which), and they come in order.
  void common() {
    in_.set_context("a common expression (segment V)");
    in_.record();
    const long k = in_.integer();
    const long terms = in_.integer();
    const long used_in = in_.integer();
    if (k < h_.n_var || k >= variables_) {
      in_.fail("it names common expression " + std::to_string(k) + " beyond the " +
               count_of(h_.commons(), "common expression") + " after the variables");
    }
    if (k <= last_common_) in_.fail("common expression " + std::to_string(k) + " out of order");
    last_common_ = k;
    const bool shared = k < h_.n_var + h_.comb + h_.comc + h_.como;
    if (shared != (used_in == 0)) in_.fail("common expression " + std::to_string(k) + " in the wrong group");
    first_time(common_seen_, k - h_.n_var, "common expression");
    in_.set_context("common expression " + std::to_string(k));
    if (terms < 0) in_.fail("a negative count of linear terms");
    for (long t = 0; t < terms; ++t) {
      in_.record();
      index_in(variables_, "variable", "a linear term");
      in_.real();
    }
    expression();
  }

  // The header's count of nonlinear constraints comes first: the body of a
  // later one is a number (which ASL adds to its linear terms), else the file
  // and its header disagree on which constraints are linear.
  void body(std::vector<char>& seen, const char* what, bool constraint) {
    in_.set_context(std::string("the body of a ") + what);
    in_.record();
    const long i = index_in(static_cast<long>(seen.size()), what);
    first_time(seen, i, what);
    in_.set_context(std::string("the body of ") + what + " " + std::to_string(i));
    const std::string start = in_.where();
    const long tokens = expression();
    if (constraint && i >= h_.nlc && (tokens != 1 || !constant_)) {
      damaged("constraint " + std::to_string(i) + " has a body other than a number, but the header counts only " +
              count_of(h_.nlc, "nonlinear constraint") + " (" + start + ")");
    }
  }

  void objective() {
    in_.set_context("an objective (segment O)");
    in_.record();
    const long i = index_in(h_.n_obj, "objective");
    in_.integer();  // minimise or maximise
    first_time(objective_seen_, i, "objective");
    in_.set_context("objective " + std::to_string(i));
    expression();
  }

  void values(long within, const char* what, bool& seen) {
    in_.set_context(what);
    if (seen) in_.fail(std::string("a second ") + what);
    seen = true;
    in_.record();
    const long count = in_.integer();
    if (count < 0 || count > within) in_.fail(count_of(count, "value") + " for " + std::to_string(within) + " items");
    for (long k = 0; k < count; ++k) {
      in_.record();
      index_in(within, "item", "a value");
      in_.real();
    }
  }

  // One pair of sides per item, its kind a digit: 0 both, 1 upper, 2 lower,
  // 3 none, 4 equal, and for constraints 5, a complementarity condition.
  void sides(long count, const char* what, bool& seen, bool constraints) {
    in_.set_context(what);
    if (seen) in_.fail(std::string("a second time ") + what);
    seen = true;
    in_.record();  // the rest of the segment's line
    for (long k = 0; k < count; ++k) {
      const int kind = in_.letter();
      if (kind == EOF) in_.ends();
      in_.record();
      switch (kind) {
        case '0':
          in_.real();
          in_.real();
          range_sides_ += constraints;
          break;
        case '1':
        case '2':
          in_.real();
          break;
        case '4':
          in_.real();
          equal_sides_ += constraints;
          break;
        case '3':
          break;
        case '5':
          if (constraints && h_.cc + h_.nlcc > 0) {
            in_.integer();
            const long j = in_.integer();
            if (j >= 1 && j <= h_.n_var) break;
          }
          in_.fail("a complementarity condition where none belongs");
        default:
          in_.fail("a side of unknown kind");
      }
    }
  }

  void column_starts(bool counts) {
    in_.set_context("the Jacobian's column starts (segment k)");
    if (starts_seen_) in_.fail("a second segment k");
    starts_seen_ = true;
    in_.record();
    const long listed = in_.integer();
    if (listed != h_.n_var - 1) {
      in_.fail(count_of(listed, "column start") + " for " + count_of(h_.n_var, "variable"));
    }
    long start = 0;
    for (long j = 0; j < listed; ++j) {
      in_.record();
      const long value = in_.integer();
      const long next = counts ? start + value : value;
      if (next < start || next > h_.nzc) in_.fail("a column start out of order");
      column_starts_.push_back(start = next);
    }
  }

  void linear_part(std::vector<char>& seen, long columns, const char* what, long& total, bool jacobian) {
    in_.set_context(std::string("the linear part of ") + (jacobian ? "a " : "an ") + what);
    if (jacobian && !starts_seen_) in_.fail("the Jacobian's terms before its column starts (segment k)");
    in_.record();
    const long i = index_in(static_cast<long>(seen.size()), what);
    const long count = in_.integer();
    if (count <= 0 || count > columns) {
      in_.fail("a linear part of " + count_of(count, "term") + " among " + count_of(columns, "variable"));
    }
    first_time(seen, i, std::string("the linear part of ") + what);
    in_.set_context(std::string("the linear part of ") + what + " " + std::to_string(i));
    for (long t = 0; t < count; ++t) {
      in_.record();
      const long j = index_in(columns, "variable", "a linear term");
      in_.real();
      if (jacobian) ++column_terms_[static_cast<std::size_t>(j)];
    }
    total += count;
  }

  // The starts list, for each column but the last, the terms of the columns
  // before the next one.
  void check_column_starts() const {
    if (!starts_seen_) return;
    long before = 0;
    for (long j = 0; j < h_.n_var; ++j) {
      const long next = j + 1 < h_.n_var ? column_starts_[static_cast<std::size_t>(j)] : h_.nzc;
      if (next - before != column_terms_[static_cast<std::size_t>(j)]) {
        damaged("its Jacobian's column starts do not match its terms in column " + std::to_string(j));
      }
      before = next;
    }
  }

  static void missing(const std::vector<char>& seen, const char* what) {
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (!seen[i]) damaged(std::string("it lacks ") + what + " " + std::to_string(i));
    }
  }

  // Walks one expression; returns the number of its tokens and leaves in
  // constant_ whether its first token is a number.
  long expression() {
    std::vector<long> open = {1};  // operands still to come, per open operator
    long tokens = 0;
    while (!open.empty()) {
      if (open.back() == 0) {
        open.pop_back();
        continue;
      }
      --open.back();
      const long operands = token();
      if (tokens++ == 0) constant_ = operands < 0;
      if (operands > 0) open.push_back(operands);
      if (static_cast<long>(open.size()) > deepest_) {
        damaged("its expressions nest deeper than " + std::to_string(deepest_) +
                " levels, more than this process's stack allows to read");
      }
    }
    return tokens;
  }

  // Reads one token; returns its number of operands, or -1 for a number.
  long token() {
    const int letter = in_.letter();
    if (letter == EOF) in_.ends();
    switch (letter) {
      case 'n':
      case 'l':
      case 's':
        number(letter);
        return -1;
      case 'v':
        in_.record();
        index_in(variables_, "variable");
        return 0;
      case 'h':
        if (in_.binary()) {
          in_.binary_string();
        } else {
          in_.text_string();
        }
        return 0;
      case 'f': {
        in_.record();
        const long i = index_in(h_.nfunc, "imported function");
        if (!function_seen_[static_cast<std::size_t>(i)]) in_.fail("a call of a function not yet declared");
        const long arguments = in_.integer();
        if (arguments < 0) in_.fail("a call with a negative count of arguments");
        return arguments;
      }
      case 'o':
        return operation();
      default:
        in_.fail("no expression begins with " + shown(letter));
    }
  }

  void number(int letter) {
    in_.record();
    if (letter == 'n') {
      in_.real();
    } else if (letter == 'l') {
      in_.integer();
    } else {
      in_.small();
    }
  }

  long list_length(long least) {
    in_.record();
    const long length = in_.integer();
    if (length < least) in_.fail("a list of " + std::to_string(length) + " operands");
    return length;
  }

  long operation() {
    in_.record();
    const long code = in_.integer();
    const Op op = code >= 0 && code < kOpCount ? kOps[code] : Op::none;
    if (op == Op::none) in_.fail("an unknown operation " + std::to_string(code));
    switch (op) {
      case Op::binary: return 2;
      case Op::ternary: return 3;
      case Op::list: return list_length(1);
      case Op::long_list: return list_length(3);
      case Op::piecewise: {
        // 2k - 1 slopes and breakpoints, then the argument.
        const long pieces = list_length(2);
        for (long k = 0; k < 2 * pieces - 1; ++k) {
          const int letter = in_.letter();
          if (letter != 'n' && letter != 'l' && letter != 's') in_.fail("a piecewise-linear term without its numbers");
          number(letter);
        }
        return 1;
      }
      default: return 1;  // unary
    }
  }

  Reader& in_;
  const Header& h_;
  const long variables_;  // and common expressions
  const long deepest_;
  std::vector<char> constraint_seen_, objective_seen_, common_seen_, function_seen_, logical_seen_;
  std::vector<char> jacobian_seen_, gradient_seen_;
  std::vector<long> column_terms_;
  std::vector<long> column_starts_;
  long jacobian_terms_ = 0, gradient_terms_ = 0;
  long last_common_ = -1;
  long range_sides_ = 0, equal_sides_ = 0;
  bool bounds_seen_ = false, sides_seen_ = false, starts_seen_ = false, duals_seen_ = false, guess_seen_ = false;
  bool constant_ = false;
};

std::string walk(std::FILE* file, long long size) {
  Bytes bytes(file);
  Reader in(bytes);
  try {
    const Header h = read_header(in);
    check_counts(h);
    check_size(h, size);
    if (h.binary) in.use_binary(h.swapped);
    Walk segments(in, h);
    segments.segments();
    segments.check_complete();
  } catch (const Damage& damage) {
    return "the problem file is damaged: " + damage.what;
  }
  return {};
}

}  // namespace

ProblemFileCheck check_problem_file(const std::string& path) {
  ProblemFileCheck check;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  struct stat status {};
  check.readable = file != nullptr && fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
  if (check.readable) check.fault = walk(file, static_cast<long long>(status.st_size));
  if (file != nullptr) std::fclose(file);
  return check;
}

}  // namespace ostrel
