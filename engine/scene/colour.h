// The colour of an object or polygon.

#pragma once

#include <cstdint>

namespace loomcast {

struct SceneColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t transparency = 0;  ///< 0 is opaque, 255 invisible.

  /// From a word that has red in its low byte, unlike a pixel.
  static constexpr SceneColour FromWord(std::uint32_t word) {
    const auto byte = [word](int index) { return static_cast<std::uint8_t>(word >> 8 * index); };
    return {byte(0), byte(1), byte(2), byte(3)};
  }

  constexpr std::uint32_t ToWord() const {
    return red | green << 8 | blue << 16 | std::uint32_t{transparency} << 24;
  }

  bool operator==(const SceneColour&) const = default;
};

}  // namespace loomcast
