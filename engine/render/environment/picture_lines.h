// A nested frame's lines, into a picture of the size of the frame's render rectangle: the
// rectangle's last line is the picture's top row. What the frame leaves empty is clear black, or
// the pixels of a background picture of the same size.
#pragma once

#include <cstdint>
#include <span>

#include "engine/image/bitmap.h"
#include "engine/image/pixel.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

class PictureLines final : public PicturePass {
 public:
  /// `rect` in the frame's screen pixels (y up); the picture, and `background` when there is one,
  /// must be its size.
  PictureLines(Bitmap& picture, const LineRect& rect, const Bitmap* background = nullptr)
      : picture_(picture), rect_(rect), background_(background) {}

  void FillLine(ScanlineFrame& frame, int32_t first, int32_t last, int32_t line,
                bool doubled) override;
  [[nodiscard]] bool DeliverLine(ScanlineFrame& frame, int32_t first, int32_t last,
                                 int32_t line) override;

 private:
  Bitmap& picture_;
  LineRect rect_;
  const Bitmap* background_;
};

/// Lays background pixels into the frame's line over first..last: `row[x]` is the pixel of frame
/// column `left + x`, for x in from..to. Under 2x2 supersampling (`doubled`) first..last are in
/// doubled units and each pixel fills two line pixels. The line keeps alpha inverted.
void LayBackgroundRow(ScanlineFrame& frame, std::span<const Pixel> row, int32_t left, int32_t from,
                      int32_t to, int32_t first, int32_t last, bool doubled);

/// `picture` at `size` in the renderer's pixel format, keeping its pixel aspect and fit mode.
[[nodiscard]] bool SizePictureForPass(Bitmap& picture, PixelSize size);

}  // namespace loomcast
