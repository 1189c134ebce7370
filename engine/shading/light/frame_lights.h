// The frame's light table: the ambient light first, then one entry for every light whose object is
// visible, in the lights' order, all in the eye space of the frame's view. The scene's light
// records are read, never written, so a frame leaves the scene as it found it.
#pragma once

#include "engine/shading/frame_state.h"

namespace loomcast {

/// Fills `frame.lights`, which the frame tables sized for every light and the ambient light, and
/// cuts it to the entries made; then the attenuation tables and the light switches of
/// `frame.switches`. `Aborted` when the stop flag is raised (a light whose object cannot be read
/// raises it), `OutOfMemory` when the arena ran out.
RenderResult BuildFrameLights(ScanlineFrame& frame);

/// The entry of the ambient light, from its object's colour.
RenderLight MakeAmbientRenderLight(const std::array<uint8_t, 4>& colour);

/// The entry of one light record, in the view space of `worldToView`; nothing for a kind that the
/// renderer does not light with.
std::optional<RenderLight> MakeRenderLight(const LightRecord& record, uint16_t lightObject,
                                           const std::array<uint8_t, 4>& colour,
                                           const Matrix4& worldToView);

}  // namespace loomcast
