/*
 * Fits a picture into a placement and renders the part inside a clip rectangle. Setup settles the
 * geometry and whether rows can be copied unchanged; the run writes the border rows before the
 * picture, the picture, and the border rows after it. Rows are numbered in delivery order from the
 * first row of the fitted picture, so the same code serves both directions.
 */
#include "engine/image/filter/scale_filter.h"

#include <vector>

#include "engine/core/numeric.h"
#include "engine/core/stop_flag.h"
#include "engine/image/filter/area_resampler.h"

namespace loomcast {
namespace {

/// A placement that hangs over the origin is taken to hang over the far edge just as much: both
/// overhangs are cut from it, and the matching parts from the source.
void CutOverhang(int32_t& start, int32_t& end, int32_t& sourceStart, int32_t& sourceEnd) {
  // A placement from -20 to 140 for a source from 0 to 320 cuts 20 / 160 * 320 = 40 from each
  // source end, leaving 40 to 280. The placement becomes 0 to 120, and the scale stays at one
  // half. `end` must be moved before `start` is cleared.
  if (start >= 0) return;
  const int cut = Truncate(-static_cast<double>(start) / (end - start) * (sourceEnd - sourceStart));
  sourceStart = Saturate<int32_t>(int64_t{sourceStart} + cut);
  sourceEnd -= cut;
  end += start;
  start = 0;
}

bool ShouldStop(AbortPolling polling) {
  return polling == AbortPolling::EveryRow && EngineStopFlag::IsRaised();
}

}  // namespace

void ScaleFilter::SetupScaleFilter(const PictureShape& source, const PictureShape& destination,
                                   const std::optional<PixelRect>& clip,
                                   const std::optional<PixelRect>& placement, FitMode fitMode,
                                   TransferMode mode) {
  SetMode(mode);
  sourceAspect_ = source.pixelAspect;
  destinationAspect_ = destination.pixelAspect;

  PixelRect from = source.size.ToRect();
  PixelRect to = placement.value_or(destination.size.ToRect());
  // Copying uses the same coordinates for reading and writing, so shape, placement and clip must
  // all agree.
  passThrough_ = source == destination && to == from && clip.value_or(to) == to;
  if (IsScalable(from) && IsScalable(to)) {
    CutOverhang(to.left, to.right, from.left, from.right);
    CutOverhang(to.top, to.bottom, from.top, from.bottom);
  }
  // Checked again because the cut can use up a placement: from -20 to 15 it would end at -5. The
  // empty fit then makes the run answer `BadArguments`.
  fitted_ = IsScalable(from) && IsScalable(to)
                ? FitRectangle(from, sourceAspect_, to, destinationAspect_, fitMode)
                : FittedRects{};
  clip_ = clip.value_or(fitted_.destination);
}

ImageStatus ScaleFilter::RunScaleFilter(AbortPolling polling) {
  if (fitted_.destination.IsEmpty() || !IsScalable(clip_)) return ImageStatus::BadArguments;

  // Split the clip's rows into those before the picture, those that show it and those after.
  const PixelRect visible = clip_.Intersection(fitted_.destination);
  // For a picture in rows 60 to 420 of a clip from 0 to 480, top down, `all` is -60 to 420 and
  // `shown` 0 to 360. That leaves 60 border rows before and 60 after.
  const RowOrder order(fitted_.destination, IsBottomUp());
  const IndexRange all = order.RangeOf(clip_);
  // If the clip misses the picture, the empty range at the end makes the first margin call write
  // every row.
  const IndexRange shown =
      visible.IsEmpty() ? IndexRange{all.end, all.end} : order.RangeOf(visible);

  SendImageRectToOutputs(clip_);
  WriteMarginRows({all.begin, shown.begin});
  if (!visible.IsEmpty()) {
    const ImageStatus status = passThrough_ ? CopyRows(polling) : ResampleRows(polling);
    if (status != ImageStatus::Done) return status;
  }
  EndWrite();
  WriteMarginRows({shown.end, all.end});
  return EngineStopFlag::IsRaised() ? ImageStatus::Stopped : ImageStatus::Done;
}

void ScaleFilter::WriteMarginRows(IndexRange rows) {
  const RowOrder order(fitted_.destination, IsBottomUp());
  const std::vector<Pixel> border(clip_.Width(), border_);
  for (int i = rows.begin; i < rows.end; ++i) WritePixels(clip_.left, order.RowAt(i), border);
}

// Rows keep the input's own format, with no conversion to pixels and back.
ImageStatus ScaleFilter::CopyRows(AbortPolling polling) {
  const PixelFormat format = GetInputFormat(0);
  const RowOrder order(clip_, IsBottomUp());
  std::vector<uint8_t> buffer(format.RowBytes(clip_.Width()));
  for (int i = 0; i < clip_.Height(); ++i) {
    const PixelRect rect{clip_.left, order.RowAt(i), clip_.right, order.RowAt(i) + 1};
    const RowView pixels = ReadRectFromInput(0, buffer, rect, format);
    if (pixels.empty()) return ImageStatus::ReadFailure;
    WriteRectToOutputs(rect, pixels, format);
    // Breaking off still counts as `Done` here, so the caller ends the write and fills the
    // remaining margin before it reports `Stopped`.
    if (ShouldStop(polling)) break;
  }
  return ImageStatus::Done;
}

ImageStatus ScaleFilter::ResampleRows(AbortPolling polling) {
  const auto& [from, to] = fitted_;
  const PixelRect visible = clip_.Intersection(to);
  const RowOrder sourceOrder(from, IsBottomUp());
  const RowOrder order(to, IsBottomUp());
  // The resampler works relative to the fitted picture: columns count from its left edge, rows in
  // delivery order.
  AreaResampler resampler({SizeOf(from), sourceAspect_}, {SizeOf(to), destinationAspect_},
                          {visible.left - to.left, visible.right - to.left},
                          order.RangeOf(visible));

  // `picture` is a window into `row`. The resampler fills just that part, so the border pixels on
  // either side survive from row to row.
  std::vector<Pixel> row(clip_.Width(), border_);
  const auto picture = std::span(row).subspan(visible.left - clip_.left, visible.Width());
  const auto deliver = [&](int index) { WritePixels(clip_.left, order.RowAt(index), row); };

  const IndexRange columns = resampler.SourceColumns();
  const IndexRange rows = resampler.SourceRows();
  std::vector<Pixel> buffer(columns.Count());
  for (int i = rows.begin; i < rows.end; ++i) {
    const auto pixels = ReadPixels(buffer, from.left + columns.begin, sourceOrder.RowAt(i));
    if (pixels.empty()) return ImageStatus::ReadFailure;
    resampler.TakeSourceRow(i, pixels, picture, deliver);
    if (ShouldStop(polling)) break;
  }
  // Also reached after a stop, so that a row still being gathered is not lost.
  resampler.FlushOpenRow(picture, deliver);
  return ImageStatus::Done;
}

}  // namespace loomcast
