/*
 * Clears the engine's global scene and puts simple objects into it through the engine's own
 * append, create and link calls. AddMesh is the path for geometry: it flattens nested polygon
 * lists into records, appends them as one model and creates an object on it, while AddBox and
 * AddQuad only supply its input. Because the state is global, there is one scene at a time, and
 * ids from before a reset must not be used after it.
 */
#include "tests/support/scene/scene_fixture.h"

#include <cstdlib>

#include "engine/core/length_unit.h"
#include "engine/core/stop_flag.h"
#include "engine/image/image_registry.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/geometry/append_path.h"
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_bounds.h"
#include "engine/scene/scene.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"

namespace loomcast {

void ResetWholeScene() {
  EngineStopFlag::Clear();
  ClearImagesAndBackground();
  RenderSettings() = {};
  GetViewSettings() = {};
  GetViewState() = {};
  Cameras() = {};
  Options() = {};
  Selection() = {};
  SceneLengthUnit() = {};
  // Going on after a failed reset would let one test see the objects of another.
  if (!ResetSceneDatabase()) std::abort();
  BuilderReset();
  GetSceneStatus() = {};
}

ObjectId AddMesh(const std::vector<Vec3>& vertices, const std::vector<std::vector<int>>& polygons) {
  std::vector<PolygonRecord> records;
  std::vector<CornerRecord> corners;
  for (const std::vector<int>& polygon : polygons) {
    // Polygons {0, 1, 2} and {0, 2, 3} become two records with three corners each, and the corner
    // vertices 0, 1, 2, 0, 2, 3. Counts and vertex numbers must fit in 16 bits.
    records.push_back({.cornerCount = static_cast<uint16_t>(polygon.size())});
    for (int vertex : polygon) corners.push_back({.vertex = static_cast<uint16_t>(vertex)});
  }
  const ModelId model =
      AppendModel({}, {.polygons = records, .corners = corners, .vertices = vertices});
  // When the append is refused, no object is created and the caller gets a null id.
  if (!model) return {};
  ComputeModelBounds(model);
  return CreateSceneObject(model.Index());
}

ObjectId AddBox(const Box3& box) {
  const auto corners = GetBoxCorners(box);
  // The numbers depend on the corner order of GetBoxCorners. Neighbouring faces run their common
  // edge in opposite directions, such as 0 to 1 in the first face and 1 to 0 in the third, which
  // keeps all six turned the same way.
  return AddMesh(
      {corners.begin(), corners.end()},
      {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 4, 5, 1}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 5, 6, 2}});
}

ObjectId AddQuad(float halfWidth, float halfHeight) {
  return AddMesh({{-halfWidth, -halfHeight, 0},
                  {halfWidth, -halfHeight, 0},
                  {halfWidth, halfHeight, 0},
                  {-halfWidth, halfHeight, 0}},
                 {{0, 1, 2, 3}});
}

ObjectId AddEmptyMesh() { return CreateSceneObject(kReservedModel.Index()); }

ObjectId AddGroup(const std::vector<ObjectId>& members) {
  const ObjectId group = CreateSceneObject(ObjectRecord::kNoTypeIndex);
  // Each member is linked last, so the children end up in the order of the list.
  for (ObjectId member : members) Reparent(group, member);
  return group;
}

void Reparent(ObjectId parent, ObjectId child) {
  // The child must leave its old sibling chain first, or it would be linked in two places.
  UnlinkObject(child);
  LinkAsLastChild(parent, child);
}

MaterialId AddMaterial(ObjectId owner, MaterialRecord material) {
  material.owner = owner;
  material.flags.Set(MaterialFlag::InUse);
  // A handle that resolves to no picture adds no use. The material's own use count is left alone,
  // because it counts slots and this material has none yet.
  if (ImageBase* picture = ResolveImageHandle(material.picture)) ++picture->TextureCache().useCount;
  return AppendMaterial(material);
}

}  // namespace loomcast
