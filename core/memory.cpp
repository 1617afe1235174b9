#include "core/memory.h"

#include <cstdio>
#include <cstdlib>

namespace ostrel {

void abort_out_of_memory() {
  std::printf("Error allocating memory\nAborting\n");
  std::fflush(stdout);
  std::exit(1);
}

void* alloc_or_abort(std::size_t bytes) {
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) abort_out_of_memory();
  return block;
}

void release(void* block) { std::free(block); }

}  // namespace ostrel
