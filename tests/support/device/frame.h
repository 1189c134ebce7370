// The pixels that a device drew, and ways to ask about them.
#pragma once

#include <gmock/gmock.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/image/surface.h"

namespace loomcast {

inline constexpr Pixel kBlack = Pixel::FromRgb(0, 0, 0);
inline constexpr Pixel kWhite = Pixel::FromRgb(255, 255, 255);
inline constexpr Pixel kRed = Pixel::FromRgb(255, 0, 0);
inline constexpr Pixel kGreen = Pixel::FromRgb(0, 255, 0);
inline constexpr Pixel kBlue = Pixel::FromRgb(0, 0, 255);
inline constexpr Pixel kYellow = Pixel::FromRgb(255, 255, 0);

/// The largest difference in red, green or blue.
inline int ColourDistance(Pixel a, Pixel b) {
  return std::max(
      {std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

inline void PrintTo(Pixel pixel, std::ostream* out) {
  *out << "rgb(" << +pixel.red << ", " << +pixel.green << ", " << +pixel.blue << ')';
}

MATCHER_P2(IsColour, expected, levels, "") { return ColourDistance(arg, expected) <= levels; }
inline auto IsColour(Pixel expected) { return IsColour(expected, 3); }

MATCHER_P(IsWithinAPixelOf, expected, "") {
  return std::max({std::abs(arg.left - expected.left), std::abs(arg.top - expected.top),
                   std::abs(arg.right - expected.right), std::abs(arg.bottom - expected.bottom)}) <=
         1;
}

struct Frame {
  PixelSize size;
  std::vector<Pixel> pixels;  ///< Top row first.

  Pixel At(int x, int y) const { return pixels.at(static_cast<size_t>(y) * size.width + x); }
  /// The pixel that far to the right of and above the centre.
  Pixel FromCentre(int right, int up) const {
    return At(size.width / 2 + right, size.height / 2 - 1 - up);
  }

  /// The smallest rectangle around all pixels that differ from `background`.
  PixelRect Silhouette(Pixel background) const {
    PixelRect bounds{size.width, size.height, 0, 0};
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        if (ColourDistance(At(x, y), background) > 3) bounds.UnionWith({x, y, x + 1, y + 1});
      }
    }
    return bounds;
  }

  int Count(Pixel colour) const {
    return static_cast<int>(std::ranges::count_if(
        pixels, [&](Pixel pixel) { return ColourDistance(pixel, colour) <= 3; }));
  }
};

/// Writes the frame to `$TMPDIR/name.ppm` (or /tmp), for a failing comparison to be looked at.
void KeepForInspection(const Frame& frame, const std::string& name);

}  // namespace loomcast
