/*
 * Copies the scene's tables, settings and picture records by value, and later tells which part has
 * changed. FindChange makes a second copy in the same way and compares the two part by part, so
 * both sides are always gathered by the same code. What the constructor does not copy, such as the
 * pixels of pictures, is not noticed.
 */
#include "tests/support/scene_file/scene_state.h"

#include "engine/image/image_registry.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/scene.h"
#include "engine/scene_file/picture_table.h"

namespace loomcast {
namespace {

// A span of const records has a const element type, which a vector cannot hold, so the const is
// removed.
template <typename T>
std::vector<std::remove_const_t<T>> Copy(std::span<T> records) {
  return {records.begin(), records.end()};
}

/// A part that holds a NaN, which some fields of a file may, equals nothing and so is not judged.
template <typename Part>
bool Differs(const Part& before, const Part& now) {
  // NaN is unequal to itself, so `before == before` is false once any value in the part is NaN. A
  // NaN that only `now` holds still counts as a change.
  return before != now && before == before;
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
    // The views point into the live pools, so their records are copied; otherwise the comparison
    // would set the scene against itself.
    std::get<1>(geometry_).emplace_back(GetModel(model), Copy(mesh.polygons), Copy(mesh.corners),
                                        Copy(mesh.vertices), Copy(mesh.textureCoords),
                                        Copy(mesh.slots));
  }
  for (const auto& [handle, image] : GetImageRegistry().RegisteredImages()) {
    // The address shows when another image has taken over a handle. It is stored as a plain
    // pointer and only compared, so the image may be gone by then.
    pictures_.emplace_back(handle, &image, image.TextureCache().flags,
                           image.TextureCache().useCount);
  }
  // The position in the vector is the table number, so empty entries are stored as well.
  for (int number = 0; number < PictureTable::kSize; ++number)
    pictureTable_.push_back(GetTableImageHandle(number));
}

std::string SceneState::FindChange() const {
  // When several parts have changed, only the first in this order is named.
  const SceneState now;
  if (Differs(objects_, now.objects_)) return "objects";
  if (Differs(geometry_, now.geometry_)) return "geometry";
  if (Differs(materials_, now.materials_)) return "materials";
  if (Differs(shapes_, now.shapes_)) return "spline shapes";
  if (Differs(lights_, now.lights_)) return "lights";
  if (Differs(cameras_, now.cameras_)) return "cameras";
  if (Differs(pictures_, now.pictures_)) return "pictures";
  if (Differs(pictureTable_, now.pictureTable_)) return "the picture table";
  if (Differs(settings_, now.settings_)) return "settings";
  if (Differs(status_, now.status_)) return "the current object or the modified flags";
  return {};
}

}  // namespace loomcast
