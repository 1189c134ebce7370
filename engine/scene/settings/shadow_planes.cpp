#include "engine/scene/settings/shadow_planes.h"

#include <ranges>

#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/selection/selection_set.h"

namespace loomcast {
namespace {

void DeletePlane(ObjectId plane) {
  if (!plane) return;
  const SavedSelection selection;
  DeleteSceneObject(plane);
}

}  // namespace

void ShadowPlaneSettings::ReadFromScene() {
  for (const ObjectId object : ObjectsInUse()) {
    const ObjectRecord& record = GetSceneObject(object);
    const ModelId model = record.Model();
    if (!model) continue;

    if (record.name == kShadowWallName) {
      for (const CornerRecord& corner : ModelCorners(model) | std::views::take(4)) {
        const Vec3 vertex = GetVertex(model, corner.vertex);
        (vertex.x < 0 ? wallLeftDepth : wallRightDepth) = vertex.z;
      }
      wallOn = true;
      DeletePlane(object);
    } else if (record.name == kShadowFloorName) {
      floorHeight = GetVertex(model, GetCorner(model, 0).vertex).y;
      floorOn = true;
      DeletePlane(object);
    }
  }
}

void RemoveShadowPlanes() {
  DeletePlane(FindObjectByName(kShadowWallName));
  DeletePlane(FindObjectByName(kShadowFloorName));
}

}  // namespace loomcast
