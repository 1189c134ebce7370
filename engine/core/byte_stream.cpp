/*
 * Turns the raw bytes of a stream into bit fields, checked vectors and text lines, and packs bit
 * fields for writing. Reads are served from `window_` first, and only the shortage goes to the
 * derived stream's `ReadBeyondWindow`. The bit field methods share `packedWord_`, so the fields of
 * one word have to be handled in a row.
 */
#include "engine/core/byte_stream.h"

namespace loomcast {

bool ByteStream::Read(std::span<uint8_t> buffer) {
  const size_t atHand = std::min(buffer.size(), window_.size());
  std::copy_n(window_.data(), atHand, buffer.data());
  window_ = window_.subspan(atHand);
  if (atHand < buffer.size()) ReadBeyondWindow(buffer.subspan(atHand));
  return !error_;
}

Vec3 ByteStream::ReadVector() {
  const uint32_t words[] = {ReadUInt32(), ReadUInt32(), ReadUInt32()};
  const auto isBad = [](uint32_t word) {
    constexpr uint32_t kInfinity = 0x7F800000, kMinusInfinity = 0xFF800000,
                       kDefaultNaN = 0xFFC00000;
    return word == kInfinity || word == kMinusInfinity || word == kDefaultNaN;
  };
  if (std::ranges::none_of(words, isBad)) return std::bit_cast<Vec3>(words);
  warnings_.Set(LoadWarning::BadVector);
  return {};
}

uint16_t ByteStream::ReadBits(int shift, int count) {
  if (shift == 0) packedWord_ = ReadUInt16();
  return ExtractBits(packedWord_, shift, count);
}

std::string ByteStream::ReadLine(size_t maxLength) {
  const uint8_t inversion = encoding_ == TextEncoding::Complemented ? 0xFF : 0;
  std::string line;
  while (line.size() < maxLength && !line.ends_with('\n')) {
    const auto character = static_cast<char>(ReadByte() ^ inversion);
    // The error has to be tested too: past the end of a complemented text the delivered zero
    // becomes 0xFF, which would not end the line.
    if (character == '\0' || error_) break;
    line += character;
  }
  return line;
}

bool ByteStream::WriteBits(int shift, int count, uint32_t value) {
  packedWord_ = InsertBits<uint16_t>(shift == 0 ? 0 : packedWord_, shift, count, value);
  // A field at shift 12 with 4 bits completes the word, as 12 + 4 = 16; one at shift 8 with 4 bits
  // is only stored and reports success.
  return shift + count != 16 || WriteUInt16(packedWord_);
}

std::optional<int64_t> ByteStream::SeekTarget(int64_t offset, SeekOrigin origin,
                                              int64_t position) const {
  const int64_t base = origin == SeekOrigin::Start     ? 0
                       : origin == SeekOrigin::Current ? position
                                                       : Length();
  // Both limits are tested before adding, so the sum cannot overflow. With a base of 100, offset
  // -100 leads to 0 and -101 is refused.
  if (offset < -base || offset > INT64_MAX / 2 - base) return std::nullopt;
  return base + offset;
}

}  // namespace loomcast
