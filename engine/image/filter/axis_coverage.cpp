#include "engine/image/filter/axis_coverage.h"

#include <algorithm>
#include <cstdint>

namespace loomcast {
namespace {

/// Positions count this many units to the destination pixel.
constexpr int64_t kPixel = 32768;
constexpr int64_t kCoverageUnit = kPixel / Tap::kFullCoverage;

}  // namespace

AxisCoverage::AxisCoverage(int sourceLength, int destinationLength, Axis axis) : firstTaps_{0} {
  // Source pixels are a whole number of units wide, so together they fall a little short. Where
  // that would cost the last destination pixel half its width, their edges are placed exactly.
  const int64_t total = destinationLength * kPixel;
  const bool exactEdges = total % sourceLength > kPixel / 2;
  const auto edge = [&](int source) {
    return exactEdges ? source * total / sourceLength : source * (total / sourceLength);
  };

  int64_t pixelStart = 0;
  for (int source = 0; source < sourceLength; ++source) {
    const int64_t start = edge(source);
    const int64_t end = edge(source + 1);
    // A row that ends exactly where its destination row does counts by its real height.
    const int64_t pixelEnd = pixelStart + kPixel;
    const bool inside = end < pixelEnd || (end == pixelEnd && axis == Axis::Columns);

    // Hand the source pixel out to each destination pixel that it touches.
    do {
      const int64_t overlap = std::min(end, pixelStart + kPixel) - std::max(start, pixelStart);
      const int coverage = inside ? Tap::kFullCoverage
                                  : static_cast<int>((overlap + kCoverageUnit / 2) / kCoverageUnit);
      if (coverage > 0) taps_.push_back({source, coverage});
      if (end < pixelStart + kPixel) break;
      firstTaps_.push_back(static_cast<int>(taps_.size()));
      pixelStart += kPixel;
    } while (pixelStart < end);
  }
  if (pixelStart < total) firstTaps_.push_back(static_cast<int>(taps_.size()));
}

}  // namespace loomcast
