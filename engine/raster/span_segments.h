// The segments of one polygon's span on one line, for the span shaders.
//
// The span is bounded by four crossings: the left and right boundary at the line's first sub-line
// ("top": TL, TR) and after its walk ("bottom": BL, BR). Between the left-most and the right-most
// crossing the span is cut at every crossing into at most three segments. For each breakpoint this
// gives the eye-space point, and, for polygons with texture layers, the values of the footprint's
// top and bottom boundary there: texture coordinates, normals and depth, and the footprint's
// height. A boundary value between two crossings is interpolated with the perspective-correct
// parameter of the breakpoint along the eye-space line between them.
#pragma once

#include <array>
#include <cstdint>

#include "engine/raster/coverage.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

/// Which crossing a boundary value at a breakpoint is taken from; `Interpolated` between two.
enum class SpanCrossing : uint8_t {
  Interpolated = 0,
  TopLeft = 1,
  TopRight = 2,
  BottomLeft = 4,
  BottomRight = 8,
};

/// Normals (x, y, z) and depth of one boundary at one breakpoint, each with its change to the
/// next breakpoint; 16.16 as on the edges. The normals are those of polygons shaded per pixel,
/// each component biased by 8191.
struct BoundaryValues {
  std::array<FixedStepper, 3> normal{};
  FixedStepper depth;
};

inline constexpr int kMaxSpanBreakpoints = 4;

struct SpanSegments {
  int breakpointCount = 0;                             ///< Segments are one fewer.
  std::array<int32_t, kMaxSpanBreakpoints> quarter{};  ///< Whole quarter pixels, ascending.
  std::array<Fixed16, kMaxSpanBreakpoints> exactX{};   ///< 16.16 quarter pixels.
  std::array<Vec3, kMaxSpanBreakpoints> points{};      ///< Eye space.
  std::array<Vec3, kMaxSpanBreakpoints - 1> steps{};   ///< To the next point.
  std::array<float, kMaxSpanBreakpoints> parameter{};  ///< Along the span, 0..1.
  std::array<SpanCrossing, kMaxSpanBreakpoints> topCode{}, bottomCode{};

  // For polygons with texture layers.
  /// Per breakpoint, per layer: the top boundary's coordinates, then the bottom's; `value` and
  /// `start` the coordinate there, `delta` its change to the next breakpoint (per 1/256 quarter
  /// pixel for layers stepped in screen space). The caller gives the chain back with
  /// `GiveBackSpanAttributes`.
  AttributeRecord* attributes = nullptr;
  std::array<BoundaryValues, kMaxSpanBreakpoints> topValues{}, bottomValues{};
  /// The footprint's height in lines at each breakpoint, its change per segment, and whether the
  /// bottom boundary is the steeper in each segment.
  std::array<double, kMaxSpanBreakpoints> heights{};
  std::array<double, kMaxSpanBreakpoints - 1> heightSteps{};
  std::array<bool, kMaxSpanBreakpoints - 1> bottomSteeper{};

  int SegmentCount() const { return breakpointCount - 1; }
};

/// The span's segments: 1 to 3, or 0 when its crossings give fewer than two breakpoints or the
/// arena has no attribute records (its flag is then raised). `layerCount` 0 gives the breakpoints,
/// points and steps only.
[[nodiscard]] int BuildSpanSegments(ScanlineFrame& frame, const SpanEdges& edges,
                                    uint16_t layerCount, SpanSegments& out);

/// Gives the segments' attribute records back to the frame's arena.
void GiveBackSpanAttributes(ScanlineFrame& frame, SpanSegments& segments);

}  // namespace loomcast
