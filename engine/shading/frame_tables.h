// The tables of one frame, taken from its arena before the frame and given back with it: the
// line buckets of objects and edges, the objects' line ranges, the material and light tables and
// the buffers of the line being built.
#pragma once

#include <cstddef>

#include "engine/shading/frame_state.h"

namespace loomcast {

/// Pixels past the line's end that the line buffers keep, for stages that read one pixel ahead.
inline constexpr size_t kLineMargin = 4;

struct FrameTableSizes {
  size_t objects = 0;
  size_t materials = 0;
  size_t lights = 0;  ///< Without the ambient light, which gets an entry of its own.
};

/// Clears the arena's out-of-memory flag and takes every table. False, with the flag raised, when
/// memory is short; what was taken goes back with `ReleaseFrameTables`.
[[nodiscard]] bool AllocFrameTables(ScanlineFrame& frame, const FrameTableSizes& sizes);

/// Gives every record, table and buffer of the frame back, and empties the views of them.
void ReleaseFrameTables(ScanlineFrame& frame);

}  // namespace loomcast
