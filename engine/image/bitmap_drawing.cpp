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

/// Bresenham's line, both ends included. It always runs towards larger x, so that redrawing it from
/// the other end touches the same pixels.
template <typename Plot>
void TraceLine(Segment line, Plot plot) {
  if (line.to.x <= line.from.x) std::swap(line.from, line.to);
  const int dx = line.to.x - line.from.x;
  const int dy = std::abs(line.to.y - line.from.y);
  const Point diagonal{1, line.to.y > line.from.y ? 1 : -1};
  const Point straight = dy < dx ? Point{1, 0} : Point{0, diagonal.y};
  const auto [across, along] = std::minmax(dx, dy);

  Point point = line.from;
  int error = 2 * across - along;
  for (int i = 0; i <= along; ++i) {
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
  const Point from{std::exchange(penX_, x), std::exchange(penY_, y)};
  if (!pixels_) return;
  if (const std::optional<Segment> visible = ClipSegment(from, {x, y}, size_.ToRect())) {
    const Ink ink(drawColour_, format_);
    TraceLine(*visible, [&](Point point) { ink.Paint(StoredSpan(point.x, point.y, 1)); });
  }
}

void Bitmap::SetPixel(int x, int y, Colour16 colour) {
  if (format_.Code() != PixelCode::Argb32) return;
  for (Pixel& pixel : AsMutablePixels(StoredSpan(x, y, 1))) {
    pixel = colour.ToPixel().WithAlpha(pixel.alpha);
  }
}

}  // namespace loomcast
