// How a DirectDraw surface stores its pixels, in the engine's terms.
#pragma once

#include <cstdint>

#include "engine/image/pixel_format.h"
#include "engine/scene/settings/background.h"

namespace loomcast {

struct SurfaceFormat {
  enum class Kind { Rgb, Indexed8, Other };

  Kind kind = Kind::Rgb;
  int bitsPerPixel = 0;
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
  uint32_t alphaMask = 0;  ///< 0 unless the pixels have alpha.

  bool operator==(const SurfaceFormat&) const = default;
};

/// The engine's format for the pixels of a display.
PixelCode DisplayPixelCode(const SurfaceFormat& display);

/// The word that fills a surface with `colour`. 0 below 16 bits.
uint32_t FillWord(BackgroundColour colour, const SurfaceFormat& format);

}  // namespace loomcast
