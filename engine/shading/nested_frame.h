// Frames rendered inside the preparation of another: the mirror view, the environment panoramas
// and the shadow maps each render the scene from a `View` of their own into a picture pass.
//
// The passes reach the scan-line frame only through this interface, which `EngineSystem` installs.
// A nested frame reads the view it is given and nothing of the global camera, viewport or
// visibility; the pass that calls it puts back whatever else it changed, on every exit.
#pragma once

#include "engine/shading/frame_state.h"

namespace loomcast {

class NestedFrameRenderer {
 public:
  virtual ~NestedFrameRenderer() = default;
  /// Renders `view` on the A-buffer path or the plain path, every line through `picture`. `Done`
  /// only when the frame finished: an abort, a failed allocation or a failed line is a failure.
  [[nodiscard]] virtual RenderResult RenderNestedFrame(const View& view, bool aBuffer,
                                                       PicturePass& picture) = 0;
};

/// Null until the engine installs one; the passes then render nothing and report failure.
NestedFrameRenderer* InstalledNestedFrameRenderer();
void SetNestedFrameRenderer(NestedFrameRenderer* renderer);

}  // namespace loomcast
