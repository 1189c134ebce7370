#include "engine/render/frame/raster_scan_converter.h"

#include "engine/raster/abuffer.h"
#include "engine/raster/coverage.h"
#include "engine/raster/scan_edges.h"
#include "engine/raster/supersample_rows.h"

namespace loomcast {
namespace {

/// A clipped corner as the rasteriser's edge end. The highlight channels travel in the normal's
/// place: on vertex-coloured polygons that is what the normal pairs carry.
EdgeVertex ToEdgeVertex(const ScreenCorner& corner) {
  return {.x = corner.x,
          .y = corner.y,
          .eyeDepth = corner.depth,
          .colour = corner.colour,
          .normal = {static_cast<int16_t>(corner.highlight[0]),
                     static_cast<int16_t>(corner.highlight[1]),
                     static_cast<int16_t>(corner.highlight[2])},
          .attributes = corner.attributes,
          .vectorA = corner.pixelSteps[0],
          .vectorB = corner.pixelSteps[1],
          .depthCode = corner.depthCode};
}

}  // namespace

void RasterScanConverter::CreateEdge(ScanlineFrame& frame, ScanPolygon& polygon,
                                     const ScreenCorner& current, const ScreenCorner& previous) {
  loomcast::CreateEdge(frame, polygon, polygon.layerCount, ToEdgeVertex(current),
                       ToEdgeVertex(previous));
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

void RasterScanConverter::DownsampleRow2x2(ScanlineFrame& frame, int32_t first, int32_t last) {
  loomcast::DownsampleRow2x2(frame, first, last);
}

}  // namespace loomcast
