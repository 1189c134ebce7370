/*
 * Draws or erases the current object around an edit, in the software views or on the render
 * device. FrontViewScope turns the camera to the front and later puts its record back, and
 * RedrawForUpdate does the software drawing with the camera it finds.
 */
#include "engine/scene/camera/view_refresh.h"

#include "engine/core/scope_guard.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_switching.h"
#include "engine/scene/hooks.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/object_redraw.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/view_settings.h"

namespace loomcast {
namespace {

/// Turns the current camera to the front view for as long as it lives.
class FrontViewScope {
 public:
  // The record is copied before the turn; keeping the slot returns it to the same camera even if
  // another becomes current meanwhile.
  FrontViewScope() : slot_(CurrentCameraSlot()), saved_(CurrentCamera()) {
    SwitchOrthoView(GetViewState().orthoView, OrthoView::Front);
  }
  ~FrontViewScope() {
    WriteCamera(slot_, saved_);
    // The drawing matrix is a separate copy and would otherwise still belong to the front view.
    UpdateCurrentObjectViewMatrix();
  }
  FrontViewScope(const FrontViewScope&) = delete;
  FrontViewScope& operator=(const FrontViewScope&) = delete;

 private:
  CameraId slot_;
  CameraRecord saved_;
};

void DrawCurrentObjectAndDescendants() {
  const ObjectId current = CurrentObject();
  const ObjectRecord object = GetSceneObject(current);
  UpdateCurrentObjectViewMatrix();
  const Matrix4 toView = CurrentDrawingMatrix();

  if (object.IsVisible()) {
    if (object.type == ObjectType::Mesh) {
      Views().DrawObjectWithMatrix(current, toView);
    } else if (object.type == ObjectType::Camera) {
      Authoring().DrawCameraIcon(current, toView);
    } else if (object.type == ObjectType::Light && GetViewSettings().authoringView) {
      Authoring().DrawLightIcon(current, toView);
    }
  }
  // Descendants are outlined even when the object itself is hidden.
  if (object.firstChild) Views().DrawHierarchyWireframe(object.firstChild, toView);
}

}  // namespace

void RedrawForUpdate(UpdateCode code) {
  const ViewUpdateScope update;
  // Going through the setter also derives the projection again for the old viewport.
  const ScopeGuard restoreViewport([viewport = GetViewportRect()] { SetViewportRect(viewport); });
  // Changes only the recorded view and does not turn the camera. FrontViewScope reads that value,
  // so callers have to create it before this function runs.
  const ScopedValue front(GetViewState().orthoView, OrthoView::Front);

  switch (code) {
    case UpdateCode::Object:
    case UpdateCode::ObjectAppearance:
    case UpdateCode::ObjectGeometry:
      DrawCurrentObjectAndDescendants();
      break;
    case UpdateCode::Subtree:
      DrawCurrentSubtree();
      break;
  }
}

void RefreshViewsAfterEdit() {
  // Declared before the camera scope, so the flag is put back last.
  const ScopedValue erase(GetViewSettings().eraseDrawing, true);
  const FrontViewScope front;
  if (!Device().IsRenderDeviceEnabled()) RedrawForUpdate(UpdateCode::Subtree);
}

void RefreshObjectAfterEdit(DeviceData data) {
  const FrontViewScope front;
  if (data == DeviceData::Rebuild) {
    Device().RebuildObjectOnDevice(CurrentObject(), /*redraw=*/true);
  } else {
    Device().RedrawObjectOnDevice(CurrentObject());
  }
  if (!Device().IsRenderDeviceEnabled()) RedrawForUpdate(UpdateCode::Subtree);
}

}  // namespace loomcast
