// Scales input 0 into the outputs by area averaging.
//
// Only the clip rectangle is computed, and only the source that feeds it is read; what the picture
// leaves free of the clip takes the border pixel. Rows are written as rectangles.
#pragma once

#include <optional>

#include "engine/image/filter/scale_geometry.h"
#include "engine/image/filter/surface_filter.h"

namespace loomcast {

enum class AbortPolling { Off, EveryRow };

class ScaleFilter final : public SurfaceFilter {
 public:
  /// The source is fitted into `placement`, which defaults to the whole destination. Without a
  /// `clip`, exactly the fitted picture is written. Call this before adding outputs.
  void SetupScaleFilter(const PictureShape& source, const PictureShape& destination,
                        const std::optional<PixelRect>& clip,
                        const std::optional<PixelRect>& placement, FitMode fitMode,
                        TransferMode mode = {});
  void SetScaleBorderPixel(Pixel border) { border_ = border; }

  PixelRect GetBounds() const override { return clip_; }

  /// `Stopped` when the stop flag is up at the end, polled or not; `BadArguments` for a picture or
  /// placement without area; `ReadFailure` when the input withholds a row. The outputs get their
  /// `EndWrite` before the border rows that follow the picture.
  [[nodiscard]] ImageStatus RunScaleFilter(AbortPolling polling);
  ImageStatus Run() override { return RunScaleFilter(AbortPolling::EveryRow); }

 private:
  ImageStatus CopyRows(AbortPolling polling);
  ImageStatus ResampleRows(AbortPolling polling);
  /// `rows` are numbered in the delivery order of the fitted destination.
  void WriteMarginRows(IndexRange rows);

  FittedRects fitted_{};
  double sourceAspect_ = 1.0;
  double destinationAspect_ = 1.0;
  PixelRect clip_{};
  bool passThrough_ = false;
  Pixel border_;
};

}  // namespace loomcast
