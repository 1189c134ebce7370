#include "engine/raster/span_setup.h"

#include <algorithm>
#include <bit>

namespace loomcast {

namespace {

/// A plane whose depth grows slower than this per unit of view depth is seen edge-on.
constexpr double kEdgeOnPlane = -0.0001;

int32_t RoundedQuarter(const ActiveEdge& edge) {
  return static_cast<int32_t>((int64_t{edge.x.value} + kFixedHalf) >> 16);
}

}  // namespace

SpanQuarters SpanQuarters::Of(const SpanEdges& edges) {
  SpanQuarters q;
  q.topLeft = RoundedQuarter(edges.topLeft);
  q.bottomLeft = RoundedQuarter(edges.bottomLeft);
  q.topRight = RoundedQuarter(edges.topRight);
  q.bottomRight = RoundedQuarter(edges.bottomRight);
  q.left = std::min({q.topLeft, q.bottomLeft, q.topRight, q.bottomRight});
  q.right = std::max({q.topLeft, q.bottomLeft, q.topRight, q.bottomRight});
  return q;
}

SpanRun ChooseSpanRun(const SpanEdges& edges, const SpanQuarters& q) {
  const int32_t topWidth = q.topRight - q.topLeft;
  const int32_t bottomWidth = q.bottomRight - q.bottomLeft;
  SpanRun run;
  run.topPairWider = topWidth >= bottomWidth;
  const int32_t width = run.topPairWider ? topWidth : bottomWidth;
  if (width == 1) {
    run.singleQuarter = true;
    run.from = q.topLeft <= q.bottomLeft ? &edges.topLeft : &edges.bottomLeft;
    run.to = q.topRight >= q.bottomRight ? &edges.topRight : &edges.bottomRight;
    run.width = q.right - q.left;
  } else if (run.topPairWider) {
    run.from = &edges.topLeft;
    run.to = &edges.topRight;
    run.width = topWidth;
  } else {
    run.from = &edges.bottomLeft;
    run.to = &edges.bottomRight;
    run.width = bottomWidth;
  }
  return run;
}

DepthClamp DepthClamp::Of(const SpanEdges& edges, int32_t margin) {
  const int32_t codes[] = {edges.topLeft.depth.Code(), edges.bottomLeft.depth.Code(),
                           edges.topRight.depth.Code(), edges.bottomRight.depth.Code()};
  const auto [lowest, highest] = std::ranges::minmax(codes);
  int32_t low = lowest + margin, high = highest - margin;
  if (low > high) low = high = (low + high) / 2;
  return {static_cast<DepthCode>(low), static_cast<DepthCode>(high)};
}

std::optional<SpanDepth> SpanDepth::Start(const ScanlineFrame& frame, const ScanPolygon& polygon,
                                          int32_t leftQuarter) {
  const Vec3 n = polygon.planeNormal;
  if (n.z > kEdgeOnPlane) return std::nullopt;
  SpanDepth depth;
  depth.across_ = polygon.depthStepX;
  depth.down_ = polygon.depthStepY;
  depth.perPixel_ = polygon.depthAt0;
  const double topSubLine = 4.0 * frame.currentLine;
  depth.depth_ = (polygon.planeDistance - n.y * topSubLine - n.x * leftQuarter) / n.z +
                 (depth.across_ + depth.down_) * 0.5;
  return depth;
}

int32_t SpanDepth::CodeUnder(CoverageMask mask) const {
  const int32_t base = Truncate<int32_t>(depth_);
  if (mask == kFullCoverage) return Truncate<int32_t>((across_ + down_) * 1.5) + base;
  int32_t rows = 0, columns = 0;
  const int32_t count = std::popcount(mask);
  for (uint32_t bits = mask; bits != 0; bits &= bits - 1) {
    const int bit = std::countr_zero(bits);
    rows += bit >> 2;
    columns += bit & 3;
  }
  return Truncate<int32_t>(rows * down_ + columns * across_) / count + base;
}

}  // namespace loomcast
