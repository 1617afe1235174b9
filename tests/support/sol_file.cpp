#include "tests/support/sol_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace ostrel::testing {
namespace {

// The binary form, written for a binary problem file: records, each its
// length in 4 bytes, its bytes and its length again. "binary", the message
// (and empty records), "Options" with the count of option values, the values
// and the four numbers of the text form (a real follows when the options
// carry a tolerance), the dual values, the primal values, and then, when the
// solver set a solve code, the objective number and the code.
class BinaryRecords {
 public:
  explicit BinaryRecords(std::string bytes) : bytes_(std::move(bytes)) {}

  // The next record's bytes; empty at the end or on a broken frame.
  std::optional<std::string> next() {
    std::int32_t length = 0, again = 0;
    if (!take(&length, sizeof length) || length < 0 || bytes_.size() - at_ < static_cast<std::size_t>(length)) {
      return std::nullopt;
    }
    std::string record = bytes_.substr(at_, static_cast<std::size_t>(length));
    at_ += static_cast<std::size_t>(length);
    if (!take(&again, sizeof again) || again != length) return std::nullopt;
    return record;
  }

 private:
  bool take(void* out, std::size_t size) {
    if (bytes_.size() - at_ < size) return false;
    std::memcpy(out, bytes_.data() + at_, size);
    at_ += size;
    return true;
  }

  std::string bytes_;
  std::size_t at_ = 0;
};

template <class T>
std::vector<T> values_of(const std::string& bytes, std::size_t from) {
  std::vector<T> values((bytes.size() - std::min(from, bytes.size())) / sizeof(T));
  if (!values.empty()) std::memcpy(values.data(), bytes.data() + from, values.size() * sizeof(T));
  return values;
}

std::optional<SolFile> read_binary_sol(const std::string& bytes) {
  BinaryRecords records(bytes);
  SolFile sol;
  std::optional<std::string> record = records.next();
  if (record != "binary") return std::nullopt;
  while ((record = records.next()) && record->rfind("Options", 0) != 0) {
    if (!record->empty()) sol.message += (sol.message.empty() ? "" : "\n") + *record;
  }
  if (!record) return std::nullopt;
  const std::vector<std::int32_t> options = values_of<std::int32_t>(*record, 7);
  if (options.empty() || options.size() < static_cast<std::size_t>(options[0]) + 5) return std::nullopt;
  const std::size_t sizes = static_cast<std::size_t>(options[0]) + 1;
  sol.constraints = options[sizes];
  sol.variables = options[sizes + 2];
  const std::size_t primals = static_cast<std::size_t>(options[sizes + 3]);
  if (!records.next()) return std::nullopt;  // the dual values
  if (primals > 0) {
    if (!(record = records.next())) return std::nullopt;
    sol.primal = values_of<double>(*record, 0);
    if (sol.primal.size() != primals) return std::nullopt;
  }
  if ((record = records.next())) {
    const std::vector<std::int32_t> objno = values_of<std::int32_t>(*record, 0);
    if (objno.size() != 2) return std::nullopt;
    sol.objno = objno[0];
    sol.result_num = objno[1];
  }
  return sol;
}

bool is_binary(const std::string& bytes) { return bytes.compare(4, 6, "binary") == 0; }

}  // namespace

// Layout: the message lines, a blank line, "Options", the count of option
// values and the values, then the numbers of constraints, of dual values, of
// variables and of primal values, the dual values and the primal values, and
// then, when the solver set a solve code, "objno" with the objective number
// and the code.
std::optional<SolFile> read_sol(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (bytes.size() >= 10 && is_binary(bytes)) return read_binary_sol(bytes);
  std::istringstream in(bytes);
  SolFile sol;
  std::string line;
  while (std::getline(in, line) && !line.empty()) {
    sol.message += (sol.message.empty() ? "" : "\n") + line;
  }
  if (!std::getline(in, line) || line != "Options") return std::nullopt;
  int option_count = 0;
  in >> option_count;
  for (int i = 0; i < option_count; ++i) in >> line;
  int duals = 0, primals = 0;
  in >> sol.constraints >> duals >> sol.variables >> primals;
  double value = 0.0;
  for (int i = 0; i < duals; ++i) in >> value;
  for (int i = 0; i < primals && in >> value; ++i) sol.primal.push_back(value);
  if (!in || static_cast<int>(sol.primal.size()) != primals) return std::nullopt;
  for (std::string word; in >> word;) {
    int objno = 0, code = 0;
    if (word == "objno" && in >> objno >> code) {
      sol.objno = objno;
      sol.result_num = code;
    }
  }
  return sol;
}

}  // namespace ostrel::testing
