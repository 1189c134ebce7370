/*
 * Reduces pixels to 16-bit words or palette indices and passes the rounding error along the row.
 * Rows are cut into short runs whose lengths come from noise. The index conversions only read a
 * noise table that the constructor fills, so they are repeatable; the 16-bit one draws new numbers
 * and updates stored carries, so its result depends on earlier calls.
 */
#include "engine/image/dither.h"

#include <algorithm>

#include "engine/core/flags.h"
#include "engine/image/word_layout.h"

namespace loomcast {
namespace {

/// By how much the last index overshot its colour, per channel.
struct DiffusedError {
  int red;
  int green;
  int blue;

  /// The index for `colour` less the error. With `carryOn`, its own error is kept for the next.
  uint8_t Choose(Pixel colour, const PixelFormat& target, const Palette& palette, bool carryOn) {
    // If 100 was wanted and the palette gave 110, the next 100 is looked up as 90. The new error
    // is measured from the clamped colour, so what clamping cuts off is lost.
    const Pixel wanted = Pixel::FromRgb(std::clamp(colour.red - red, 0, 255),
                                        std::clamp(colour.green - green, 0, 255),
                                        std::clamp(colour.blue - blue, 0, 255));
    const uint8_t index = target.IndexOf(wanted);
    if (carryOn) {
      const Pixel got = palette[index];
      *this = {got.red - wanted.red, got.green - wanted.green, got.blue - wanted.blue};
    }
    return index;
  }
};

/// A random number of `bits` bits from a noise word, centred on 0.
int StartingError(uint32_t noise, int shift, int bits) {
  // Three bits give -4 to 3, four bits -8 to 7.
  return static_cast<int>(ExtractBits(noise, shift, bits)) - (1 << (bits - 1));
}

/// Adds the carry to a channel, and leaves in it what lies below the top `bits` bits.
int AddCarry(int value, uint32_t& carry, int bits) {
  // With 5 bits the mask is 7: value 100 and carry 5 make 105 and leave a carry of 1. A sum such
  // as 255 + 7 needs the cap.
  const int sum = value + static_cast<int>(carry);
  carry = sum & 0xFF >> bits;
  return std::min(sum, 255);
}

}  // namespace

Ditherer::Ditherer() {
  for (uint32_t& word : noise_) {
    for (int part = 0; part < 3; ++part) word = word << 15 | random_.Next();
  }
}

uint32_t Ditherer::NoiseAt(int row, size_t remaining) const {
  // Row 18 with 35 pixels remaining takes word 2 + 16 * 3 = 50; the rows repeat after 16.
  return noise_[(row & 15) + 16 * (remaining & 15)];
}

void Ditherer::DitherTo16(RowBuffer words, std::span<const Pixel> pixels, PixelCode code,
                          bool keepAlpha) {
  const WordLayout layout = WordLayout::Of(code);
  // Green widths of 4, 5 and 6 bits select entries 0, 1 and 2. Being references, the carries last
  // into the next call.
  auto& [red, green, blue] = carries_[layout.greenBits - 4];
  const auto alphaOf = [&](Pixel pixel) -> int {
    if (!keepAlpha) return 0;
    return code == PixelCode::Argb1555 && pixel.alpha != 0 ? 255 : pixel.alpha;
  };

  for (size_t x = 0; x < pixels.size();) {
    const uint32_t noise = random_.Next();
    // Only the two lowest bits flip, so a carry stays within its mask, which is 3 for a 6-bit
    // channel.
    red ^= ExtractBits(noise, 3, 2);
    green ^= ExtractBits(noise, 6, 2);
    blue ^= ExtractBits(noise, 9, 2);
    const size_t end = std::min<size_t>(x + ExtractBits(noise, 10, 4) + 8, pixels.size());
    for (; x < end; ++x) {
      const Pixel pixel = pixels[x];
      layout.Store(&words[2 * x],
                   Pixel::FromRgb(AddCarry(pixel.red, red, layout.redBits),
                                  AddCarry(pixel.green, green, layout.greenBits),
                                  AddCarry(pixel.blue, blue, layout.blueBits), alphaOf(pixel)));
    }
  }
}

void Ditherer::DitherToIndices(RowBuffer indices, std::span<const Pixel> pixels,
                               const PixelFormat& target, int row) const {
  const Palette& palette = target.EffectivePalette();
  // A picture's own palette leaves pure black undithered, so that backgrounds stay clean.
  const bool keepBlack = target.GetFormatPalette() != nullptr;

  for (size_t x = 0; x < pixels.size();) {
    const size_t remaining = pixels.size() - x;
    const uint32_t noise = NoiseAt(row, remaining);
    DiffusedError error{StartingError(noise, 0, 3), StartingError(noise, 4, 3),
                        StartingError(noise, 8, 3)};
    // With 100 pixels remaining the shift is 9. A run has 8 to 23 pixels, or fewer at the row's
    // end.
    const size_t length = ExtractBits(noise, static_cast<int>(remaining % 13), 4) + 8;
    const size_t end = x + std::min(length, remaining);
    for (; x < end; ++x) {
      const Pixel colour = pixels[x].WithAlpha(0);
      // Black that is kept leaves the error as it was for the next pixel.
      indices[x] = keepBlack && colour == Pixel{}
                       ? target.IndexOf(colour)
                       : error.Choose(colour, target, palette, x + 2 < end);
    }
  }
}

void Ditherer::RemapIndices(RowBuffer indices, RowView source, const Palette& sourcePalette,
                            const PixelFormat& target, int row) const {
  const Palette& palette = target.EffectivePalette();
  for (size_t x = 0; x < source.size();) {
    const size_t remaining = source.size() - x;
    const uint32_t noise = NoiseAt(row, remaining);
    DiffusedError error{StartingError(noise, 4, 4), StartingError(noise, 8, 4),
                        StartingError(noise, 12, 4)};
    // Runs are longer here, 16 to 31 pixels, and black gets no exception.
    const size_t end = x + std::min<size_t>(ExtractBits(noise, 0, 4) + 16, remaining);
    for (; x < end; ++x) {
      indices[x] = error.Choose(sourcePalette[source[x]], target, palette, x + 2 < end);
    }
  }
}

}  // namespace loomcast
