// 2x2 supersampling of lines: an even line is kept, and the odd line after it is averaged with it
// into a line of half the width.
#pragma once

#include <cstdint>

#include "engine/shading/frame_state.h"

namespace loomcast {

/// Keeps the colour, depth and owner of pixels `first`..`last` of the current line, widened to
/// whole pixel pairs, in the frame's supersample rows.
void SaveSupersampleRow(ScanlineFrame& frame, int32_t first, int32_t last);

/// Averages each 2x2 block of the kept line and the current one over `first`..`last` (widened to
/// whole pairs) into pixel x / 2 of the current line's colour. Depth and owner are left alone.
void DownsampleRow2x2(ScanlineFrame& frame, int32_t first, int32_t last);

}  // namespace loomcast
