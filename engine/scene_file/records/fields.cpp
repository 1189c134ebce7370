/*
 * Reads and writes the fields that the record codecs share, each with a fixed size in bytes. The
 * decoders consume that size even when the content is damaged or ends early, so the next field
 * starts at its right place.
 */
#include "engine/scene_file/records/fields.h"

#include <bit>

#include "engine/core/text.h"

namespace loomcast {

Matrix4 DecodeMatrix(ByteStream& stream) {
  constexpr uint32_t kQuietNan = 0x7FC00000;
  Matrix4 matrix;
  bool damaged = false;
  for (float& element : matrix.m) {
    const uint32_t bits = stream.ReadUInt32();
    // The mask covers the exponent and the top mantissa bit. Infinity, 0x7F800000, lacks that last
    // bit and passes; 0xFFC00000 is caught, as the sign is ignored.
    damaged |= (bits & kQuietNan) == kQuietNan;
    element = std::bit_cast<float>(bits);
  }
  if (!damaged) return matrix;
  stream.LoadWarningFlags().Set(LoadWarning::BadMatrix);
  return {};
}

void EncodeMatrix(ByteStream& stream, const Matrix4& matrix) {
  for (const float element : matrix.m) stream.WriteFloat(element);
}

std::string DecodeText(ByteStream& stream, size_t size) {
  std::string field(size, '\0');
  for (char& byte : field) byte = static_cast<char>(stream.ReadByte());
  field.resize(UpToZero(field).size());
  return field;
}

void EncodeText(ByteStream& stream, std::string_view text, size_t size) {
  text = CutToBytes(text, size);
  for (size_t i = 0; i < size; ++i)
    stream.WriteByte(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

void SkipBytes(ByteStream& stream, size_t count) {
  // Reading, unlike seeking, may end at the end of the stream and raises the error beyond it.
  for (size_t i = 0; i < count && !stream.Error(); ++i) stream.ReadByte();
}

}  // namespace loomcast
