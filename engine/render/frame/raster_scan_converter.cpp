/*
 * Adapts the rasteriser's free functions to the `ScanConverter` interface and holds no state of
 * its own: what one call leaves for the next lives in the frame and polygon passed in. The
 * `loomcast::` qualifiers are needed, since inside a member the bare name finds the member itself,
 * and a call such as ScanActivePolygons(frame) would then recurse without end.
 */
#include "engine/render/frame/raster_scan_converter.h"

#include "engine/raster/abuffer.h"
#include "engine/raster/coverage.h"
#include "engine/raster/scan_edges.h"
#include "engine/raster/supersample_rows.h"

namespace loomcast {
void RasterScanConverter::CreateEdge(ScanlineFrame& frame, ScanPolygon& polygon,
                                     const ScreenCorner& current, const ScreenCorner& previous) {
  EdgeVertex a, b;
  SetEdgeEnd(a, current);
  SetEdgeEnd(b, previous);
  loomcast::CreateEdge(frame, polygon, polygon.layerCount, a, b);
}

void RasterScanConverter::CreateOutlineEdges(ScanlineFrame& frame, ScanPolygon& polygon,
                                             std::span<const EdgeVertex> ends, size_t first) {
  // The first callable is the stop test, so a failed allocation ends the walk; the ends are
  // already edge vertices and need no conversion.
  ForEachOutlineEdge(
      ends, first, [&] { return frame.OutOfMemory(); },
      [&](const EdgeVertex& current, const EdgeVertex& previous) {
        loomcast::CreateEdge(frame, polygon, polygon.layerCount, current, previous);
      });
}

void RasterScanConverter::ActivateEdgesOnLine(ScanlineFrame& frame, int32_t line) {
  loomcast::ActivateEdgesOnLine(frame, line);
}

RenderResult RasterScanConverter::ScanActivePolygons(ScanlineFrame& frame) {
  return loomcast::ScanActivePolygons(frame);
}

void RasterScanConverter::ResolveFragmentsOnLine(ScanlineFrame& frame) {
  loomcast::ResolveFragmentsOnLine(frame);
}

void RasterScanConverter::ActivatePlainEdgesOnLine(ScanlineFrame& frame, int32_t line) {
  loomcast::ActivatePlainEdgesOnLine(frame, line);
}

void RasterScanConverter::StepEdgesPlainPath(ScanlineFrame& frame) {
  loomcast::StepEdgesPlainPath(frame);
}

void RasterScanConverter::SaveSupersampleRow(ScanlineFrame& frame, int32_t first, int32_t last) {
  loomcast::SaveSupersampleRow(frame, first, last);
}

// The other line of the pair must have been saved first. The result has half the width: a span of
// 10 to 13 ends up in pixels 5 and 6.
void RasterScanConverter::DownsampleRow2x2(ScanlineFrame& frame, int32_t first, int32_t last) {
  loomcast::DownsampleRow2x2(frame, first, last);
}

}  // namespace loomcast
