// Putting the scene aside while the script is played for some other purpose than to be seen.
#pragma once

namespace loomcast {

/// Saves every object, camera and light, the current camera, and the meshes that the script
/// changes. False when memory is short.
[[nodiscard]] bool SaveSceneState();

/// Puts all that back. Does nothing without a saved scene.
void RestoreSceneState();

}  // namespace loomcast
