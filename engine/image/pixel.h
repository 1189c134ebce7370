// The engine's working pixel, and the byte spans in which rows of any format travel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace loomcast {

/// A 32-bit pixel, fill colour or palette entry, in memory order.
struct Pixel {
  uint8_t blue = 0;
  uint8_t green = 0;
  uint8_t red = 0;
  uint8_t alpha = 0;

  static constexpr Pixel FromRgb(int red, int green, int blue, int alpha = 0) {
    return {static_cast<uint8_t>(blue), static_cast<uint8_t>(green), static_cast<uint8_t>(red),
            static_cast<uint8_t>(alpha)};
  }

  /// From the colour word 0xAARRGGBB.
  static constexpr Pixel FromWord(uint32_t word) {
    return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
            static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
  }

  /// The colour word 0xAARRGGBB.
  constexpr uint32_t Word() const {
    return uint32_t{blue} | uint32_t{green} << 8 | uint32_t{red} << 16 | uint32_t{alpha} << 24;
  }

  constexpr Pixel WithAlpha(uint8_t newAlpha) const { return {blue, green, red, newAlpha}; }

  friend constexpr bool operator==(Pixel, Pixel) = default;
};
static_assert(sizeof(Pixel) == 4 && alignof(Pixel) == 1, "any byte row can be viewed as pixels");

/// A pen colour, 0 to 65535 per channel. An 8-bit store keeps the high bytes.
struct Colour16 {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
  uint16_t alpha = 0;

  /// Each 8-bit channel becomes the high byte of its 16-bit one.
  static constexpr Colour16 Widened(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 0) {
    const auto wide = [](uint8_t channel) { return static_cast<uint16_t>(channel << 8); };
    return {wide(red), wide(green), wide(blue), wide(alpha)};
  }

  constexpr Pixel ToPixel() const {
    return Pixel::FromRgb(red >> 8, green >> 8, blue >> 8, alpha >> 8);
  }

  friend constexpr bool operator==(Colour16, Colour16) = default;
};

/// A row of pixels to read, in the `PixelFormat` that goes with it. Empty means "no row".
using RowView = std::span<const uint8_t>;
/// Room for a row of pixels.
using RowBuffer = std::span<uint8_t>;

inline RowView AsRowView(std::span<const Pixel> pixels) {
  return {reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size_bytes()};
}

inline RowBuffer AsRowBuffer(std::span<Pixel> pixels) {
  return {reinterpret_cast<uint8_t*>(pixels.data()), pixels.size_bytes()};
}

/// A row of a 32-bit format, pixel by pixel.
inline std::span<const Pixel> AsPixels(RowView row) {
  return {reinterpret_cast<const Pixel*>(row.data()), row.size() / sizeof(Pixel)};
}

inline std::span<Pixel> AsMutablePixels(RowBuffer row) {
  return {reinterpret_cast<Pixel*>(row.data()), row.size() / sizeof(Pixel)};
}

}  // namespace loomcast
