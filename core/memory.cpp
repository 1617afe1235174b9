/*
 * Wraps malloc and free, turning a null result into std::bad_alloc.
 */
#include "core/memory.h"

#include <cstdlib>
#include <new>

namespace ostrel {

void throw_out_of_memory() { throw std::bad_alloc(); }

void* alloc_or_throw(std::size_t bytes) {
  // malloc(0) may return null, which the next test would take for exhaustion.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) throw_out_of_memory();
  return block;
}

void release(void* block) { std::free(block); }

}  // namespace ostrel
