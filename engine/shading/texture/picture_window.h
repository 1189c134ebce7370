// Where a material's picture lies on the screen: the share of the viewport that a rendered
// reflection takes, the pixel window that a texture range covers, and a picture fitted to the
// viewport.
//
// Screen rectangles here are inclusive pixel bounds {left, top, right, bottom} with y growing
// downwards, as the viewport is kept.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/pixel_rect.h"
#include "engine/image/fit.h"
#include "engine/image/image_handle.h"
#include "engine/image/surface.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/material/material_record.h"

namespace loomcast {

/// How a reflection picture's rectangle is cut from the viewport.
enum class ViewShareShape : int {
  /// Width and height each scaled by the fraction.
  Scaled = 1,
  WholeWindow = 2,
  /// The fraction's width, half as high (or as high as the window, twice as wide).
  Panorama = 3,
};

/// The centred part of `clip` that a reflection takes; `fraction` has 14 fraction bits
/// (0x4000 = all of it). The whole of `clip` when `fullWindow` or for `WholeWindow`.
Viewport ViewportSubRectangleByAspect(const Viewport& clip, ViewShareShape shape, uint32_t fraction,
                                      bool fullWindow);

/// The pixels of a `width` x `height` output that the unit square of texture coordinates covers,
/// for a texture range {umin, vmin, umax, vmax} in 16.16 (bit 30 the sign), and how far a crop
/// rectangle moves each edge.
struct TextureWindow {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  /// Left, right, top, bottom: the crop's edge minus the window's, in pixels.
  std::array<int32_t, 4> cropOffsets{};
};

/// `crop` is {left, top, right, bottom} in units of 1/65535 of the picture; without `withCrop`
/// the offsets are 0.
TextureWindow ComputeTextureWindow(const std::array<int32_t, 4>& range,
                                   const std::array<uint16_t, 4>& crop, int32_t width,
                                   int32_t height, bool withCrop);

/// A picture fitted into the viewport with its fit mode: where the picture's own rectangle lands
/// on the screen, and the part of the view that it covers.
struct FittedPicture {
  PixelRect picture;
  PixelRect view;
};

/// Fits a `pictureSize` picture of `pixelAspect` into `viewport` (square pixels).
FittedPicture FitPictureToViewport(PixelSize pictureSize, double pixelAspect, FitMode mode,
                                   const Viewport& viewport);

/// The part of a fitted picture that the viewport shows, as fractions of the picture's rectangle
/// (left, top, right, bottom): in 16.16 with bit 30 the sign, and in units of 1/65535 once
/// `offsets` (left, top, right, bottom, in pixels) move the rectangle's edges. All 0 for a
/// rectangle without width or height.
struct ScreenTextureRanges {
  std::array<int32_t, 4> range{};
  std::array<int32_t, 4> window{};
};
ScreenTextureRanges ComputeScreenTextureRanges(const PixelRect& picture,
                                               const std::array<int32_t, 4>& offsets,
                                               const Viewport& viewport);

/// The same for a picture laid over the view by the texture set-up, written into its material:
/// the window that the set-up found the picture at on the screen, with its crop offsets, gives the
/// material's texture range (16.16) and, moved by the offsets, its tile window (fractions of
/// 65535) of what the viewport shows.
void ComputeScreenTextureRanges(MaterialRecord& material, const TextureWindow& setup,
                                const Viewport& viewport);

/// The picture that the picture mapping last fitted to the view; empty before any.
ImageHandle GetHeldPicture();
/// As above, for the picture of `handle`; it is then the held picture.
FittedPicture FitPictureToViewport(ImageHandle handle, const Viewport& viewport);

}  // namespace loomcast
