/*
 * Begin fixes the two windows and the row that ends the stream, and WriteRow tests every incoming
 * row against them. The stream is open exactly while the sink pointer is set; the sink is
 * borrowed, so it must outlive the stream.
 */
#include "engine/shading/render_output.h"

#include "engine/core/stop_flag.h"
#include "engine/image/fit.h"

namespace loomcast {

namespace {

/// `value` of `from`'s span mapped onto `to`'s, proportionally from the first to the last pixel.
int32_t MapAcross(int32_t value, int32_t fromFirst, int32_t fromSize, int32_t toFirst,
                  int32_t toSize) {
  // A span of one pixel would divide by zero below.
  if (fromSize <= 1) return toFirst;
  // The product is 64-bit so that large sizes cannot overflow. Column 50 of 0..99 onto 50 columns
  // from 10 gives 10 + 49 * 50 / 99 = 34.
  return toFirst + static_cast<int32_t>(int64_t{toSize - 1} * (value - fromFirst) / (fromSize - 1));
}

}  // namespace

bool RenderOutputStream::Begin(RenderOutputSink& sink, int32_t width, int32_t height,
                               double outputAspect, int32_t targetWidth, int32_t targetHeight,
                               double targetAspect, std::optional<OutputRegion> region,
                               RowDelivery order) {
  // Cleared first, so a failed Open leaves the stream closed.
  sink_ = nullptr;
  const PixelRect output{0, 0, width, height};
  const PixelRect target{0, 0, targetWidth, targetHeight};
  const FitMode mode =
      targetWidth < width || targetHeight < height ? FitMode::Letterbox : FitMode::Crop;
  const FittedRects fitted = FitRectangleTopDown(output, outputAspect, target, targetAspect, mode);
  output_ = fitted.source;
  target_ = fitted.destination;

  // Only a region renders: it goes to its share of the target window.
  if (region) {
    const PixelRect& r = region->rendered;
    const PixelRect whole = output_;
    const PixelRect window = target_;
    // Right and bottom are exclusive, so the last pixel inside is mapped and 1 added back.
    target_ = {MapAcross(r.left, whole.left, whole.Width(), window.left, window.Width()),
               MapAcross(r.top, whole.top, whole.Height(), window.top, window.Height()),
               MapAcross(r.right - 1, whole.left, whole.Width(), window.left, window.Width()) + 1,
               MapAcross(r.bottom - 1, whole.top, whole.Height(), window.top, window.Height()) + 1};
    output_ = {0, 0, r.Width(), r.Height()};
  }
  lastRow_ = order == RowDelivery::TopDown ? output_.bottom - 1 : output_.top;
  if (!sink.Open(width, height, output_, target_)) return false;
  sink_ = &sink;
  return true;
}

bool RenderOutputStream::WriteRow(RowView pixels, int32_t row) {
  if (!sink_) return false;
  // Rows cropped away by the fit are dropped here.
  if (row != -1 && row >= output_.top && row < output_.bottom) sink_->WriteRow(pixels, row);
  const bool stopped = EngineStopFlag::IsRaised();
  if (!stopped && row != -1 && row != lastRow_) return true;
  if (stopped) {
    sink_->Abort();
  } else {
    sink_->Finish();
  }
  sink_->Close();
  // Later rows now return false instead of reaching the closed sink.
  sink_ = nullptr;
  return true;
}

}  // namespace loomcast
