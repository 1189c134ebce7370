/*
 * Paints a landscape pixel by pixel from formulas, back to front: the sky, the sun's glow, its
 * disc, then the hill ranges from the furthest to the nearest. Each layer is blended over the
 * colour so far, so their order decides what hides what. Places are measured in picture heights,
 * which keeps the view the same at every pixel size.
 */
#include "tools/samples/landscape.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_file.h"

namespace loomcast::samples {
namespace {

constexpr int kRanges = 4;

Vec3 Blend(Vec3 under, Vec3 over, double cover) {
  return under + (over - under) * static_cast<float>(std::clamp(cover, 0.0, 1.0));
}

/// How far below the top a range's ridge is. Ranges are counted from the furthest.
double RidgeAt(double x, int range, double seed) {
  // Each range shifts the waves by its own phase, so that the ridges do not run parallel.
  const double phase = seed + 2.3 * range;
  return 0.55 + 0.11 * range + 0.06 * std::sin(4.1 * x + phase) +
         0.025 * std::sin(10.7 * x + 3 * phase) + 0.008 * std::sin(27 * x + 5 * phase);
}

/// Edges are softened over `pixel`.
Vec3 ColourAt(const Landscape& landscape, double x, double y, double pixel) {
  constexpr double kSunRadius = 0.085;
  const double fromSun = Hypot(x - landscape.sunPlace.x, y - landscape.sunPlace.y);
  Vec3 colour = Blend(landscape.zenith, landscape.horizon, y / 0.58);
  colour = Blend(colour, landscape.sun, 0.7 * std::exp(-7 * fromSun));
  colour = Blend(colour, landscape.sun, (kSunRadius - fromSun) / pixel);
  for (int range = 0; range < kRanges; ++range) {
    // The shares run from 0.35 for the furthest range to 1.1 for the nearest, which Blend clamps
    // to the full `nearestHill`.
    const Vec3 hill = Blend(landscape.horizon, landscape.nearestHill, (range + 1.4) / kRanges);
    colour = Blend(colour, hill, (y - RidgeAt(x, range, 9 * landscape.sunPlace.x)) / pixel);
  }
  return colour;
}

}  // namespace

bool WriteLandscape(const Landscape& landscape, PixelSize size, std::string_view path) {
  Bitmap picture(path, {ImageFileTypeCode::Bmp});
  if (picture.ReallocateBitmap(size, PixelCode::Argb32) != ImageStatus::Done) return false;
  for (int y = 0; y < size.height; ++y) {
    const std::span<Pixel> row = AsMutablePixels(picture.RowAddress(y));
    for (int x = 0; x < size.width; ++x) {
      // The width spans 4/3 heights whatever the size, so a 128 x 128 picture is drawn squeezed
      // and looks right at 4:3.
      const Vec3 colour = ColourAt(landscape, (x + 0.5) / size.width * 4 / 3,
                                   (y + 0.5) / size.height, 1.0 / size.height);
      row[x] = Pixel::FromRgb(Round(colour.x), Round(colour.y), Round(colour.z));
    }
  }
  return picture.SaveToSourceFile(PixelCode::Rgb32) == ImageStatus::Done;
}

}  // namespace loomcast::samples
