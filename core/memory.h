#pragma once
// Every block the optimizer owns comes from alloc_or_throw: a run that runs
// out of memory ends at once with std::bad_alloc, which its caller turns into
// one message (the console solver ends the process; the library hands back a
// status), instead of failing somewhere later.
#include <cstddef>
#include <vector>

namespace ostrel {

// Returns a block of `bytes` bytes (a request of 0 succeeds). When the system
// has no memory left it throws std::bad_alloc, so it never returns null.
void* alloc_or_throw(std::size_t bytes);
void release(void* block);

// Throws what a failed allocation throws.
[[noreturn]] void throw_out_of_memory();

template <class T>
struct AbortingAllocator {
  using value_type = T;
  AbortingAllocator() = default;
  template <class U>
  AbortingAllocator(const AbortingAllocator<U>&) {}

  // T may itself be a pointer: its size is then the size of one element.
  T* allocate(std::size_t count) {
    constexpr std::size_t element = sizeof(T);  // NOLINT(bugprone-sizeof-expression)
    if (count > static_cast<std::size_t>(-1) / element) throw_out_of_memory();
    return static_cast<T*>(alloc_or_throw(count * element));
  }
  void deallocate(T* block, std::size_t) { release(block); }

  template <class U>
  bool operator==(const AbortingAllocator<U>&) const { return true; }
  template <class U>
  bool operator!=(const AbortingAllocator<U>&) const { return false; }
};

// Where item i of a block of items of n values each, stored one after
// another, begins: counted in std::size_t, which a product of two ints may
// overflow.
constexpr std::size_t offset_of(int i, int n) { return static_cast<std::size_t>(i) * static_cast<std::size_t>(n); }

// The optimizer's owned arrays: zero-filled on construction, freed on scope exit.
template <class T>
using Buffer = std::vector<T, AbortingAllocator<T>>;

}  // namespace ostrel
