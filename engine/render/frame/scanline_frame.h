// One frame of the scan-line renderer, from the top line of its render rectangle to the bottom:
// the frame set-up (lights, depth mapping, lighting units, fog), then the line loop, which renders
// each object when the scan reaches its first line, lets the rasteriser build the line, fogs it and
// writes it to the target.
//
// The frame control has taken the frame's tables (`AllocFrameTables`), set the view, the depth
// range of what the view can see, the background and the output, and filled the object buckets
// and line ranges; it releases the tables afterwards, whatever the result.
#pragma once

#include "engine/render/frame/scan_converter.h"
#include "engine/render/pipeline/object_renderer.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

/// An object index in a bucket with this bit names a group, whose members are distributed when
/// the scan reaches it.
inline constexpr uint32_t kSubtreeEntry = 1u << 31;

/// Renders the frame. `Done` also when the loop stopped early on an abort or on running out of
/// memory: the stop flag and the arena's out-of-memory flag tell.
[[nodiscard]] RenderResult RenderScanlineFrame(ScanlineFrame& frame, ScanConverter& converter,
                                               const PipelineSettings& settings);

/// The depth range widened by a quarter on each side (at least 1), the depth scale and the depth
/// bias of `lens` and the scene's depth tolerance.
void SetupDepthMapping(ScanlineFrame& frame, double lens, uint16_t depthTolerance);

}  // namespace loomcast
