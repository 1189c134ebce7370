#include "engine/render/environment/picture_lines.h"

#include <algorithm>

#include "engine/shading/frame_output.h"

namespace loomcast {

void PictureLines::FillLine(ScanlineFrame& frame, int32_t first, int32_t last, int32_t /*line*/,
                            bool /*doubled*/) {
  // The frame's output is the nested frame's own: its background is the picture's.
  frame.output.background = PackLinePixel(0, 0, 0, 0xFF);
  FillLineBackgroundColour(frame, first, last);
}

bool PictureLines::DeliverLine(ScanlineFrame& frame, int32_t first, int32_t last, int32_t line) {
  const int32_t row = rect_.lastLine - line;
  const int32_t from = std::max(first, rect_.left);
  const int32_t to = std::min(last, rect_.right);
  if (row < 0 || row >= rect_.Height() || to < from) return true;
  const std::span<const uint32_t> pixels =
      frame.lines.colour.subspan(static_cast<size_t>(from), static_cast<size_t>(to - from + 1));
  picture_.WriteRect({from - rect_.left, row, to - rect_.left + 1, row + 1},
                     RowView(reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size_bytes()),
                     PixelCode::Argb32);
  return true;
}

bool SizePictureForPass(Bitmap& picture, PixelSize size) {
  return picture.GetSize() == size ||
         picture.ReallocateBitmap(size, PixelCode::Argb32, picture.GetPixelAspect(),
                                  picture.GetFitMode()) == ImageStatus::Done;
}

}  // namespace loomcast
