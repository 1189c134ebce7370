// The plain path's span fill: whole pixels between two edges of a polygon on the current line,
// with a depth test and the edges' interpolated colour, then both edges stepped to the next line.
// Nothing here blends, owns pixels or makes fragments.
#pragma once

#include <cstdint>

#include "engine/shading/frame_state.h"
#include "engine/shading/scan_records.h"

namespace loomcast {

/// Fills pixels from the left edge's x up to (not including) the right edge's, where they are
/// nearer than the line's depth, and steps both edges.
void FillSpanPlain(ScanlineFrame& frame, PlainActiveEdge& left, PlainActiveEdge& right,
                   uint16_t layerCount);

/// One line on: x, depth, and the colours or texture coordinates.
void StepPlainEdge(PlainActiveEdge& edge);

}  // namespace loomcast
