// The rasteriser behind the frame loop's and the pipeline's `ScanConverter`.
#pragma once

#include "engine/raster/scan_edges.h"
#include "engine/render/frame/scan_converter.h"

namespace loomcast {

class RasterScanConverter final : public ScanConverter {
 public:
  void CreateEdge(ScanlineFrame& frame, ScanPolygon& polygon, const ScreenCorner& current,
                  const ScreenCorner& previous) override;
  /// Every edge filed straight away from the ends as they are.
  void CreateOutlineEdges(ScanlineFrame& frame, ScanPolygon& polygon,
                          std::span<const EdgeVertex> ends, size_t first) override;
  void ActivateEdgesOnLine(ScanlineFrame& frame, int32_t line) override;
  RenderResult ScanActivePolygons(ScanlineFrame& frame) override;
  void ResolveFragmentsOnLine(ScanlineFrame& frame) override;
  void ActivatePlainEdgesOnLine(ScanlineFrame& frame, int32_t line) override;
  void StepEdgesPlainPath(ScanlineFrame& frame) override;
  void SaveSupersampleRow(ScanlineFrame& frame, int32_t first, int32_t last) override;
  void DownsampleRow2x2(ScanlineFrame& frame, int32_t first, int32_t last) override;
};

}  // namespace loomcast
