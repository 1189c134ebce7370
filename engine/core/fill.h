// Filling and copying rows of pixels, which need not be aligned. Counts are in elements, and the
// source comes before the destination.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace loomcast {

/// Repeats the low `Size` bytes of `value`, lowest first.
template <size_t Size>
void FillElements(void* destination, size_t count, uint32_t value) {
  auto* bytes = static_cast<uint8_t*>(destination);
  for (size_t i = 0; i < count; ++i) std::memcpy(bytes + i * Size, &value, Size);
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
