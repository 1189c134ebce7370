// What the scene needs from the layers above it: the script, the views, the authoring services and
// the render device.
//
// Each interface does nothing by itself, so the scene works with any of them missing.
// `EngineSystem` installs the real ones.

#pragma once

#include <optional>
#include <span>

#include "engine/core/matrix.h"
#include "engine/image/image_handle.h"
#include "engine/image/surface.h"
#include "engine/scene/colour.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// The values are those of the script's event codes.
enum class SceneChange {
  Detached = 18,
  LinksChanged = 23,
  Created = 30,
  Renamed = 32,
};

/// Keeps a script in step with the scene that it animates. It is told whether or not a script is
/// active.
class SceneObserver {
 public:
  virtual ~SceneObserver() = default;

  virtual bool IsScriptActive() const { return false; }
  /// The last scripted object is about to go.
  virtual void DeactivateScript() {}
  /// The scene is about to be emptied: the script and the morph records go with it.
  virtual void SceneReset() {}

  virtual void NoteSceneChange(SceneChange, ObjectId) {}
  /// The object, which is current, is about to be deleted.
  virtual void ScriptObjectDeleted(ObjectId) {}
  /// The model is being deleted, and later models move down by one.
  virtual void ScriptModelDeleted(ModelId) {}
  /// The object's light was deleted, and later lights moved down by one.
  virtual void ScriptLightDeleted(ObjectId) {}
  /// Removes the object's motion script, journalling it first.
  virtual void DeleteObjectScript(ObjectId) {}

  /// Lets a picture that came from a clip or a picture sequence follow the script's time.
  virtual bool FindOrCreateMediaSource(ImageHandle) { return false; }
};

/// The software views. Matrices take object space to view space; points are screen pixels, y up.
class ViewRedraw {
 public:
  virtual ~ViewRedraw() = default;

  virtual PixelSize TargetSize() const { return {}; }

  /// Prefer `ViewUpdateScope`.
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}

  virtual void SetDrawColour(SceneColour) {}
  virtual void TargetMoveTo(int /*x*/, int /*y*/) {}
  virtual void TargetLineTo(int /*x*/, int /*y*/) {}

  /// Draws one mesh in wireframe.
  virtual void DrawObjectWithMatrix(ObjectId, const Matrix4& /*objectToView*/) {}
  /// Draws `first`, its later siblings and all their descendants in wireframe.
  virtual void DrawHierarchyWireframe(ObjectId /*first*/, const Matrix4& /*parentToView*/) {}
  virtual void RenderAllViews() {}
};

/// The edits that the scene and the script journal. The values are the journal's operation codes.
enum class SceneEdit {
  DeleteObject = 20,
  RemoveScript = 30,
  OpenGroup = 46,
  CloseGroup = 47,
  CompactScene = 48,
};

/// The undo journal, icons and motion paths.
class AuthoringServices {
 public:
  virtual ~AuthoringServices() = default;

  /// Called before the edit is made.
  virtual void RecordEdit(SceneEdit, ObjectId) {}

  virtual void DrawLightIcon(ObjectId, const Matrix4& /*objectToView*/) {}
  virtual void DrawCameraIcon(ObjectId, const Matrix4& /*objectToView*/) {}

  /// Builds the motion paths of an object and its descendants.
  virtual void BuildSubtreePaths(ObjectId) {}
  virtual void HideObjectPath(ObjectId) {}
  virtual void ClearMotionPaths() {}

  /// The view's viewport has a new size: every screen box is stale, and window coordinates flip
  /// about the new height.
  virtual void SetViewportSize(int /*width*/, int /*height*/) {}
  /// In window coordinates, grown by `margin`. Nothing when nobody keeps screen boxes.
  virtual std::optional<PixelRect> ObjectScreenRect(ObjectId, int /*margin*/) { return {}; }
  virtual std::optional<PixelRect> SelectionScreenRect(int /*margin*/) { return {}; }
};

/// The host's render device, when there is one.
class DeviceServices {
 public:
  virtual ~DeviceServices() = default;

  virtual bool IsRenderDeviceEnabled() const { return false; }
  virtual void RebuildObjectOnDevice(ObjectId, bool /*redraw*/) {}
  virtual void RedrawObjectOnDevice(ObjectId) {}
  /// Drops what the device has built for these objects.
  virtual void DeleteObjects(std::span<const ObjectId>) {}
  /// Brings the device's textures in step with the registered pictures.
  virtual void CreateDeviceTextures() {}
};

/// Not owned; null leaves a service out.
struct SceneHooks {
  SceneObserver* observer = nullptr;
  ViewRedraw* views = nullptr;
  AuthoringServices* authoring = nullptr;
  DeviceServices* device = nullptr;
};

SceneHooks& InstalledHooks();

SceneObserver& Observer();
ViewRedraw& Views();
AuthoringServices& Authoring();
DeviceServices& Device();

/// Brackets a change of what the views show.
class ViewUpdateScope {
 public:
  ViewUpdateScope() { Views().BeginUpdate(); }
  ~ViewUpdateScope() { Views().EndUpdate(); }
  ViewUpdateScope(const ViewUpdateScope&) = delete;
  ViewUpdateScope& operator=(const ViewUpdateScope&) = delete;
};

}  // namespace loomcast
