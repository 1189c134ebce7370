// Scan edges: how the projected, clipped edges of polygons enter the line walk.
//
// The polygon pipeline calls `CreateEdge` for every edge of a polygon; the edge waits in the
// bucket of its first line. When the walk reaches that line the edge becomes active: an
// `ActiveEdge` (A-buffer path, stepped a sub-line at a time) or a `PlainActiveEdge` (plain path,
// a line at a time), kept sorted by x in its polygon's list; polygons with active edges are on
// the frame's active polygon list, nearest first by the depth of their first edge.
//
// Screen space as in scan_records.h: 16.16, y upwards and scanned from line 0 up, quarter pixels
// on the A-buffer path.
// Every record comes from the frame's arena; a failure raises its out-of-memory flag and ends the
// operation at once, and what was taken goes back with the frame.
#pragma once

#include <array>
#include <optional>

#include "engine/core/vector.h"
#include "engine/shading/fixed_point.h"
#include "engine/shading/frame_state.h"
#include "engine/shading/scan_records.h"

namespace loomcast {

/// Bit 0 of the scene's edge option byte (`FrameSwitches::edgeOptions`): active edges keep the
/// steep-edge terms of their x step.
inline constexpr uint8_t kEdgeOptionSteepTerms = 0x1;

/// One end of a polygon edge, as the clipper delivers it.
struct EdgeVertex {
  Fixed16 x = 0;  ///< Screen; quarter pixels on the A-buffer path, whole pixels on the plain.
  Fixed16 y = 0;
  /// The scaled depth: view z / projection distance, growing away from the eye.
  double eyeDepth = 1;
  std::array<uint16_t, 4> colour{};  ///< R, G, B, transparency.
  Vector16 normal;
  /// The clip vertex's texture coordinates, one record per layer in layer order (`s.value`,
  /// `t.value`, `w.value`); null for none.
  const AttributeRecord* attributes = nullptr;
  /// The clip vertex's two texture vectors.
  Vector16 vectorA;
  Vector16 vectorB;
  /// The frame's depth code of `eyeDepth`, where the vertex already had it worked out.
  std::optional<DepthCode> depthCode;
};

/// Files the edge from `a` to `b` of `polygon` in the bucket of its first line, and adds it to the
/// polygon's plane sums. `layerCount` is the polygon's texture layer count.
void CreateEdge(ScanlineFrame& frame, ScanPolygon& polygon, uint16_t layerCount,
                const EdgeVertex& a, const EdgeVertex& b);

/// A-buffer path: turns the edges waiting in the bucket of `line` into active edges.
void ActivateEdgesOnLine(ScanlineFrame& frame, int32_t line);

/// Plain path: the same with plain active edges.
void ActivatePlainEdgesOnLine(ScanlineFrame& frame, int32_t line);

/// A screen point back in eye space: x and y 16.16 pixels, `depthFixed` a depth code << 16.
Vec3 ScreenToEye(const ScanlineFrame& frame, Fixed16 x, Fixed16 y, uint32_t depthFixed);

/// The bucket that an edge whose upper end lies at `upperY` waits in.
int32_t EdgeBucketLine(const ScanlineFrame& frame, Fixed16 upperY);

}  // namespace loomcast
