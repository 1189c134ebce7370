/*
 * Reduces a rectangle to a palette of its own colours in two passes over the input. The first
 * gathers colours, the second converts rows and writes them out. The rectangle must be set before
 * the run.
 */
#include "engine/image/filter/quantize_filter.h"

#include <memory>
#include <vector>

#include "engine/core/stop_flag.h"

namespace loomcast {

void QuantizeFilter::SetQuantizeRect(const PixelRect& rect) {
  rect_ = rect;
  SendImageRectToOutputs(rect);
}

ImageStatus QuantizeFilter::RunQuantizeFilter() {
  if (EngineStopFlag::IsRaised()) return ImageStatus::Stopped;
  if (rect_.IsEmpty()) return ImageStatus::BadArguments;
  const int width = rect_.Width();
  std::vector<Pixel> buffer(width);

  // Choose the colours.
  const auto palette = std::make_shared<Palette>();
  // Every row has to be seen before the palette can be finished, and the outputs need the palette
  // before the first index arrives.
  for (int y = rect_.bottom; y-- > rect_.top;) {
    const RowView pixels = AsRowView(ReadPixels(buffer, rect_.left, y));
    if (pixels.empty()) return ImageStatus::ReadFailure;
    palette->AddPixels(pixels, width, PixelCode::Argb32);
  }
  palette->FinishQuantize(colourCount_);
  SendPaletteToOutputs(palette);

  // Dither the picture into them.
  const PixelFormat indexed(PixelCode::Indexed8, palette);
  std::vector<uint8_t> indices(width);
  for (int y = rect_.bottom; y-- > rect_.top;) {
    const RowView pixels = AsRowView(ReadPixels(buffer, rect_.left, y));
    if (!indexed.StoreRow(indices, pixels, PixelCode::Argb32, width, y)) {
      return ImageStatus::ReadFailure;
    }
    WriteRectToOutputs({rect_.left, y, rect_.right, y + 1}, indices, indexed);
    // Polled after the write, so a stopped run leaves whole rows behind.
    if (EngineStopFlag::IsRaised()) return ImageStatus::Stopped;
  }
  EndWrite();
  return ImageStatus::Done;
}

}  // namespace loomcast
