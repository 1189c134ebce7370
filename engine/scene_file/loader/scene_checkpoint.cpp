/*
 * Saves the scene's tables, counts and picture states when constructed and puts them back in the
 * destructor, unless `Dismiss` was called first.
 */
#include "engine/scene_file/loader/scene_checkpoint.h"

#include "engine/image/image_registry.h"
#include "engine/scene/material/material_store.h"

namespace loomcast {

SceneCheckpoint::SceneCheckpoint()
    : status_(GetSceneStatus()),
      objects_(SaveObjectTable()),
      geometry_(GetGeometryCounts()),
      materialCount_(MaterialCount()),
      firstMaterial_(ReadMaterialRecord(MaterialId(0))),
      shapes_(SaveSplineTables()),
      lights_(SaveLightTable()),
      cameras_(Cameras()) {
  for (const auto& [picture, image] : GetImageRegistry().RegisteredImages())
    pictures_.push_back({picture, image.TextureCache().flags, image.TextureCache().useCount});
}

SceneCheckpoint::~SceneCheckpoint() {
  if (!armed_) return;
  RestoreObjectTable(objects_);
  RollBackGeometry(geometry_);
  TruncateMaterials(materialCount_);
  // The first material is restored by value because truncating removes later records but does not
  // undo a changed use count. It is absent if there was no such record at the start.
  if (firstMaterial_) WriteMaterialRecord(MaterialId(0), *firstMaterial_);
  RestoreSplineTables(shapes_);
  RestoreLightTable(lights_);
  Cameras() = cameras_;
  RestorePictures();
  GetSceneStatus() = status_;
}

void SceneCheckpoint::RestorePictures() const {
  // The last saved picture has the highest handle, so what comes after it was added since. With
  // none saved, the null handle stands for the start.
  GetImageRegistry().UnregisterImagesAfter(pictures_.empty() ? ImageHandle()
                                                             : pictures_.back().picture);
  for (const auto& [picture, flags, useCount] : pictures_) {
    ImageBase* image = ResolveImageHandle(picture);
    // A picture that no longer resolves has no state to restore.
    if (!image) continue;
    image->TextureCache().flags = flags;
    image->TextureCache().useCount = useCount;
  }
}

}  // namespace loomcast
