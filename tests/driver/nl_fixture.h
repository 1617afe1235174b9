#pragma once
// A fixture problem read back through ASL the way the program reads it.
#include <string>

struct ASL;

namespace ostrel::testing {

std::string fixture_path(const std::string& name);  // fixtures/<name> (without .nl)

class NlFixture {
 public:
  explicit NlFixture(const std::string& name);
  ~NlFixture();
  NlFixture(const NlFixture&) = delete;
  NlFixture& operator=(const NlFixture&) = delete;

  ASL* asl() const { return asl_; }
  int variables() const;

 private:
  ASL* asl_;
};

}  // namespace ostrel::testing
