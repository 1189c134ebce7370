/*
 * Draws objects one at a time with the current drawing matrix, choosing the call by object type.
 * The group walks make each member current before drawing it, so the current object is shared
 * state here: `DrawCurrentSubtree` puts it back at the end, while `DrawObjectInViews` leaves it on
 * the last member visited.
 */
#include "engine/scene/object/object_redraw.h"

#include "engine/core/stop_flag.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_refresh.h"
#include "engine/scene/geometry/model_builder.h"
#include "engine/scene/hooks.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/scene.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/settings/view_settings.h"

namespace loomcast {
namespace {

bool IsMeshOrLight(ObjectType type) {
  return type == ObjectType::Mesh || type == ObjectType::Light;
}

// Takes whatever is not a mesh for a light, so callers must test with `IsMeshOrLight` first.
void DrawMeshOrLight(ObjectId object) {
  if (GetSceneObject(object).type == ObjectType::Mesh) {
    Views().DrawObjectWithMatrix(object, CurrentDrawingMatrix());
  } else {
    Authoring().DrawLightIcon(object, CurrentDrawingMatrix());
  }
}

void DrawSingleObject(ObjectId object) {
  SetRenderType(RenderType::Wireframe);
  EngineStopFlag::Clear();
  const ObjectType type = GetSceneObject(object).type;
  if (IsMeshOrLight(type)) {
    if (!Device().IsRenderDeviceEnabled()) DrawMeshOrLight(object);
    // Outside the device test, because the cached screen box is out of date whoever does the
    // drawing.
    Selection().InvalidateObjectAndAncestors(object);
  } else if (type == ObjectType::Camera) {
    Authoring().DrawCameraIcon(object, CurrentDrawingMatrix());
  }
}

}  // namespace

void DrawObjectInViews(ObjectId object) {
  if (!GetSceneObject(object).IsVisible()) return;
  DrawSingleObject(object);
  if (GetSceneObject(object).type != ObjectType::Group) return;

  ObjectId member = GetSceneObject(object).firstChild;
  if (member) Selection().SelectOnly(member, SelectScope::Hierarchy);
  while (member) {
    SetCurrentObject(member);
    // A copy, because the record is read again after the draw, and a reference would not outlive a
    // growth of the table.
    const ObjectRecord record = GetSceneObject(member);
    if (record.IsVisible()) DrawSingleObject(member);
    // Only visible groups are entered. A hidden group is passed over with all it holds, and the
    // children of a mesh are not visited either.
    const bool enter = record.IsVisible() && record.type == ObjectType::Group && record.firstChild;
    member = enter ? record.firstChild : NextAfterSubtree(member, object);
  }
}

void FinishBuildAndRedraw(bool redraw) {
  EndModelBuild();
  const bool isMesh = GetSceneObject(CurrentObject()).type == ObjectType::Mesh;
  // Both conditions are read after `EndModelBuild`, so they reflect what the build left behind.
  if (redraw && (GetSceneStatus().geometryChanged || !isMesh)) DrawObjectInViews(CurrentObject());
}

void DrawCurrentSubtree() {
  const ObjectId root = CurrentObject();
  for (ObjectId member : GroupMembers(root)) {
    if (!IsMeshOrLight(GetSceneObject(member).type)) continue;
    SetCurrentObject(member);
    // Called directly, which passes by the device test in `DrawSingleObject` and leaves the screen
    // boxes as they are.
    DrawMeshOrLight(member);
  }
  SetCurrentObject(root);
}

void DeleteCurrentModelObject() {
  const ObjectId object = FindObjectOfModel(CurrentModel());
  if (!object) return;
  SelectAndMakeCurrent(object);
  // Has to come before the deletion, while the object is still live, selected and current.
  RefreshViewsAfterEdit();
  DeleteSceneObject(object);
}

}  // namespace loomcast
