// What the texture samplers of one layer share for one pixel: the layer's switches and windows,
// and the sample they write (colour, coverage, bump gradients).
//
// Texel coordinates are 24.8 fixed point (256 = one texel). Texel rows count upwards: texel row y
// lies in buffer row (height - 1 - y) of the picture, whose buffer row 0 is its top row.
#pragma once

#include <cstdint>
#include <span>

#include "engine/image/live_source.h"
#include "engine/image/pixel.h"
#include "engine/shading/fixed_point.h"
#include "engine/shading/material_render_record.h"

namespace loomcast {

enum class TextureFilter : int32_t {
  Area = 0,
  /// The picture has a mip pyramid, and footprints go to the mip samplers.
  Mip = 1,
};

/// Where a bump layer's heights come from.
enum class BumpKind : uint8_t {
  None = 0,
  Alpha = 1,
  Luminance = 2,
};

struct TextureSampleState {
  /// The layer's `MipPyramid` block; empty when the picture has none.
  std::span<const uint8_t> mipPyramid;
  /// The part of the picture that the texture uses, in texels, inclusive. It comes from the file
  /// and may reach past the picture, or be reversed: every read is clamped to the picture.
  TexelWindow tileWindow;
  /// The result, B, G, R, A.
  Pixel colour;
  TextureFilter filter = TextureFilter::Area;
  /// Coordinates repeat inside the tile window.
  bool tiled = false;
  bool colourWanted = true;
  BumpKind bumpKind = BumpKind::None;
  bool bumpInvert = false;
  int16_t bumpStrength = 0;
  Vector16 tangentU;
  Vector16 tangentV;
  Vector16 pixelNormal;
  /// Bump height gradients of the last sample: height units x 256 per texel.
  int32_t gradientU = 0;
  int32_t gradientV = 0;
  /// 255 when the footprint lies wholly on the texture, 0 when not at all.
  uint8_t coverage = 255;
  bool wrapInWindow = false;
  bool repeat = false;
  TexelWindow repeatWindow;
  bool sampleLayer = true;
};

/// The period of a window side from `first` to `last`: at least 1, so that a one-texel window
/// and a reversed one repeat their first texel instead of dividing by zero.
constexpr int32_t WindowPeriod(int32_t first, int32_t last) {
  const int64_t period = int64_t{last} - first + 1;
  return period < 1 ? 1 : period > 0x7FFFFF ? 0x7FFFFF : static_cast<int32_t>(period);
}

/// The phase of a tile window side: where texel 0 of the texture falls in the window.
constexpr int64_t TilePhase(int64_t first, int64_t period) {
  const int64_t rest = first % period;
  return rest == 0 ? 0 : period - rest - 1;
}

/// `x` placed in the window side starting at `first`. Negative positions land one texel short
/// (period - 1 is added, not the period), as stored textures expect.
constexpr int64_t PlaceInTile(int64_t x, int64_t first, int64_t period) {
  const int64_t rest = x % period;
  return x >= 0 ? first + rest : first + rest + period - 1;
}

}  // namespace loomcast
