// The texture samplers that average a layer's picture over a pixel's footprint: the exact area
// samplers, which weigh every texel of a small rectangle, and the mip samplers, which blend two
// levels of the picture's mip pyramid bilinearly.
//
// Both write `TextureSampleState::colour` when the layer's colour is wanted and the two bump
// gradients when the layer is a bump layer. Every read goes through `TexelSource`, clamped to the
// picture or the level, whatever the rectangle, the windows or the wraps say.
#pragma once

#include <cstdint>

#include "engine/image/image_base.h"
#include "engine/raster/texture/texel_source.h"
#include "engine/raster/texture/texture_sample_state.h"

namespace loomcast {

/// The most texels that footprint sampling sends to the area samplers; larger boxes are jittered.
inline constexpr int kMaxAreaTexels = 64;

/// A rectangle of texels with the weight of its edges, in 1/256 of a texel: the covered share of
/// the first column and row, and of the last. A last weight of 0 means the edge lies on a texel
/// border and that texel is not read. first <= last.
struct AreaRect {
  uint16_t firstColumn = 0;
  uint16_t firstColumnWeight = 256;
  uint16_t firstRow = 0;
  uint16_t firstRowWeight = 256;
  uint16_t lastColumn = 0;
  uint16_t lastColumnWeight = 0;
  uint16_t lastRow = 0;
  uint16_t lastRowWeight = 0;
};

/// How the area samplers read a picture's texels.
enum class AreaTexels {
  /// One byte a texel, written to B, G and R; alpha is kept.
  Grey,
  /// 8-bit indices through the palette; alpha is kept.
  Indexed,
  /// 32-bit pixels, B, G, R, A.
  Argb,
  /// 16- and 24-bit pixels, converted one by one to B, G, R, A.
  Converted,
};
AreaTexels AreaTexelsOf(const PixelFormat& format);

/// The weighted average of the rectangle, repeated inside the tile window when the layer is tiled.
/// A total weight of 0 gives the colour 0, 0, 0, 0. Heights: grey value x 256; the palette
/// colour's luminance; for 32-bit pixels byte 0 x 256 for `BumpKind::Luminance`, else alpha x 256,
/// and the same of a converted 16- or 24-bit pixel's blue and alpha.
void SampleTexelArea(ImageBase& picture, TextureSampleState& state, AreaRect rect);
/// The same over a picture's texels that the caller already has, read as `format` says: for a
/// sampler that takes many rectangles of one picture.
void SampleTexelArea(const TexelSource& source, const PixelFormat& format,
                     TextureSampleState& state, AreaRect rect);

/// How the mip samplers read the picture (level 0) and its pyramid.
enum class MipTexels {
  Grey,
  /// 4 bytes a pixel; neighbours wrap inside the tile window scaled to the level.
  FourBytes,
  /// Level 0 converted pixel by pixel to 32 bits; the pyramid 4 bytes a pixel.
  Converted,
};
MipTexels MipTexelsOf(const PixelFormat& format);

/// The bilinear sample of the pyramid at the footprint's centre (u, v) for a footprint of `size`,
/// all 24.8 texels. Sizes below one texel read level 0 alone; larger ones blend the two levels
/// whose texels are nearest in size. False, with the state unchanged, when the layer has no
/// pyramid.
[[nodiscard]] bool SampleTexelMip(ImageBase& picture, TextureSampleState& state, int32_t u,
                                  int32_t v, int32_t size);

}  // namespace loomcast
