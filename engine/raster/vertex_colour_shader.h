// The span shader of polygons lit at their vertices (and of hold-outs) on the A-buffer path.
//
// The colours were lit by the polygon pipeline and arrive on the edges: R, G, B and transparency
// on the colour channels, the highlight colour on the normal channels. The shader interpolates
// them across the span, lays the polygon's texture layers over them (through the same layer
// operations as the per-pixel span shader), finds each covered pixel's depth from the polygon's
// screen plane, and writes fully covered opaque pixels straight into the line; everything else
// becomes an A-buffer fragment. A hold-out takes the depth of its pixels and leaves them clear.
#pragma once

#include "engine/raster/coverage.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

/// Shades the span of `polygon` between the crossings `edges` on the current line, from the masks
/// in the line's coverage buffer.
void ShadeSpanVertexColours(ScanlineFrame& frame, ScanPolygon& polygon, const SpanEdges& edges);

}  // namespace loomcast
