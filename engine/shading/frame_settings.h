// Where a software frame's switches come from: the scene's render settings and what the frame's
// host asks of it. `ApplyFrameSettings` is the one place that turns them into the frame's switches
// and output, field by field; its definition says, for every field a scene file carries, which
// switch it becomes, which stage reads it, or that nothing reads it.
#pragma once

#include "engine/scene/settings/render_settings.h"
#include "engine/shading/frame_state.h"

namespace loomcast {

/// What the host asks of one frame, beside the scene's settings.
struct FrameRequest {
  bool aBuffer = false;  ///< Render type 2; else the plain path.
  /// A picture pass takes the lines (an environment face, a mirror picture).
  bool intoPicture = false;
  /// A mirror's reflection renders: mirror faces are skipped and the user clip plane applies.
  bool mirrorRender = false;
  /// An environment face renders: it is made without fog, which the surface that shows it adds.
  bool environmentPass = false;
};

/// Sets `frame.switches`, `frame.backgroundMode` and the scene's part of `frame.output` (its
/// background pixel, background-shown and keep-alpha switches). The output's target and picture
/// pass are the host's, and stay.
void ApplyFrameSettings(ScanlineFrame& frame, const SceneRenderSettings& scene,
                        const FrameRequest& request);

}  // namespace loomcast
