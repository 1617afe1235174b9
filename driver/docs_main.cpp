// ostrel_docs: rewrites the generated sections of the README (`make docs`),
// or, with --check, fails when they differ from what the code says.
//   ostrel_docs [--check] README.md
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "driver/docs.h"

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error(std::string("cannot write ") + path);
}

int refresh(const char* path, bool check_only) {
  const std::string current = read_file(path);
  const std::string fresh = ostrel::refresh_generated_sections(current);
  if (fresh == current) return 0;
  if (check_only) {
    std::printf("%s: the generated tables are out of date; run `make docs`\n", path);
    return 1;
  }
  write_file(path, fresh);
  std::printf("%s: generated tables rewritten\n", path);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check_only = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check_only) {
    std::printf("usage: ostrel_docs [--check] README.md\n");
    return 2;
  }
  try {
    return refresh(argv[argc - 1], check_only);
  } catch (const std::exception& failure) {
    std::printf("%s\n", failure.what());
    return 2;
  }
}
