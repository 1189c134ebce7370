/*
 * Covers a target rectangle with copies of a tile, writing to the outputs row by row from the
 * bottom up. `SetupTileFilter` fixes the target, `ComputeTileOffset` finds which point of the
 * pattern falls on its top left pixel, and `RunTileFilter` wraps that offset to pick a tile row
 * for each target row. Set-up also sets the transfer mode, so it must come before the outputs are
 * added.
 */
#include "engine/image/filter/tile_filter.h"

#include <algorithm>
#include <vector>

#include "engine/core/numeric.h"
#include "engine/core/stop_flag.h"
#include "engine/image/filter/tiling.h"

namespace loomcast {

void TileFilter::SetupTileFilter(PixelSize tile, PixelSize output,
                                 const std::optional<PixelRect>& clip,
                                 const std::optional<PixelRect>& placement, TransferMode mode) {
  SetMode(mode);
  tile_ = tile;
  output_ = output;
  target_ = clip.value_or(placement.value_or(output.ToRect()));
  if (placement) target_.IntersectWith(*placement);
}

TileFilter::Offset TileFilter::ComputeTileOffset() const {
  const double worldWidth = anchor_.windowMaxX - anchor_.windowMinX;
  // A corner 50 world units before the window's edge, with 100 units across 200 pixels, gives 50 /
  // 0.5 = 100 pixels. A target at 30 in a frame at 10 adds 20, which makes 120. Both axes use the
  // horizontal scale.
  const auto along = [&](double corner, double windowMin, int targetStart, int frameStart) {
    int64_t offset = 0;
    if (corner < windowMin && worldWidth != 0 && output_.width != 0) {
      offset += Truncate((windowMin - corner) / (worldWidth / output_.width));
    }
    if (targetStart > frameStart) offset += int64_t{targetStart} - std::max(frameStart, 0);
    return offset;
  };
  return {along(anchor_.cornerX, anchor_.windowMinX, target_.left, anchor_.frame.left),
          along(anchor_.cornerY, anchor_.windowMinY, target_.top, anchor_.frame.top)};
}

ImageStatus TileFilter::RunTileFilter() {
  if (tile_.IsEmpty()) return ImageStatus::BadArguments;
  SendImageRectToOutputs(target_);

  Surface* tile = tilePicture_ ? tilePicture_.get() : GetInput(0);
  if (!tile) return ImageStatus::ReadFailure;
  const Offset offset = ComputeTileOffset();
  std::vector<Pixel> buffer(tile_.width);
  // A reversed or empty target gives an empty row, which skips the loop; the write is still ended.
  std::vector<Pixel> row(std::max(target_.Width(), 0));
  for (int i = row.empty() ? 0 : target_.Height(); i-- > 0;) {
    const RowView pixels = tile->ReadRow(
        AsRowBuffer(buffer), WrapToPeriod(offset.y + i, tile_.height), PixelCode::Argb32);
    if (AsPixels(pixels).size() < buffer.size()) return ImageStatus::ReadFailure;
    RepeatRow(row, AsPixels(pixels).first(buffer.size()), offset.x);
    WritePixels(target_.left, target_.top + i, row);
    if (EngineStopFlag::IsRaised()) return ImageStatus::Stopped;
  }
  EndWrite();
  return ImageStatus::Done;
}

}  // namespace loomcast
