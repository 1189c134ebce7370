#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <utility>

#include "engine/core/byte_order.h"
#include "engine/core/fill.h"
#include "engine/core/numeric.h"
#include "engine/image/bitmap.h"
#include "engine/image/segment_clip.h"

namespace loomcast {
namespace {

/// A colour as one stored pixel of some format.
class Ink {
 public:
  Ink(Pixel colour, const PixelFormat& format) {
    if (format.Code() == PixelCode::Indexed8) {
      bytes_[0] = format.IndexOf(colour);
      size_ = 1;
    } else if (format.StoreRow(bytes_, AsRowView({&colour, 1}), PixelCode::Argb32, 1, 0)) {
      size_ = format.BytesPerPixel();
    }
  }

  void Paint(RowBuffer pixels) const {
    constexpr std::array kFills{FillBytes, FillWords16, FillRgbTriples, FillInts};
    if (size_ == 0) return;
    kFills[size_ - 1](pixels.data(), pixels.size() / size_, LoadLittle<uint32_t>(bytes_.data()));
  }

 private:
  std::array<uint8_t, sizeof(Pixel)> bytes_{};
  /// 0 for a format that cannot hold colours.
  size_t size_ = 0;
};

using Point = PixelPoint;
using Segment = PixelSegment;

/// Bresenham's line, both ends included, and of it only the pixels inside `clip`: the same pixels
/// as the whole line has there, wherever the clip cuts it. It always runs towards larger x, so that
/// redrawing it from the other end touches the same pixels.
template <typename Plot>
void TraceLine(Segment line, const PixelRect& clip, Plot plot) {
  if (clip.IsEmpty()) return;
  // Beyond this the products below could pass 63 bits: such a line is cut to the clip first.
  constexpr int kExactLimit = 1 << 28;
  const auto far = [](Point p) {
    return std::abs(int64_t{p.x}) > kExactLimit || std::abs(int64_t{p.y}) > kExactLimit;
  };
  if (far(line.from) || far(line.to)) {
    const std::optional<Segment> visible = ClipSegment(line.from, line.to, clip);
    if (!visible) return;
    line = *visible;
  }
  if (line.to.x <= line.from.x) std::swap(line.from, line.to);
  const int64_t dx = int64_t{line.to.x} - line.from.x;
  const int64_t dy = std::abs(int64_t{line.to.y} - line.from.y);
  const int ySign = line.to.y > line.from.y ? 1 : -1;
  const bool alongX = dy < dx;
  const auto [across, along] = std::minmax(dx, dy);

  // Step i is at `major` + i (times the sign of y along y) and `minor` + k(i), where k(i), the
  // diagonal steps so far, is (2 across i + along) / (2 along).
  const int64_t major = alongX ? line.from.x : line.from.y;
  const int64_t minor = alongX ? line.from.y : line.from.x;
  const int majorSign = alongX ? 1 : ySign;
  const int minorSign = alongX ? ySign : 1;
  const auto range = [](int64_t start, int sign, int64_t low, int64_t high) {
    // The steps s >= 0 with low <= start + sign s <= high.
    return sign > 0 ? std::pair{low - start, high - start} : std::pair{start - high, start - low};
  };
  const int64_t lowX = clip.left, highX = int64_t{clip.right} - 1;
  const int64_t lowY = clip.top, highY = int64_t{clip.bottom} - 1;
  auto [first, last] = range(major, majorSign, alongX ? lowX : lowY, alongX ? highX : highY);
  first = std::max<int64_t>(first, 0);
  last = std::min(last, along);
  // The diagonal steps that keep the minor coordinate inside.
  const auto [fewest, most] = range(minor, minorSign, alongX ? lowY : lowX, alongX ? highY : highX);
  if (most < 0 || first > last) return;
  if (across == 0) {
    if (fewest > 0) return;
  } else {
    // k(i) >= fewest from i = ceil((2 along fewest - along) / (2 across)) on; k(i) <= most up to
    // i = floor((2 along (most + 1) - along - 1) / (2 across)).
    const auto floorDiv = [](int64_t a, int64_t b) { return a / b - (a % b != 0 && a < 0); };
    if (fewest > 0) first = std::max(first, -floorDiv(-(2 * along * fewest - along), 2 * across));
    last = std::min(last, floorDiv(2 * along * (most + 1) - along - 1, 2 * across));
  }
  if (first > last) return;

  const int64_t k = along == 0 ? 0 : (2 * across * first + along) / (2 * along);
  int64_t error = 2 * across - along + 2 * across * first - 2 * along * k;
  const Point straight = alongX ? Point{1, 0} : Point{0, ySign};
  const Point diagonal{1, ySign};
  Point point =
      alongX ? Point{static_cast<int>(major + first), static_cast<int>(minor + minorSign * k)}
             : Point{static_cast<int>(minor + k), static_cast<int>(major + majorSign * first)};
  for (int64_t i = first; i <= last; ++i) {
    plot(point);
    const Point step = error < 0 ? straight : diagonal;
    error += error < 0 ? 2 * across : 2 * (across - along);
    point = {point.x + step.x, point.y + step.y};
  }
}

}  // namespace

void Bitmap::FillRect(const PixelRect& rect, Pixel colour) {
  const int left = std::clamp(rect.left, 0, size_.width);
  const int right = std::clamp(rect.right, 0, size_.width);
  const int firstRow = size_.height - std::clamp(rect.top, 0, size_.height);
  const int endRow = size_.height - std::clamp(rect.bottom, 0, size_.height);
  const Ink ink(colour, format_);
  for (int row = firstRow; row < endRow; ++row) ink.Paint(StoredSpan(left, row, right - left));
}

void Bitmap::Clear(Pixel colour) { FillRect({0, size_.height, size_.width, 0}, colour); }

void Bitmap::MoveTo(int x, int y) {
  penX_ = x;
  penY_ = y;
}

void Bitmap::LineTo(int x, int y) {
  const Point from{penX_, penY_};
  DrawLineWithin(from, {x, y}, size_.ToRect());
}

void Bitmap::DrawLineWithin(PixelPoint from, PixelPoint to, const PixelRect& clip) {
  penX_ = to.x;
  penY_ = to.y;
  if (!pixels_) return;
  const Ink ink(drawColour_, format_);
  TraceLine({from, to}, clip.Intersection(size_.ToRect()),
            [&](Point point) { ink.Paint(StoredSpan(point.x, point.y, 1)); });
}

void Bitmap::SetPixel(int x, int y, Colour16 colour) {
  if (format_.Code() != PixelCode::Argb32) return;
  for (Pixel& pixel : AsMutablePixels(StoredSpan(x, y, 1))) {
    pixel = colour.ToPixel().WithAlpha(pixel.alpha);
  }
}

}  // namespace loomcast
