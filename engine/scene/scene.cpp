/*
 * Resets, prunes and clears the scene as a whole by calling the tables and registries that own its
 * parts, and keeps one shared status record that says whether anything was edited or the geometry
 * changed.
 */
#include "engine/scene/scene.h"

#include "engine/core/length_unit.h"
#include "engine/image/image_registry.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/hooks.h"
#include "engine/scene/light/light.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/spline/spline_shape.h"

namespace loomcast {

SceneStatus& GetSceneStatus() {
  static SceneStatus status;
  return status;
}

bool ResetSceneDatabase() {
  Observer().SceneReset();

  // Every table is emptied even when another cannot be made, so that none refers to the old scene.
  const bool madeObjects = ResetObjectTable();
  const bool madeGeometry = ResetGeometryStore();
  const bool madeSplines = ResetSplineTables();
  ResetMaterialStore();
  ResetLightTable();
  ResetCurrentObject();
  Cameras().ForgetSpecialCameras();

  ApplyLengthUnit();
  ResetSceneRenderSettings();
  // Set alone, since `MarkGeometryChanged` would mark the fresh scene as modified too.
  GetSceneStatus().geometryChanged = true;
  return madeObjects && madeGeometry && madeSplines;
}

void PurgeMarkedObjects() {
  for (ObjectId object : ObjectsInUse()) {
    if (!GetSceneObject(object).flags.Has(ObjectFlag::MarkedForDeletion)) continue;
    DeleteSceneObject(object);
    // The handle still reaches the record after the deletion, so the mark is not left in the slot.
    GetSceneObject(object).flags.Clear(ObjectFlag::MarkedForDeletion);
  }
  PurgeMarkedShapes();
  PurgeMarkedModels();
  MarkGeometryChanged();
}

void ClearImagesAndBackground() {
  // Goes first, while the pictures still resolve, so that neither role keeps a handle to a deleted
  // one.
  ClearBackgroundAndForeground();
  GetImageRegistry().ClearImageRegistry();
}

}  // namespace loomcast
