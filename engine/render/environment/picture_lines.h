// A nested frame's lines, into a picture of the size of the frame's render rectangle: the
// rectangle's last line is the picture's top row. What the frame leaves empty is clear black.
#pragma once

#include "engine/image/bitmap.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

class PictureLines final : public PicturePass {
 public:
  /// `rect` in the frame's screen pixels (y up); the picture must be its size.
  PictureLines(Bitmap& picture, const LineRect& rect) : picture_(picture), rect_(rect) {}

  void FillLine(ScanlineFrame& frame, int32_t first, int32_t last, int32_t line,
                bool doubled) override;
  [[nodiscard]] bool DeliverLine(ScanlineFrame& frame, int32_t first, int32_t last,
                                 int32_t line) override;

 private:
  Bitmap& picture_;
  LineRect rect_;
};

/// `picture` at `size` in the renderer's pixel format, keeping its pixel aspect and fit mode.
[[nodiscard]] bool SizePictureForPass(Bitmap& picture, PixelSize size);

}  // namespace loomcast
