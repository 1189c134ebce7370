/*
 * Computes the screen rectangles of objects on demand and caches them in the object records, and
 * supplies the depths by which picks are sorted. A refresh collects stale boxes from the root down
 * and computes them in reverse, because a group joins the stored boxes of its children. Mesh
 * vertices and light icons are projected through the picking view to get theirs. Depths are read
 * from the scene data and do not use the cache.
 */
#include "engine/authoring/picking/screen_boxes.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/authoring/icons/icon_drawing.h"
#include "engine/core/numeric.h"
#include "engine/render/view_layout.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/view_settings.h"

namespace loomcast {
namespace {

// The depth of objects that have none to offer, so that they sort behind ordinary ones.
constexpr float kFarDepth = 1e30f;

/// Grows as points are added. Points far off the screen stay on their own side of it.
class BoxBuilder {
 public:
  void Add(Vec3 view) {
    const Vec3 projected = ProjectPerspective(view);
    const Vec2 screen = MapProjectedToScreenFloat(projected.x, projected.y);
    const int x = Coordinate(screen.x);
    const int y = Coordinate(screen.y);
    // The first point replaces the zero box; a union with it would stretch every box to the screen
    // origin.
    box_ = empty_ ? PixelRect{x, y, x, y} : box_.Union({x, y, x, y});
    empty_ = false;
  }
  /// All zero when no point was added.
  PixelRect Box() const { return box_; }

 private:
  static int Coordinate(float screen) {
    constexpr int kLimit = std::numeric_limits<int16_t>::max();
    // Rounds, then limits to 32767 either way: 10.6 gives 11, and 50000 gives 32767.
    return std::clamp(Truncate(screen + 0.5), -kLimit, kLimit);
  }

  PixelRect box_;
  bool empty_ = true;
};

/// Grows a short side to `kMinMeshBoxSize`, more of it below than above.
void GrowToMinimum(int32_t& low, int32_t& high) {
  const int shortfall = kMinMeshBoxSize - (high - low);
  if (shortfall <= 0) return;
  // The low side takes the odd pixel: a shortfall of 5 moves `low` by 3 and `high` by 2, which
  // reaches the minimum exactly.
  low -= shortfall - shortfall / 2;
  high += shortfall / 2;
}

PixelRect MeshBox(const ObjectRecord& object, const Matrix4& toView) {
  const std::span<const VertexRecord> vertices = ModelVertices(object.Model());
  // Returns before the growing step, so the box stays all zero and `GroupBox` can leave it out.
  if (vertices.empty()) return {};
  BoxBuilder builder;
  for (Vec3 vertex : vertices) builder.Add(toView.TransformPoint(vertex));
  PixelRect box = builder.Box();
  GrowToMinimum(box.left, box.right);
  GrowToMinimum(box.top, box.bottom);
  return box;
}

PixelRect LightBox(const ObjectRecord& object, const Matrix4& toView) {
  // The setting is read only when the box is computed, so a change of it shows once the light's
  // box is stale again.
  if (!GetViewSettings().authoringView) return {};
  const std::optional<LightRecord> light = ReadLight(object.Light());
  if (!light) return {};
  const std::optional<IconShape> icon = GetIconTable(static_cast<uint8_t>(light->kind));
  if (!icon) return {};
  const Matrix4 iconToView = toView * LightIconPlacement(*light);
  BoxBuilder builder;
  for (Vec3 vertex : icon->vertices) builder.Add(iconToView.TransformPoint(vertex));
  return builder.Box();
}

PixelRect GroupBox(ObjectId group) {
  std::optional<PixelRect> box;
  for (ObjectId child : Children(group)) {
    const PixelRect& childBox = GetSceneObject(child).screenBox;
    // An all-zero box stands for nothing on screen and would pull the group's box to the origin.
    if (childBox == PixelRect()) continue;
    box = box ? box->Union(childBox) : childBox;
  }
  return box.value_or(PixelRect());
}

/// Assumes that a group's members are fresh.
void ComputeOwnBox(ObjectId id) {
  ObjectRecord& object = GetSceneObject(id);
  const Matrix4 toView = PickingWorldToView() * GetWorldMatrix(id);
  switch (object.type) {
    case ObjectType::Mesh:
      object.screenBox = MeshBox(object, toView);
      break;
    case ObjectType::Light:
      object.screenBox = LightBox(object, toView);
      break;
    case ObjectType::Group:
      if (object.firstChild) object.screenBox = GroupBox(id);
      break;
    default:
      object.screenBox = {};
      break;
  }
  object.options.Set(ObjectOption::ScreenBoxValid);
}

bool IsStale(ObjectId object) {
  return !GetSceneObject(object).options.Has(ObjectOption::ScreenBoxValid);
}

}  // namespace

const PixelRect& RefreshScreenBox(ObjectId root) {
  // The stale boxes under stale groups, parents before children; then computed the other way.
  std::vector<ObjectId> stale;
  if (IsStale(root)) stale.push_back(root);
  // Goes by index because the list grows during the loop. A group G holding a group H with a mesh
  // M gives G, H, M when all are stale, computed as M, H, G. Fresh groups are not searched, so
  // whoever makes a member stale must do the same to the groups above it.
  for (size_t i = 0; i < stale.size(); ++i) {
    if (GetSceneObject(stale[i]).type != ObjectType::Group) continue;
    for (ObjectId child : Children(stale[i])) {
      if (IsStale(child)) stale.push_back(child);
    }
  }
  std::ranges::for_each(stale | std::views::reverse, ComputeOwnBox);
  return GetSceneObject(root).screenBox;
}

float ObjectDepth(ObjectId id) {
  const ObjectRecord& object = GetSceneObject(id);
  switch (object.type) {
    case ObjectType::Mesh:
      return GetModel(object.Model()).minimum.z;
    case ObjectType::Light:
      if (const std::optional<LightRecord> light = ReadLight(object.Light())) {
        return light->localPosition.z;
      }
      return kFarDepth;
    case ObjectType::Camera:
      if (const std::optional<CameraRecord> camera = ReadCamera(object.Camera())) {
        return camera->eye.z;
      }
      return kFarDepth;
    case ObjectType::Group: {
      // The nearest member that is not a group itself.
      float depth = kFarDepth;
      for (ObjectId member : Subtree(id)) {
        // Nested groups are skipped because `Subtree` lists their members too, which keeps the
        // recursion one level deep.
        if (member != id && GetSceneObject(member).type != ObjectType::Group) {
          depth = std::min(depth, ObjectDepth(member));
        }
      }
      return depth;
    }
    default:
      return kFarDepth;
  }
}

}  // namespace loomcast
