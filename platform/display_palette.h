// The palette that the render devices use on a display of 256 colours.
#pragma once

#include <cstdint>

namespace loomcast {

struct PaletteColour {
  uint8_t red, green, blue;
};

/// Three bits of red, three of green and two of blue, from the low end of the index.
constexpr PaletteColour Palette332Colour(int index) {
  constexpr uint8_t kThreeBits[] = {0, 36, 72, 109, 145, 182, 218, 255};
  constexpr uint8_t kTwoBits[] = {0, 85, 170, 255};
  return {kThreeBits[index % 8], kThreeBits[index / 8 % 8], kTwoBits[index / 64]};
}

}  // namespace loomcast
