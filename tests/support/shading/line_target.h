// A render target for frames in tests: a filter whose one output is a bitmap.
#pragma once

#include "engine/image/bitmap.h"
#include "engine/image/filter/surface_filter.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

class LineTarget final : public SurfaceFilter {
 public:
  LineTarget(int width, int height) : bitmap({width, height}, PixelCode::Argb32) {
    AddFilterOutput(&bitmap);
  }

  ImageStatus Run() override { return ImageStatus::Done; }

  /// Lines go to the bitmap, line 0 at its bottom.
  void AttachTo(ScanlineFrame& frame) {
    frame.output.target = this;
    frame.output.targetWidth = bitmap.GetSize().width;
    frame.output.targetHeight = bitmap.GetSize().height;
  }

  /// The pixel of line `line`.
  Pixel AtLine(int x, int line) { return At(x, bitmap.GetSize().height - 1 - line); }
  /// Row `y`, counted from the top.
  Pixel At(int x, int y) {
    std::array<Pixel, 1> pixel{};
    const RowView row =
        bitmap.ReadRect(AsRowBuffer(pixel), {x, y, x + 1, y + 1}, PixelCode::Argb32);
    return row.empty() ? Pixel{} : AsPixels(row)[0];
  }
  void Set(int x, int y, Pixel pixel) {
    bitmap.WriteRect({x, y, x + 1, y + 1}, AsRowView(std::span(&pixel, 1)), PixelCode::Argb32);
  }

  Bitmap bitmap;
};

}  // namespace loomcast
