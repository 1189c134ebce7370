// The view of the current camera as a value, read once from the scene's view state: what a frame
// renders from when nothing asks for another camera.
#pragma once

#include "engine/shading/frame_state.h"

namespace loomcast {

/// The current camera's matrices, projection and viewport. On the A-buffer path the screen mapping
/// is in quarter pixels. Screen y grows upwards, as in the scene's screen.
View ViewFromCurrentCamera(bool aBuffer);

}  // namespace loomcast
