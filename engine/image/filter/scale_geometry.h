// What the scalers share: the pictures at their two ends, and the order of their rows.
#pragma once

#include "engine/image/fit.h"
#include "engine/image/surface.h"

namespace loomcast {

/// The source or the destination of a scaler.
struct PictureShape {
  PixelSize size{};
  double pixelAspect = 1.0;

  friend constexpr bool operator==(const PictureShape&, const PictureShape&) = default;
};

constexpr PixelSize SizeOf(const PixelRect& rect) { return {rect.Width(), rect.Height()}; }

inline FittedRects FitShapes(const PictureShape& source, const PictureShape& destination,
                             FitMode mode) {
  return FitRectangle(source.size.ToRect(), source.pixelAspect, destination.size.ToRect(),
                      destination.pixelAspect, mode);
}

/// Whether a scaler takes a rectangle: it has an area, and no side so long or far out that the
/// tables or the coordinates would get out of hand.
constexpr bool IsScalable(const PixelRect& rect) {
  constexpr int kReach = 1 << 19;
  return !rect.IsEmpty() && rect == rect.Intersection({-kReach, -kReach, kReach, kReach});
}

/// The positions from `begin` up to, but not including, `end`.
struct IndexRange {
  int begin = 0;
  int end = 0;

  constexpr int Count() const { return end > begin ? end - begin : 0; }
  constexpr bool Contains(int index) const { return index >= begin && index < end; }
};

/// Numbers the rows of a rectangle from 0 in the order of their delivery. Rows that come before the
/// rectangle get negative numbers.
class RowOrder {
 public:
  constexpr RowOrder(const PixelRect& rect, bool bottomUp)
      : firstRow_(bottomUp ? rect.bottom - 1 : rect.top), step_(bottomUp ? -1 : 1) {}

  constexpr int RowAt(int index) const { return firstRow_ + index * step_; }
  constexpr int IndexOf(int row) const { return (row - firstRow_) * step_; }

  /// The numbers that the rows of another rectangle have in this order.
  constexpr IndexRange RangeOf(const PixelRect& other) const {
    const int first = IndexOf(step_ > 0 ? other.top : other.bottom - 1);
    return {first, first + other.Height()};
  }

 private:
  int firstRow_;
  int step_;
};

}  // namespace loomcast
