// The colour of an object or polygon.

#pragma once

#include <cstdint>

namespace loomcast {

struct SceneColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t transparency = 0;  ///< 0 is opaque, 255 invisible.

  /// From a word that has red in its low byte, unlike a pixel.
  static constexpr SceneColour FromWord(uint32_t word) {
    const auto byte = [word](int index) { return static_cast<uint8_t>(word >> 8 * index); };
    return {byte(0), byte(1), byte(2), byte(3)};
  }

  constexpr uint32_t ToWord() const {
    return red | green << 8 | blue << 16 | uint32_t{transparency} << 24;
  }

  bool operator==(const SceneColour&) const = default;
};

}  // namespace loomcast
