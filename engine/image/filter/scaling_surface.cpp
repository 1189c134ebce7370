/*
 * Scales rows as they are pushed in and passes the result to the children, while drawing calls
 * have their coordinates mapped to the same fit. Setup prepares the resampler and buffers.
 * `ConsumeRow` numbers the arriving rows, writes the leading margin before the first and feeds the
 * resampler, whose finished rows leave through `DeliverRow`. `EndWrite` flushes, adds the trailing
 * margin and resets the count. Children take rows by arrival, so none may be left out or swapped.
 */
#include "engine/image/filter/scaling_surface.h"

#include <algorithm>

#include "engine/core/numeric.h"

namespace loomcast {
namespace {

// Multiplies in 64 bits before dividing: edge 100 of 640, shown 320 wide from column 40, lands on
// 100 * 320 / 640 + 40 = 90.
int MapEdge(int position, int sourceLength, int length, int origin) {
  return Saturate<int>(int64_t{position} * length / sourceLength + origin);
}

/// Halves round up; negative positions, which lie off the picture, round towards zero.
int MapPenPosition(int position, int sourceLength, int length, int origin) {
  const float mapped =
      static_cast<float>(position) * static_cast<float>(length) / static_cast<float>(sourceLength) +
      static_cast<float>(origin);
  // With 640 shown as 320 and no offset, position 5 maps to 2.5 and becomes 3, while -5 becomes
  // -2.
  return mapped < 0 ? Truncate(mapped) : Round(mapped);
}

}  // namespace

void ScalingSurface::SetupScalingSurface(const PictureShape& source,
                                         const PictureShape& destination, FitMode fitMode,
                                         TransferMode mode) {
  SetMode(mode);
  source_ = source.size.ToRect();
  destination_ = destination.size.ToRect();
  fitted_ = FitShapes(source, destination, fitMode);
  passThrough_ = source == destination;
  rowsSeen_ = 0;
  resampler_.reset();
  // Without a resampler, `ConsumeRow` either passes rows through or, for a shape that cannot be
  // scaled, drops them.
  if (passThrough_ || !IsScalable(source_) || !IsScalable(destination_)) return;

  const PixelSize size = SizeOf(fitted_.destination);
  resampler_.emplace(PictureShape{SizeOf(fitted_.source), source.pixelAspect},
                     PictureShape{size, destination.pixelAspect}, IndexRange{0, size.width},
                     IndexRange{0, size.height});
  // Rows arrive at full source width, before any cropping. `row_` starts transparent, and the
  // columns beside the picture are never written again.
  sourceBuffer_.resize(source_.Width());
  row_.assign(destination_.Width(), Pixel{});
}

void ScalingSurface::BeginWrite(TransferMode mode, const PixelRect& rect) {
  Children().SendToAll(&Surface::BeginWrite, mode, rect);
}

// The announced rectangle is in source terms, so the children are told the whole destination
// instead.
ImageStatus ScalingSurface::SetImageRect(const PixelRect&) {
  return MultiSurface::SetImageRect(destination_);
}

void ScalingSurface::ConsumeRow(RowView pixels, const PixelFormat& format) {
  if (passThrough_) {
    WriteNextRowToChildren(pixels, format);
    delivered_ = true;
  }
  if (!resampler_) return;
  // The range starts at minus the number of rows before the picture: a picture in rows 60 to 420
  // of 480 gives -60, hence 60 margin rows.
  if (rowsSeen_ == 0) WriteMarginRows(-DestinationRows().begin);

  // Rows that the fit cropped away are only counted.
  const int index = RowOrder(fitted_.source, IsBottomUp()).RangeOf(source_).begin + rowsSeen_++;
  // If the fit keeps source rows 40 to 440, top down, the first arrival is number -40 and the
  // forty-first is 0, the first one used.
  if (!resampler_->SourceRows().Contains(index)) return;

  std::span<const Pixel> colours = AsPixels(
      PixelFormat(PixelCode::Argb32)
          .ConvertRow(AsRowBuffer(sourceBuffer_), pixels, format, fitted_.source.right, index));
  if (colours.empty()) {
    // A row without colours still has to take its place.
    std::ranges::fill(sourceBuffer_, Pixel{});
    colours = sourceBuffer_;
  }
  // The colours begin at the source's left edge, so the crop and the resampler's first column are
  // both skipped. The callback ignores its row number because children count rows themselves.
  resampler_->TakeSourceRow(
      index, colours.subspan(fitted_.source.left + resampler_->SourceColumns().begin),
      PictureColumns(), [this](int) { DeliverRow(); });
}

ImageStatus ScalingSurface::EndWrite() {
  if (passThrough_) return ImageStatus::Done;
  if (resampler_) {
    // The last picture row has to go out before the margin below it.
    resampler_->FlushOpenRow(PictureColumns(), [this](int) { DeliverRow(); });
    // In the example of 60 to 420 within 480, the range ends at 420 and the picture is 360 high,
    // so 60 rows follow.
    WriteMarginRows(DestinationRows().end - fitted_.destination.Height());
    // Together with the cleared row count, this lets another picture follow without a new setup.
    resampler_->Rewind();
  }
  Children().SendToAll(&Surface::EndWrite);
  rowsSeen_ = 0;
  return ImageStatus::Done;
}

std::span<Pixel> ScalingSurface::PictureColumns() {
  return std::span(row_).subspan(fitted_.destination.left, fitted_.destination.Width());
}

void ScalingSurface::DeliverRow() {
  WriteNextRowToChildren(AsRowView(row_), PixelCode::Argb32);
  delivered_ = true;
}

// Goes to the children directly, so margins do not set `delivered_`. A count of zero or less
// writes nothing.
void ScalingSurface::WriteMarginRows(int count) {
  const std::vector<Pixel> margin(row_.size());
  for (int i = 0; i < count; ++i) WriteNextRowToChildren(AsRowView(margin), PixelCode::Argb32);
}

IndexRange ScalingSurface::DestinationRows() const {
  return RowOrder(fitted_.destination, IsBottomUp()).RangeOf(destination_);
}

// Maps edges rather than sizes, so rectangles that touch still touch afterwards: at half size, 0
// to 5 and 5 to 10 become 0 to 2 and 2 to 5.
void ScalingSurface::FillRect(const PixelRect& rect, Pixel colour) {
  const PixelRect& from = fitted_.source;
  const PixelRect& to = fitted_.destination;
  if (from.IsEmpty()) return;
  const auto mapX = [&](int x) { return MapEdge(x, from.Width(), to.Width(), to.left); };
  const auto mapY = [&](int y) { return MapEdge(y, from.Height(), to.Height(), to.top); };
  const PixelRect mapped{mapX(rect.left), mapY(rect.top), mapX(rect.right), mapY(rect.bottom)};
  Children().SendDrawing(&Surface::FillRect, mapped, colour);
}

// An empty fit has no scale and would divide by zero, so there is no position and the callers send
// nothing.
std::optional<PixelPoint> ScalingSurface::MapPen(int x, int y) const {
  const auto& [from, to] = fitted_;
  if (from.IsEmpty()) return std::nullopt;
  return PixelPoint{MapPenPosition(x, from.Width(), to.Width(), to.left),
                    MapPenPosition(y, from.Height(), to.Height(), to.top)};
}

void ScalingSurface::SendPen(void (Surface::*operation)(int, int), int x, int y) {
  if (const std::optional<PixelPoint> pen = MapPen(x, y)) {
    Children().SendDrawing(operation, pen->x, pen->y);
  }
}

void ScalingSurface::SetPixel(int x, int y, Colour16 colour) {
  if (const std::optional<PixelPoint> pen = MapPen(x, y)) {
    Children().SendDrawing(&Surface::SetPixel, pen->x, pen->y, colour);
  }
}

}  // namespace loomcast
