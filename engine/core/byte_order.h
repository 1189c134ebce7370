// Integers and floats at any address, in a stated byte order. The caller has checked the range.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace loomcast {

static_assert(std::endian::native == std::endian::little);

template <typename T>
concept Number = std::is_arithmetic_v<T>;

template <Number T>
T LoadLittle(const uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

template <Number T>
T LoadBig(const uint8_t* bytes) {
  // Decoders load words in their inner loops, and GCC does not find the instruction by itself.
  if constexpr (sizeof(T) == 4) {
    return std::bit_cast<T>(__builtin_bswap32(LoadLittle<uint32_t>(bytes)));
  } else if constexpr (sizeof(T) == 8) {
    return std::bit_cast<T>(__builtin_bswap64(LoadLittle<uint64_t>(bytes)));
  } else {
    std::array<uint8_t, sizeof(T)> reversed;
    std::reverse_copy(bytes, bytes + sizeof(T), reversed.begin());
    return std::bit_cast<T>(reversed);
  }
}

/// Name the type, as in `StoreLittle<uint16_t>(bytes, width)`: it is the size in the file.
template <Number T>
void StoreLittle(uint8_t* bytes, std::type_identity_t<T> value) {
  std::memcpy(bytes, &value, sizeof value);
}

inline std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace loomcast
