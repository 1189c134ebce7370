// Making `new` fail, and with it the standard containers. allocation_failure.h does the same for
// the record pools.
//
// This replaces the program's `operator new`, so only one file of a test program may include it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <new>

namespace loomcast {

/// While above 0, it counts the program's heap allocations down; the one that reaches 0 fails.
inline int heapAllocationsLeft = 0;

}  // namespace loomcast

void* operator new(size_t size) {
  const bool fails = loomcast::heapAllocationsLeft > 0 && --loomcast::heapAllocationsLeft == 0;
  void* block = fails ? nullptr : std::malloc(std::max<size_t>(size, 1));
  if (!block) throw std::bad_alloc();
  return block;
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
