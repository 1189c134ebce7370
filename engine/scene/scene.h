// The scene database as a whole.

#pragma once

namespace loomcast {

struct SceneStatus {
  /// Something was edited since the engine was reset.
  bool modified = false;
  /// A model was built or deleted.
  bool geometryChanged = true;
};

SceneStatus& GetSceneStatus();

inline void MarkSceneModified() { GetSceneStatus().modified = true; }

inline void MarkGeometryChanged() {
  GetSceneStatus() = {.modified = true, .geometryChanged = true};
}

/// Empties every table, leaving the reserved object, model and vertex 0, and puts the scene's
/// settings back. Pictures stay registered. False when memory is short.
[[nodiscard]] bool ResetSceneDatabase();

/// Deletes the objects, spline shapes and models that are marked for deletion. Shapes and models
/// are renumbered; objects keep their handles.
void PurgeMarkedObjects();

/// Deletes every registered picture, the background and foreground among them.
void ClearImagesAndBackground();

}  // namespace loomcast
