// Where the channels lie in the 16-bit pixel formats.
#pragma once

#include <cstdint>

#include "engine/core/byte_order.h"
#include "engine/image/pixel.h"
#include "engine/image/pixel_format.h"

namespace loomcast {

/// Channel widths in bits. From the low end the order is blue, green, red, alpha.
struct WordLayout {
  int redBits;
  int greenBits;
  int blueBits;

  static constexpr WordLayout Of(PixelCode code) {
    switch (code) {
      case PixelCode::Rgb565:
        return {5, 6, 5};
      case PixelCode::Argb4444:
        return {4, 4, 4};
      default:
        return {5, 5, 5};
    }
  }

  /// Stores the top bits of each channel as a little-endian word. Alpha takes what bits are left.
  void Store(uint8_t* word, Pixel pixel) const {
    const int colourBits = redBits + greenBits + blueBits;
    const int value = pixel.blue >> (8 - blueBits) | pixel.green >> (8 - greenBits) << blueBits |
                      pixel.red >> (8 - redBits) << (greenBits + blueBits) |
                      pixel.alpha >> (colourBits - 8) << colourBits;
    StoreLittle<uint16_t>(word, static_cast<uint16_t>(value));
  }

  /// The channels of a little-endian word, each widened to 8 bits by repeating its top bits below
  /// it, so that a full channel gives 255. Alpha is 0 unless `withAlpha`: then the bits left over,
  /// widened the same way.
  Pixel Load(const uint8_t* word, bool withAlpha) const {
    const int value = LoadLittle<uint16_t>(word);
    const auto channel = [value](int shift, int bits) {
      const int top = value >> shift & ((1 << bits) - 1);
      int widened = 0;
      for (int filled = 0; filled < 8; filled += bits) widened |= top << (8 - bits) >> filled;
      return static_cast<uint8_t>(widened);
    };
    const int colourBits = redBits + greenBits + blueBits;
    const uint8_t alpha = withAlpha ? channel(colourBits, 16 - colourBits) : uint8_t{0};
    return Pixel::FromRgb(channel(greenBits + blueBits, redBits), channel(blueBits, greenBits),
                          channel(0, blueBits), alpha);
  }
};

/// A little-endian 1-5-5-5 word. The channels' low bits are 0, and alpha is 0 or 255.
inline Pixel Unpack1555(const uint8_t* bytes) {
  const int word = LoadLittle<uint16_t>(bytes);
  return Pixel::FromRgb(word >> 7 & 0xF8, word >> 2 & 0xF8, word << 3 & 0xF8, (word >> 15) * 0xFF);
}

}  // namespace loomcast
