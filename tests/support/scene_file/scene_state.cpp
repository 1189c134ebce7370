#include "tests/support/scene_file/scene_state.h"

#include "engine/image/image_registry.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/scene.h"
#include "engine/scene_file/picture_table.h"

namespace loomcast {
namespace {

template <typename T>
std::vector<std::remove_const_t<T>> Copy(std::span<T> records) {
  return {records.begin(), records.end()};
}

}  // namespace

SceneState::SceneState()
    : objects_(SaveObjectTable().records, TopLevelHead()),
      geometry_(GetGeometryCounts(), {}),
      materials_(Copy(Materials())),
      shapes_(SaveSplineTables()),
      lights_(SaveLightTable()),
      cameras_(Cameras()),
      settings_(RenderSettings(), SceneLengthUnit(), GetViewState(), GetViewSettings()),
      status_(CurrentObject(), CurrentModel(), GetSceneStatus().modified,
              GetSceneStatus().geometryChanged) {
  for (const ModelId model : StoredModels()) {
    const MeshView mesh = ModelMesh(model);
    std::get<1>(geometry_).emplace_back(GetModel(model), Copy(mesh.polygons), Copy(mesh.corners),
                                        Copy(mesh.vertices), Copy(mesh.textureCoords),
                                        Copy(mesh.slots));
  }
  for (const auto& [handle, image] : GetImageRegistry().RegisteredImages()) {
    pictures_.emplace_back(handle, &image, image.TextureCache().flags,
                           image.TextureCache().useCount);
  }
  for (int number = 0; number < PictureTable::kSize; ++number)
    pictureTable_.push_back(GetTableImageHandle(number));
}

std::string SceneState::FindChange() const {
  const SceneState now;
  if (now.objects_ != objects_) return "objects";
  if (now.geometry_ != geometry_) return "geometry";
  if (now.materials_ != materials_) return "materials";
  if (now.shapes_ != shapes_) return "spline shapes";
  if (now.lights_ != lights_) return "lights";
  if (now.cameras_ != cameras_) return "cameras";
  if (now.pictures_ != pictures_) return "pictures";
  if (now.pictureTable_ != pictureTable_) return "the picture table";
  if (now.settings_ != settings_) return "settings";
  if (now.status_ != status_) return "the current object or the modified flags";
  return {};
}

}  // namespace loomcast
