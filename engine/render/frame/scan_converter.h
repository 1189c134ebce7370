// What the frame loop and the polygon pipeline ask of the rasteriser: filing the edges of a
// polygon, and the work of each line on the A-buffer and the plain path. The records they share
// are those of engine/shading/scan_records.h; the rasteriser only reads the polygon set-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/render/pipeline/clipper.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

class ScanConverter {
 public:
  virtual ~ScanConverter() = default;

  /// Files the edge from `previous` to `current` of `polygon` in the bucket of its first line,
  /// and adds it to the polygon's plane sums. On a pool failure the arena's flag is raised.
  virtual void CreateEdge(ScanlineFrame& frame, ScanPolygon& polygon, const ScreenCorner& current,
                          const ScreenCorner& previous) = 0;
  /// Files the edges of the closed outline `ends` of `polygon`, in the order of
  /// `ForEachOutlineEdge` from `ends[first]`, as `CreateEdge` would with their screen corners; it
  /// stops once memory has run short.
  virtual void CreateOutlineEdges(ScanlineFrame& frame, ScanPolygon& polygon,
                                  std::span<const EdgeVertex> ends, size_t first) = 0;

  // The A-buffer path.
  virtual void ActivateEdgesOnLine(ScanlineFrame& frame, int32_t line) = 0;
  /// The spans of every active polygon over the line's four sub-lines.
  virtual RenderResult ScanActivePolygons(ScanlineFrame& frame) = 0;
  virtual void ResolveFragmentsOnLine(ScanlineFrame& frame) = 0;

  // The plain path.
  virtual void ActivatePlainEdgesOnLine(ScanlineFrame& frame, int32_t line) = 0;
  virtual void StepEdgesPlainPath(ScanlineFrame& frame) = 0;

  // 2x2 supersampling: keeps first..last (even to odd) of the line in the frame's row blocks, and
  // averages the blocks of the line and the kept one into the first half of the colour line.
  virtual void SaveSupersampleRow(ScanlineFrame& frame, int32_t first, int32_t last) = 0;
  virtual void DownsampleRow2x2(ScanlineFrame& frame, int32_t first, int32_t last) = 0;
};

}  // namespace loomcast
