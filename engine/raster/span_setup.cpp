/*
 * Finds the depth code of a partly covered pixel by cutting the span's outline down to the pixel's
 * column and averaging the corners left. ExactCoverageDepth runs ClipPolygonToRow twice, the
 * second pass clipping what the first one kept.
 */
#include "engine/raster/span_setup.h"

#include <algorithm>
#include <array>

namespace loomcast {

size_t ClipPolygonToRow(int32_t row, std::span<const RowVertex> in, std::span<RowVertex> out,
                        RowSide side) {
  const int64_t line = int64_t{row} * 65536;
  const auto inside = [&](const RowVertex& v) {
    return side == RowSide::AtOrAbove ? v.coordinate >= line : v.coordinate <= line;
  };
  const auto crossing = [&](const RowVertex& a, const RowVertex& b) {
    if (a.coordinate == line) return a;
    if (b.coordinate == line) return b;
    const double slope = (static_cast<double>(b.value) - a.value) /
                         (static_cast<double>(b.coordinate) - a.coordinate);
    return RowVertex{
        static_cast<Fixed16>(line),
        a.value + Truncate<int32_t>(slope * (static_cast<double>(line) - a.coordinate))};
  };
  size_t count = 0;
  const auto put = [&](const RowVertex& v) {
    if (count < out.size()) out[count++] = v;
  };
  for (size_t i = 0; i < in.size(); ++i) {
    const RowVertex& previous = in[(i + in.size() - 1) % in.size()];
    const RowVertex& current = in[i];
    if (inside(current)) {
      if (!inside(previous)) put(crossing(previous, current));
      put(current);
    } else if (inside(previous)) {
      put(crossing(previous, current));
    }
  }
  return count;
}

std::optional<int32_t> ExactCoverageDepth(const SpanEdges& edges, int32_t pixel) {
  // The outline in the order top left, top right, bottom right, bottom left.
  const std::array<RowVertex, 4> outline = {
      RowVertex{edges.topLeft.x.value, edges.topLeft.depth.Code()},
      RowVertex{edges.topRight.x.value, edges.topRight.depth.Code()},
      RowVertex{edges.bottomRight.x.value, edges.bottomRight.depth.Code()},
      RowVertex{edges.bottomLeft.x.value, edges.bottomLeft.depth.Code()}};
  std::array<RowVertex, 8> right;
  std::array<RowVertex, 16> column;
  // Positions are in quarter pixels, so pixel 5 covers 20 to 24.
  const size_t kept = ClipPolygonToRow(4 * pixel, outline, right, RowSide::AtOrAbove);
  const size_t count =
      ClipPolygonToRow(4 * pixel + 4, std::span(right).first(kept), column, RowSide::AtOrBelow);
  if (count == 0) return std::nullopt;
  int64_t sum = 0;
  // A corner lying on a clip line next to one outside is written twice and weighs double in the
  // mean.
  for (size_t i = 0; i < count; ++i) sum += column[i].value;
  return static_cast<int32_t>(sum / static_cast<int64_t>(count));
}

}  // namespace loomcast
