// The fields that several kinds of record share.

#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/byte_stream.h"
#include "engine/core/matrix.h"
#include "engine/scene/colour.h"

namespace loomcast {

/// A quiet NaN anywhere gives the identity and the warning `BadMatrix`. Infinities pass.
Matrix4 DecodeMatrix(ByteStream& stream);
void EncodeMatrix(ByteStream& stream, const Matrix4& matrix);

inline SceneColour DecodeColourBytes(ByteStream& stream) {
  return SceneColour::FromWord(stream.ReadUInt32());
}
inline void EncodeColourBytes(ByteStream& stream, SceneColour colour) {
  stream.WriteUInt32(colour.ToWord());
}

/// Reads `size` bytes and gives those before the first zero.
std::string DecodeText(ByteStream& stream, size_t size);
/// Pads or cuts the text to `size` bytes.
void EncodeText(ByteStream& stream, std::string_view text, size_t size);

void SkipBytes(ByteStream& stream, size_t count);
inline void WriteZeros(ByteStream& stream, size_t count) { EncodeText(stream, {}, count); }

/// Where a stored word keeps a flag.
template <typename Enum>
struct StoredFlag {
  int bit;
  Enum flag;
};

template <typename Enum, size_t Count>
Flags<Enum> UnpackFlags(uint32_t word, const StoredFlag<Enum> (&layout)[Count]) {
  Flags<Enum> flags;
  for (const auto& [bit, flag] : layout) flags.Set(flag, ExtractBits(word, bit, 1) != 0);
  return flags;
}

template <typename Enum, size_t Count>
uint32_t PackFlags(Flags<Enum> flags, const StoredFlag<Enum> (&layout)[Count]) {
  uint32_t word = 0;
  for (const auto& [bit, flag] : layout) word = InsertBits(word, bit, 1, flags.Has(flag));
  return word;
}

}  // namespace loomcast
