// A mutation for files of records that point at each other by offset: inserting or removing bytes
// breaks every offset after them, so most mutations overwrite a window of a few bytes in place.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace loomcast {

inline size_t MutateInWindow(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  constexpr size_t kWindow = 4;
  if (size < kWindow || seed % 8 == 0) return LLVMFuzzerMutate(data, size, maxSize);
  LLVMFuzzerMutate(data + seed / 8 % (size - kWindow + 1), kWindow, kWindow);
  return size;
}

}  // namespace loomcast
