// The span shader of polygons lit per pixel on the A-buffer path.
//
// For each covered pixel of the span it finds the depth from the polygon's screen plane, tests it
// against the line's depth and owner, interpolates the normal (and the eye-space point where the
// lights need it) and lights the pixel from the frame's light table in integers. A fully covered
// opaque pixel goes straight into the line; anything else becomes an A-buffer fragment, its
// highlight kept apart when it is transparent.
//
// Texture layers colour the pixel; an environment layer, looked up along the pixel's reflections
// on polygons that reflect per pixel, lights it like one more light (or tints an unlit one).
#pragma once

#include "engine/raster/coverage.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

void ShadeSpan(ScanlineFrame& frame, ScanPolygon& polygon, const SpanEdges& edges);

}  // namespace loomcast
