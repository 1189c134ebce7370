#include "engine/render/frame/raster_scan_converter.h"

#include "engine/raster/abuffer.h"
#include "engine/raster/coverage.h"
#include "engine/raster/scan_edges.h"
#include "engine/raster/supersample_rows.h"

namespace loomcast {
namespace {

/// A clipped corner as the rasteriser's edge end, written in place. The highlight channels
/// travel in the normal's place: on vertex-coloured polygons that is what the normal pairs carry.
void SetEdgeVertex(EdgeVertex& end, const ScreenCorner& corner) {
  end.x = corner.x;
  end.y = corner.y;
  end.eyeDepth = corner.depth;
  end.colour = corner.colour;
  end.normal = {static_cast<int16_t>(corner.highlight[0]),
                static_cast<int16_t>(corner.highlight[1]),
                static_cast<int16_t>(corner.highlight[2])};
  end.attributes = corner.attributes;
  end.vectorA = corner.pixelSteps[0];
  end.vectorB = corner.pixelSteps[1];
  end.depthCode = corner.depthCode;
}

}  // namespace

void RasterScanConverter::CreateEdge(ScanlineFrame& frame, ScanPolygon& polygon,
                                     const ScreenCorner& current, const ScreenCorner& previous) {
  EdgeVertex a, b;
  SetEdgeVertex(a, current);
  SetEdgeVertex(b, previous);
  loomcast::CreateEdge(frame, polygon, polygon.layerCount, a, b);
}

void RasterScanConverter::CreateOutlineEdges(ScanlineFrame& frame, ScanPolygon& polygon,
                                             std::span<const ScreenCorner> corners, size_t first) {
  const size_t count = corners.size();
  // The object renderer hands over whole only outlines that fit here; the interface takes one of
  // any length, and a longer one is filed edge by edge.
  if (count > outlineEnds_.size()) {
    return ScanConverter::CreateOutlineEdges(frame, polygon, corners, first);
  }
  for (size_t i = 0; i < count; ++i) SetEdgeVertex(outlineEnds_[i], corners[i]);
  ForEachOutlineEdge(
      std::span<const EdgeVertex>(outlineEnds_).first(count), first,
      [&] { return frame.OutOfMemory(); },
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

void RasterScanConverter::DownsampleRow2x2(ScanlineFrame& frame, int32_t first, int32_t last) {
  loomcast::DownsampleRow2x2(frame, first, last);
}

}  // namespace loomcast
