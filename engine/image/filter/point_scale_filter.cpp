/*
 * Scales by looking up one source pixel for each destination pixel. Setup fits the picture into
 * the destination; the run then builds a column table once and walks the destination rows in
 * delivery order, margins included.
 */
#include "engine/image/filter/point_scale_filter.h"

#include <algorithm>
#include <vector>

namespace loomcast {
namespace {

// Rounds down, so a destination below its length gives a source below its own: for 3 pixels shown
// as 7, the last is 6 * 3 / 7 = 2.
int NearestSource(int destination, int sourceLength, int destinationLength) {
  return static_cast<int>(int64_t{destination} * sourceLength / destinationLength);
}

}  // namespace

void PointScaleFilter::SetupPointScale(const PictureShape& source, const PictureShape& destination,
                                       FitMode fitMode, TransferMode mode) {
  SetMode(mode);
  destination_ = destination.size.ToRect();
  fitted_ = FitShapes(source, destination, fitMode);
}

ImageStatus PointScaleFilter::RunPointScale() {
  const auto& [from, to] = fitted_;
  if (!IsScalable(from) || !IsScalable(destination_)) return ImageStatus::BadArguments;

  std::vector<int> columns(to.Width());
  for (int x = 0; x < to.Width(); ++x) columns[x] = NearestSource(x, from.Width(), to.Width());

  const RowOrder sourceOrder(from, IsBottomUp());
  const RowOrder order(to, IsBottomUp());
  const IndexRange rows = order.RangeOf(destination_);
  const std::vector<Pixel> margin(destination_.Width());
  std::vector<Pixel> row = margin;
  std::vector<Pixel> buffer(from.Width());
  int sourceInRow = -1;

  for (int i = rows.begin; i < rows.end; ++i) {
    // Numbers count from the picture's first row, so those outside its height are margin.
    if (i < 0 || i >= to.Height()) {
      WriteRowToOutputs(order.RowAt(i), AsRowView(margin), PixelCode::Argb32);
      continue;
    }
    // When enlarging, neighbouring rows share a source row, which is read and spread once. Only
    // the picture's columns are overwritten; those beside it stay transparent.
    if (const int source = NearestSource(i, from.Height(), to.Height()); source != sourceInRow) {
      const auto pixels = ReadPixels(buffer, from.left, sourceOrder.RowAt(source));
      if (pixels.empty()) return ImageStatus::ReadFailure;
      std::ranges::transform(columns, row.begin() + to.left, [&](int x) { return pixels[x]; });
      sourceInRow = source;
    }
    WriteRowToOutputs(order.RowAt(i), AsRowView(row), PixelCode::Argb32);
  }
  return ImageStatus::Done;
}

}  // namespace loomcast
