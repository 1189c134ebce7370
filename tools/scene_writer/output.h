// Little-endian fields, appended to a growing block.

#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "tools/scene_writer/scene_writer.h"

namespace loomcast::scene_writer {

inline constexpr int kNone = 0xFFFF;

/// `value` moved to bit `position` of a flag word.
template <typename T>
constexpr uint32_t AtBit(int position, T value) {
  // The value is not masked, so one too wide for its field would spill into the flags above it.
  return static_cast<uint32_t>(value) << position;
}

class Output {
 public:
  // The fold returns the last Integer's reference, so these three need at least one argument.
  Output& U8(auto... values) { return (Integer(values, 1), ...); }
  Output& U16(auto... values) { return (Integer(values, 2), ...); }
  Output& U32(auto... values) { return (Integer(values, 4), ...); }
  Output& F32(auto... values) {
    return U32(std::bit_cast<uint32_t>(static_cast<float>(values))...);
  }
  Output& Vector(Vec3 v) { return F32(v.x, v.y, v.z); }
  Output& Rgbt(Colour c) { return U8(c.red, c.green, c.blue, c.transparency); }

  Output& Matrix(const Matrix4& matrix) {
    for (const float element : matrix.m) F32(element);
    return *this;
  }

  Output& Zeros(size_t count) {
    bytes_.resize(bytes_.size() + count);
    return *this;
  }

  /// The text, padded with zeros or cut to `size` bytes.
  Output& Text(std::string_view text, size_t size) {
    // Text that fills the field gets no closing zero: a name of 9 bytes in a field of 9 has none.
    for (size_t i = 0; i < size; ++i) U8(i < text.size() ? text[i] : '\0');
    return *this;
  }

  Output& CountedText(std::string_view text) { return U16(text.size()).Text(text, text.size()); }

  Output& Append(const Bytes& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
    return *this;
  }

  // Moves the bytes out, so this should be the last call on an Output.
  Bytes Take() { return std::move(bytes_); }

 private:
  Output& Integer(auto value, int size) {
    // Shifting gives little-endian bytes on any host and drops what does not fit: as two bytes, -1
    // becomes FF FF and 70000 becomes 70 11, which is 4464.
    for (int i = 0; i < size; ++i)
      bytes_.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
    return *this;
  }

  Bytes bytes_;
};

}  // namespace loomcast::scene_writer
