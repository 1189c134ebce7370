/*
 * Repeats a picture across the frame and mixes it into rectangles on their way to the children.
 * `PrepareBlendingSurface` has to supply the picture, its centring and its matte first.
 * `WriteRect` then goes through a rectangle row by row and asks `CompositeRow` to build each
 * result in `frameRow_`. Where that fails, the row goes on as it came. The row buffers are
 * members, reused from one row to the next.
 */
#include "engine/image/filter/blending_surface.h"

#include "engine/image/filter/tiling.h"

namespace loomcast {

// Each side may keep its alpha apart from its pixels, and an empty `separate` selects the pixel's
// own. With straight colours the alpha goes into the factor: an alpha of 128 gives a source factor
// of 128 * 255 >> 8 = 127. Premultiplied colours already contain it, so the source factor stays
// 255 and the destination's is just what the source lets through. `destination` must be at least
// as long as `source`.
void BlendPixels(std::span<const Pixel> source, const BlendAlpha& sourceAlpha,
                 std::span<Pixel> destination, const BlendAlpha& destinationAlpha) {
  for (size_t x = 0; x < source.size(); ++x) {
    const Pixel over = source[x];
    Pixel& under = destination[x];
    const int overAlpha = sourceAlpha.separate.empty() ? over.alpha : sourceAlpha.separate[x];
    const int underAlpha =
        destinationAlpha.separate.empty() ? under.alpha : destinationAlpha.separate[x];

    const int showing = 255 - overAlpha;
    const int overFactor = sourceAlpha.premultiplied ? 255 : overAlpha * 255 >> 8;
    const int underFactor = destinationAlpha.premultiplied ? showing : underAlpha * showing >> 8;
    // A picture without alpha, taken as premultiplied, adds light: that must not wrap to dark.
    const auto mix = [&](int a, int b) {
      // With alpha 0, a source of 200 over 100 gives (200 * 255 + 100 * 255) >> 8 = 298, which is
      // held at 255.
      return std::min((a * overFactor + b * underFactor) >> 8, 255);
    };
    under =
        Pixel::FromRgb(mix(over.red, under.red), mix(over.green, under.green),
                       mix(over.blue, under.blue), (under.alpha * showing + overAlpha * 255) >> 8);
  }
}

// The phase is the picture position that falls on output position 0. A picture 100 wide on an
// output 640 wide gives (100 - 640) / 2 = -270, so one copy starts at column 270 and ends at 370,
// with 270 columns on either side.
bool BlendingSurface::PrepareBlendingSurface(const PixelRect& output, Surface* foreground,
                                             MatteKind matte) {
  foregroundSize_ = foreground ? foreground->GetSize() : PixelSize();
  foreground_ = foregroundSize_.IsEmpty() ? nullptr : foreground;
  // With `foreground_` null, `CompositeRow` refuses every row, so stale phases from an earlier
  // picture do no harm.
  if (!foreground_) return false;

  matte_ = matte;
  phaseX_ = (int64_t{foregroundSize_.width} - output.Width()) / 2;
  phaseY_ = (int64_t{foregroundSize_.height} - output.Height()) / 2;
  pictureRow_.resize(foregroundSize_.width);
  return true;
}

PixelSize BlendingSurface::GetSize() const {
  const Surface* first = Children().At(0);
  return first ? first->GetSize() : PixelSize();
}

void BlendingSurface::WriteRect(const PixelRect& rect, RowView pixels, const PixelFormat& format) {
  if (rect.IsEmpty() || pixels.size() < format.RowBytes(rect.Width())) return;
  // Runs from `bottom - 1` down to `top`, in keeping with the bottom-up mode set in the
  // constructor.
  for (int y = rect.bottom; y-- > rect.top;) {
    const PixelRect row{rect.left, y, rect.right, y + 1};
    if (CompositeRow(row, pixels, format)) {
      // The composited row is made of 32-bit pixels, whatever came in. An incoming `Rgb32` keeps
      // its code; other formats are replaced by `Argb32`.
      const PixelCode code = format.Code() == PixelCode::Rgb32 ? format.Code() : PixelCode::Argb32;
      Children().SendToAll(&Surface::WriteRect, row, AsRowView(frameRow_), PixelFormat(code));
    } else {
      Children().SendToAll(&Surface::WriteRect, row, pixels, format);
    }
  }
}

bool BlendingSurface::CompositeRow(const PixelRect& rect, RowView pixels,
                                   const PixelFormat& format) {
  if (!foreground_) return false;
  const int width = rect.Width();
  const PixelFormat argb = PixelCode::Argb32;
  frameRow_.resize(width);
  if (!argb.StoreRow(AsRowBuffer(frameRow_), pixels, format, width, rect.top)) return false;

  // The wrapped row number keeps the read inside the picture however far the output reaches beyond
  // it. `pictureRow_` got its width in `PrepareBlendingSurface`.
  const std::span<const Pixel> picture = AsPixels(foreground_->ReadRow(
      AsRowBuffer(pictureRow_), WrapToPeriod(phaseY_ + rect.top, foregroundSize_.height), argb));
  if (picture.empty()) return false;
  repeatedRow_.resize(width);
  RepeatRow(repeatedRow_, picture, phaseX_ + rect.left);

  BlendAlpha alpha;
  // The luminance is taken after repeating, so matte and colours line up pixel for pixel. It
  // counts as straight alpha: black becomes 0 and leaves the frame visible. For `PictureAlpha` the
  // default `BlendAlpha` already fits.
  if (matte_ == MatteKind::Luminance) {
    matteRow_.resize(width);
    alpha = {PixelFormat(PixelCode::Grey8)
                 .ConvertRow(matteRow_, AsRowView(repeatedRow_), argb, width, rect.top),
             false};
  }
  BlendPixels(repeatedRow_, alpha, frameRow_);
  return true;
}

}  // namespace loomcast
