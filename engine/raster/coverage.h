// Coverage spans: once per line, the active edges of each polygon become coverage and go to a span
// shader.
//
// A-buffer path: each line is sampled on 4 sub-lines (0 the first scanned) and 4 quarter positions
// per pixel, so every pixel that a polygon touches gets a 16-bit mask in the line's coverage
// buffer: bit 4k + q is sub-line k, quarter q (0 at the left). An edge crosses a sub-line where it
// passes the sub-line's centre; a polygon covers quarter positions q with qa <= q < qb between
// pairs of crossings, so two polygons that share an edge neither overlap nor leave a gap there.
// Between polygons the coverage buffer is all zero.
//
// Plain path: the edges of each polygon are taken in pairs and the pixels between them are filled.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/shading/frame_state.h"
#include "engine/shading/scan_records.h"

namespace loomcast {

using CoverageMask = uint16_t;
inline constexpr CoverageMask kFullCoverage = 0xFFFF;

/// The four crossings of a span on the current line: copies of the left-most and right-most
/// edges before the line's walk ("top", at its first sub-line) and after it ("bottom").
struct SpanEdges {
  const ActiveEdge& topLeft;
  const ActiveEdge& bottomLeft;
  const ActiveEdge& topRight;
  const ActiveEdge& bottomRight;
};

/// Pixels first..last, inclusive; empty while first > last.
struct PixelRange {
  int32_t first = INT32_MAX;
  int32_t last = INT32_MIN;

  bool IsEmpty() const { return first > last; }
};

/// ORs the quarters `firstQuarter` <= q < `endQuarter` of sub-line `subLine` (0..3) into the
/// masks of `coverage`, and widens `touched` by the pixels it changes. The quarters must lie in
/// the buffer: 0 <= first, end <= 4 x size.
void AddCoverageRun(std::span<CoverageMask> coverage, int subLine, int32_t firstQuarter,
                    int32_t endQuarter, PixelRange& touched);

/// One quarter position on each of a line's four sub-lines.
using SubLineQuarters = std::array<int32_t, 4>;

/// Fills a buffer that holds 0 from one run on each sub-line k, quarters `from[k]` <= q <
/// `to[k]`, as `AddCoverageRun` would run by run, and returns a range of pixels that holds every
/// mask it set (empty when the runs are). The quarters must lie in the buffer.
PixelRange FillCoverageRuns(std::span<CoverageMask> coverage, const SubLineQuarters& from,
                            const SubLineQuarters& to);

/// Steps the four colour channels of `edge` over a walk of `subLines` in 1/65536 sub-lines,
/// 0 < `subLines` < 2^32, all four at once: each value moves by its step times the walk over
/// 65536, truncated towards 0, and wraps at 32 bits as the channels' steppers do.
void AdvanceEdgeColours(ActiveEdge& edge, uint32_t subLines);

/// A-buffer path: builds and shades the coverage of every active polygon on the current line,
/// and drops the polygons that have no edges left. Every polygon is stepped even when one fails;
/// the result is the first failure (`TooManyCrossings`), or `OutOfMemory` or `SetupFailed` when
/// the arena ran out.
[[nodiscard]] RenderResult ScanActivePolygons(ScanlineFrame& frame);

/// Plain path: fills every active polygon between pairs of its edges on the current line.
void StepEdgesPlainPath(ScanlineFrame& frame);

/// Gives a polygon that has no edges left back to the arena, with the layers it owns.
void ReleaseScanPolygon(ScanlineFrame& frame, ScanPolygon& polygon);

}  // namespace loomcast
