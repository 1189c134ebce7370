/*
 * Turns stored bitmap frames into the bottom-up rows of 8 or 24 bits that ClipInfo describes.
 * AdoptVideoFormat checks the format and sets plainBitCount_ and topDown_, on which the frame
 * methods rely, so it must have succeeded before a frame is decoded.
 */
#include "platform/clip.h"

#include <algorithm>
#include <cstdlib>

namespace loomcast {
namespace {

/// Rows of 16 and 32 bits become rows of 24.
void DecodePlainRow(std::span<const uint8_t> stored, int bitCount, size_t width, uint8_t* decoded) {
  if (bitCount == 16) {
    for (size_t x = 0; x < width; ++x) {
      const unsigned word = stored[2 * x] | stored[2 * x + 1] << 8;
      // Moves five bits to the top of a byte, blue first, and the cast drops the higher bits:
      // 0x7C00 becomes 0, 0, 248.
      for (const unsigned shift : {0, 5, 10}) *decoded++ = static_cast<uint8_t>(word >> shift << 3);
    }
  } else if (bitCount == 32) {
    for (size_t x = 0; x < width; ++x) decoded = std::copy_n(&stored[4 * x], 3, decoded);
  } else {
    // For 8 and 24 bits both strides are equal, so the padding is copied too.
    std::copy_n(stored.data(), stored.size(), decoded);
  }
}

}  // namespace

bool Clip::AdoptVideoFormat(const VideoFormat& format) {
  info_.hasVideo = true;
  if (format.width > 0) info_.width = format.width;
  if (format.bitCount == 8) {
    constexpr size_t kMaxColours = 256;
    constexpr size_t kColourSize = 4;
    const size_t claimed = format.coloursUsed == 0 ? kMaxColours : format.coloursUsed;
    // A format block that is cut short yields fewer colours: 40 bytes give 10.
    const size_t count = std::min({claimed, kMaxColours, format.colourBytes.size() / kColourSize});
    const auto colours = format.colourBytes.first(count * kColourSize);
    info_.bitsPerPixel = 8;
    info_.colourTable.assign(colours.begin(), colours.end());
  }
  const int bits = format.bitCount;
  if (!format.isCompressed && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) {
    // Widened first, as the absolute value of the lowest 32-bit height does not fit an int.
    if (std::abs(int64_t{format.height}) != info_.height) return false;
    plainBitCount_ = bits;
    topDown_ = format.height < 0;
  }
  return info_.width > 0 && info_.width <= kMaxSide && info_.height > 0 && info_.height <= kMaxSide;
}

size_t Clip::PlainFrameSize() const {
  // A compressed format leaves plainBitCount_ at 0, which makes the stride and this size 0.
  return static_cast<size_t>(DibStride(info_.width, plainBitCount_) * info_.height);
}

std::span<const uint8_t> Clip::DecodePlainFrame(std::span<const uint8_t> stored) {
  const size_t storedStride = PlainFrameSize() / info_.height;
  decoded_.resize(info_.Stride() * info_.height);
  for (int i = 0; i < info_.height; ++i) {
    DecodePlainRow(stored.subspan(storedStride * i, storedStride), plainBitCount_, info_.width,
                   &decoded_[info_.Stride() * (topDown_ ? info_.height - 1 - i : i)]);
  }
  return decoded_;
}

}  // namespace loomcast
