/*
 * Names a display's pixel layout in the engine's terms and packs a background colour into it.
 */
#include "engine/device/direct3d/surface_format.h"

#include <bit>

namespace loomcast {

PixelCode DisplayPixelCode(const SurfaceFormat& display) {
  const bool alpha = display.alphaMask != 0;
  switch (display.bitsPerPixel) {
    case 16:
      // At 16 bits the masks tell the layouts apart: 0x7E0 is six bits of green, which 555 and
      // 1555 lack.
      if (display.greenMask == 0x7E0) return PixelCode::Rgb565;
      if (display.redMask == 0xF00) return PixelCode::Argb4444;
      return alpha ? PixelCode::Argb1555 : PixelCode::Rgb555;
    case 24:
      return PixelCode::Rgb24;
    case 32:
      return alpha ? PixelCode::Argb32 : PixelCode::Rgb32;
    default:
      return PixelCode::Indexed8;
  }
}

uint32_t FillWord(BackgroundColour colour, const SurfaceFormat& format) {
  if (format.bitsPerPixel == 24 || format.bitsPerPixel == 32) {
    return Colour16{colour.red, colour.green, colour.blue}.ToPixel().Word();
  }
  if (format.bitsPerPixel != 16) return 0;
  const auto place = [](uint32_t channel, uint32_t wideMask) {
    // With 16 bits, an empty mask gives shifts of 16 and a result of 0, where a 32-bit zero would
    // shift by 32, which is undefined.
    const auto mask = static_cast<uint16_t>(wideMask);
    // For a red mask of 0xF800, a channel of 0xFFFF becomes 31 and then 0xF800.
    return channel >> (16 - std::popcount(mask)) << std::countr_zero(mask);
  };
  return place(colour.red, format.redMask) + place(colour.green, format.greenMask) +
         place(colour.blue, format.blueMask);
}

}  // namespace loomcast
