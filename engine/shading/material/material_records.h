// The frame's material render records: what the texture layers read of each material, taken from
// the scene once at the start of the frame. A material without a picture in use keeps a blank
// record.
#pragma once

#include "engine/shading/frame_state.h"

namespace loomcast {

/// Fills `frame.materials`, which the frame tables sized for every material. False, with the
/// arena's flag raised, when a texture transform cannot be had.
[[nodiscard]] bool BuildMaterialRenderRecords(ScanlineFrame& frame);

/// Gives back what the frame made for its materials' pictures and empties its texture slots. The
/// frame runs it on every way out.
void ReleaseMaterialPictures(ScanlineFrame& frame);

/// A window from the file in pixels of a `width` x `height` picture: the low 16 bits of each value
/// are a fraction of 65535 of the picture's last column or row.
TexelWindow WindowInPixels(const TexelWindow& window, int32_t width, int32_t height);

}  // namespace loomcast
