/*
 * Converts between two descriptions of a picture on the screen: fractions of its texture range and
 * whole pixels of the viewport. ComputeTextureWindow turns a range into pixel edges, and
 * ComputeScreenTextureRanges goes the other way, so apart from rounding each undoes the other.
 * FitPictureToViewport supplies a rectangle that can be passed on to ComputeScreenTextureRanges,
 * as when a picture is laid over the view. The overload that takes a handle also records it in the
 * one piece of shared state here, which GetHeldPicture reads.
 */
#include "engine/shading/texture/picture_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "engine/core/geometry.h"
#include "engine/core/numeric.h"
#include "engine/image/image_base.h"

namespace loomcast {

namespace {

/// A stored 16.16 value whose bit 30 is its sign, as a number.
double FromSigned31(int32_t value) { return SignExtend31(static_cast<uint32_t>(value)) / 65536.0; }

int32_t Rounded(double value) { return Truncate<int32_t>(value + 0.5); }

/// The pixel in 0 .. size - 1 of texture coordinate `t` on an axis that runs from `min` over
/// `span`.
int32_t PixelOf(double t, double min, double span, int32_t size) {
  // Scaling by size - 1 puts the end of the span on the last pixel, not one past it. With size
  // 640, min -0.5 and span 2, t = 0 gives 159.75, so pixel 160, and t = 1 gives 479.25, so pixel
  // 479. The span must not be 0; callers test for that first.
  return Rounded((size - 1) * (t - min) / span);
}

/// The picture that the mapping holds while a frame fits it to the view.
ImageHandle& HeldPicture() {
  // Created on first use and kept until the program ends, so the handle outlasts the frame that
  // set it.
  static ImageHandle held;
  return held;
}

}  // namespace

Viewport ViewportSubRectangleByAspect(const Viewport& clip, ViewShareShape shape, uint32_t fraction,
                                      bool fullWindow) {
  if (fullWindow || shape == ViewShareShape::WholeWindow) return clip;
  const int64_t fullWidth = clip.Width(), fullHeight = clip.Height();
  // Fractions have 14 fraction bits; round to the nearest pixel.
  const auto share = [fraction](int64_t side) {
    // Adding 8192, half of 1 << 14, before the shift rounds to nearest: half of 101 pixels
    // (fraction 0x2000) is 835584 >> 14 = 51. The 64-bit side keeps the product from overflowing
    // 32 bits.
    return static_cast<int32_t>((fraction * side + 8192) >> 14);
  };
  int32_t width = share(fullWidth);
  int32_t height = 0;
  if (shape == ViewShareShape::Panorama) {
    height = width / 2;
    // A window too low for the 2:1 shape sets the size instead: the whole of a 1000 x 300 window
    // would need height 500, so it becomes 600 x 300.
    if (fullHeight < height) {
      height = static_cast<int32_t>(fullHeight);
      width = 2 * height;
    }
  } else {
    height = share(fullHeight);
  }
  // Halving the spare pixels drops the remainder, so an odd one is left over at the right or
  // bottom.
  const int32_t left = clip.x0 + static_cast<int32_t>((fullWidth - width) / 2);
  const int32_t top = clip.y0 + static_cast<int32_t>((fullHeight - height) / 2);
  return {left, top, left + width - 1, top + height - 1};
}

TextureWindow ComputeTextureWindow(const std::array<int32_t, 4>& range,
                                   const std::array<uint16_t, 4>& crop, int32_t width,
                                   int32_t height, bool withCrop) {
  const double umin = FromSigned31(range[0]), vmin = FromSigned31(range[1]);
  // A mirrored range gives a negative span, and the window's first edge then lies beyond its
  // second.
  const double du = FromSigned31(range[2]) - umin, dv = FromSigned31(range[3]) - vmin;
  TextureWindow w;
  // An empty range puts both edges in the middle and moves nothing.
  if (du == 0) {
    w.x0 = w.x1 = width / 2;
  } else {
    w.x0 = PixelOf(0, umin, du, width);
    w.x1 = PixelOf(1, umin, du, width);
  }
  if (dv == 0) {
    w.y0 = w.y1 = height / 2;
  } else {
    w.y0 = PixelOf(0, vmin, dv, height);
    w.y1 = PixelOf(1, vmin, dv, height);
  }
  if (!withCrop) return w;
  const auto fraction = [](uint16_t value) { return value / 65535.0; };
  if (du != 0) {
    // The crop is ordered left, top, right, bottom but the offsets left, right, top, bottom, hence
    // the crossed indices. For width 640 and range 0 to 1, a left crop of 13107 (0.2) falls on
    // pixel 128, an offset of 128 from x0 = 0.
    w.cropOffsets[0] = PixelOf(fraction(crop[0]), umin, du, width) - w.x0;
    w.cropOffsets[1] = PixelOf(fraction(crop[2]), umin, du, width) - w.x1;
  }
  if (dv != 0) {
    w.cropOffsets[2] = PixelOf(fraction(crop[1]), vmin, dv, height) - w.y0;
    w.cropOffsets[3] = PixelOf(fraction(crop[3]), vmin, dv, height) - w.y1;
  }
  return w;
}

FittedPicture FitPictureToViewport(PixelSize pictureSize, double pixelAspect, FitMode mode,
                                   const Viewport& viewport) {
  const int32_t w = pictureSize.width, h = pictureSize.height;
  // The fit gets right and bottom edges one past the last pixel; the - 1 on the resulting
  // picture's edges makes them inclusive again.
  const FittedRects fitted =
      FitRectangle({0, 0, w, h}, pixelAspect, {0, 0, viewport.x1 + 1, viewport.y1 + 1}, 1.0, mode);
  const PixelRect& source = fitted.source;
  const PixelRect& destination = fitted.destination;

  // Widen the destination by what the fit cut off the picture, at the destination's scale.
  FittedPicture result;
  // The cut-off part is split evenly between both sides. If 100 of 200 picture columns fill 400
  // pixels, the scale is 4 and each side gains 200.
  const auto overhang = [](int32_t destinationSide, int32_t sourceSide, int32_t pictureSide) {
    return sourceSide == 0 ? 0.0
                           : static_cast<double>(destinationSide) / sourceSide *
                                 (pictureSide - sourceSide) * 0.5;
  };
  const double ex = overhang(destination.Width(), source.Width(), w);
  const double ey = overhang(destination.Height(), source.Height(), h);
  // Floor on one side and ceil on the other keep the total exact when the overhang ends in a half:
  // 2.5 moves the left edge by 2 and the right by 3, together 5.
  result.picture = {destination.left - Truncate<int32_t>(std::floor(ex)),
                    destination.top + Truncate<int32_t>(std::ceil(ey)),
                    destination.right + Truncate<int32_t>(std::ceil(ex)) - 1,
                    destination.bottom - Truncate<int32_t>(std::floor(ey)) - 1};

  const int32_t viewWidth = viewport.x1 - viewport.x0, viewHeight = viewport.y1 - viewport.y0;
  result.view = {0, 0, viewWidth, viewHeight};
  if (mode == FitMode::Letterbox) {
    result.view = result.picture;
  } else if (mode == FitMode::Crop && (viewWidth < 0 || viewHeight < 0) && w > 0 && h > 0) {
    // Narrow the side whose aspect is the larger, symmetrically.
    const double viewAspect =
        std::abs(viewWidth) / std::max(1.0, std::abs(static_cast<double>(viewHeight)));
    const double pictureAspect = static_cast<double>(w) / h;
    if (viewAspect < pictureAspect) {
      const double e = (viewWidth - std::abs(viewHeight) / static_cast<double>(h) * w) / 2;
      result.view.left = Truncate<int32_t>(std::floor(e));
      result.view.right = viewWidth - Truncate<int32_t>(std::ceil(e));
    } else if (viewAspect > pictureAspect) {
      const double e = (viewHeight - std::abs(viewWidth) / static_cast<double>(w) * h) / 2;
      result.view.top = Truncate<int32_t>(std::floor(e));
      result.view.bottom = viewHeight - Truncate<int32_t>(std::ceil(e));
    }
  }
  return result;
}

ScreenTextureRanges ComputeScreenTextureRanges(const PixelRect& picture,
                                               const std::array<int32_t, 4>& offsets,
                                               const Viewport& viewport) {
  // Start and end of the viewport on each axis, as fractions of the rectangle's span.
  const auto fractions = [&viewport](const PixelRect& r) -> std::optional<std::array<double, 4>> {
    // The span is last minus first pixel, without + 1, to match the size - 1 scale of PixelOf.
    const double width = static_cast<double>(r.right) - r.left;
    const double height = static_cast<double>(r.bottom) - r.top;
    if (width == 0 || height == 0) return std::nullopt;
    // For a rectangle from -100 to 300 and a viewport ending at 199, the horizontal fractions are
    // 100 / 400 = 0.25 and 299 / 400 = 0.7475.
    return std::array{-r.left / width, -r.top / height, (viewport.x1 - r.left) / width,
                      (viewport.y1 - r.top) / height};
  };
  ScreenTextureRanges result;
  if (const auto range = fractions(picture)) {
    for (size_t i = 0; i < 4; ++i) {
      // Clearing bit 31 leaves bit 30 as the sign, the form FromSigned31 reads: -0.5 becomes
      // -32768, stored as 0x7FFF8000.
      result.range[i] = static_cast<int32_t>(Truncate<int32_t>((*range)[i] * 65536) & 0x7FFFFFFF);
    }
  }
  const PixelRect moved{picture.left + offsets[0], picture.top + offsets[1],
                        picture.right + offsets[2], picture.bottom + offsets[3]};
  // Tested separately from the unmoved rectangle, since the offsets alone can close or open a
  // span. These values stay ordinary signed integers, without the mask.
  if (const auto window = fractions(moved)) {
    for (size_t i = 0; i < 4; ++i) result.window[i] = Truncate<int32_t>((*window)[i] * 65535 + 0.5);
  }
  return result;
}

void ComputeScreenTextureRanges(MaterialRecord& material, const TextureWindow& setup,
                                const Viewport& viewport) {
  // The set-up keeps its offsets as left, right, top, bottom.
  const std::array<int32_t, 4>& crop = setup.cropOffsets;
  const ScreenTextureRanges ranges = ComputeScreenTextureRanges(
      {setup.x0, setup.y0, setup.x1, setup.y1}, {crop[0], crop[2], crop[1], crop[3]}, viewport);
  // Both fields are overwritten even when a rectangle has no span, in which case they become 0.
  material.textureRange = ranges.range;
  material.tileWindow = ranges.window;
}

ImageHandle GetHeldPicture() { return HeldPicture(); }

FittedPicture FitPictureToViewport(ImageHandle handle, const Viewport& viewport) {
  const ImageBase* picture = ResolveImageHandle(handle);
  // A handle that does not resolve returns before the assignment below, so the previously held
  // picture stays held.
  if (!picture) return {};
  HeldPicture() = handle;
  return FitPictureToViewport(picture->GetSize(), picture->GetPixelAspect(), picture->GetFitMode(),
                              viewport);
}

}  // namespace loomcast
