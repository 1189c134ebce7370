// Filling and copying rows of pixels, which need not be aligned. Counts are in elements, and the
// source comes before the destination.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace loomcast {

/// Bytes that a fill stores at a time where the element size divides it. The value is repeated
/// once into a block, and the block copied whole along the row, so that a long fill stores a
/// vector at a time rather than an element at a time. Other passes over whole rows of pixels
/// work in blocks of this size too.
inline constexpr size_t kFillBlockBytes = 32;

/// Repeats the low `Size` bytes of `value`, lowest first.
template <size_t Size>
void FillElements(void* destination, size_t count, uint32_t value) {
  auto* bytes = static_cast<uint8_t*>(destination);
  size_t i = 0;
  if constexpr (kFillBlockBytes % Size == 0) {
    constexpr size_t kPerBlock = kFillBlockBytes / Size;
    std::array<uint8_t, kFillBlockBytes> block;
    for (size_t j = 0; j < kPerBlock; ++j) std::memcpy(block.data() + j * Size, &value, Size);
    for (; i + kPerBlock <= count; i += kPerBlock) {
      std::memcpy(bytes + i * Size, block.data(), kFillBlockBytes);
    }
  }
  for (; i < count; ++i) std::memcpy(bytes + i * Size, &value, Size);
}

inline constexpr auto FillBytes = FillElements<1>;
inline constexpr auto FillWords16 = FillElements<2>;
inline constexpr auto FillRgbTriples = FillElements<3>;
inline constexpr auto FillInts = FillElements<4>;

/// The two may overlap.
template <size_t Size>
void CopyElements(const void* source, void* destination, size_t count) {
  if (count != 0) std::memmove(destination, source, count * Size);
}

inline constexpr auto CopyBytes = CopyElements<1>;
inline constexpr auto CopyWords16 = CopyElements<2>;
inline constexpr auto CopyInts = CopyElements<4>;

}  // namespace loomcast
