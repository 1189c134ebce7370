/*
 * Each centre comes from one axis-aligned box that grows round the corners of many smaller ones.
 * `Bounds` does the gathering, and its callers choose the shared space through the matrix they
 * pass: the root's for a subtree, the world's or each object's own for a selection. An object
 * without a box of its own, such as a group, adds nothing but does not end the walk.
 */
#include "engine/scene/object/object_bounds.h"

#include <optional>
#include <vector>

#include "engine/scene/camera/camera.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/selection/selection_set.h"

namespace loomcast {
namespace {

/// What the object itself takes up, in its own space.
std::optional<Box3> OwnBox(const ObjectRecord& object) {
  // Hides this object alone: the subtree walk still reaches its children, and a visible one
  // counts.
  if (!object.IsVisible()) return std::nullopt;
  switch (object.type) {
    case ObjectType::Mesh: {
      const ModelRecord& model = GetModel(object.Model());
      return Box3{model.minimum, model.maximum};
    }
    case ObjectType::Light:
      return Box3::Around(ReadLight(object.Light()).value_or(LightRecord()).localPosition);
    case ObjectType::Camera:
      return Box3::Around(CameraRecordAt(object.Camera()).eye);
    default:
      return std::nullopt;
  }
}

class Bounds {
 public:
  void Add(ObjectId object, const Matrix4& toBounds) {
    const std::optional<Box3> own = OwnBox(GetSceneObject(object));
    if (!own) return;
    // All eight corners are needed, because a rotation can make any of them the extreme. Turn a
    // square from (-1, -1) to (1, 1) by 45 degrees: those two corners both land on x = 0, while
    // the other two reach about 1.41 either side.
    for (const Vec3& corner : GetBoxCorners(*own)) {
      const Vec3 point = toBounds.TransformPoint(corner);
      if (!box_) box_ = Box3::Around(point);
      box_->Include(point);
    }
  }

  Vec3 Centre() const { return box_ ? box_->Centre() : Vec3(); }

 private:
  std::optional<Box3> box_;
};

/// In the root's own space.
Vec3 GetSubtreeCentre(ObjectId root) {
  struct Level {
    ObjectId object;
    Matrix4 toRoot;
  };
  // The ancestors of the object being visited, outermost first. This relies on the walk giving a
  // parent before its children; stepping back up several levels pops as many entries.
  std::vector<Level> path;
  Bounds bounds;
  for (ObjectId object : Subtree(root)) {
    while (!path.empty() && path.back().object != GetParentObject(object)) path.pop_back();
    // The root gets the identity, as its own matrix leads out to its parent's space. If a child is
    // shifted by 5 in x and its child by 2, the latter ends up shifted by 7, wherever the root
    // stands.
    const Matrix4 toRoot =
        path.empty() ? Matrix4() : path.back().toRoot * GetSceneObject(object).matrix;
    bounds.Add(object, toRoot);
    if (GetSceneObject(object).firstChild) path.push_back({object, toRoot});
  }
  return bounds.Centre();
}

}  // namespace

std::array<Vec3, 8> GetBoxCorners(const Box3& box) {
  const auto& [low, high] = box;
  return {{{low.x, low.y, low.z},
           {low.x, high.y, low.z},
           {high.x, high.y, low.z},
           {high.x, low.y, low.z},
           {low.x, low.y, high.z},
           {low.x, high.y, high.z},
           {high.x, high.y, high.z},
           {high.x, low.y, high.z}}};
}

Vec3 GetSelectionBoundsCentre(BoundsSpace space) {
  if (space == BoundsSpace::Object && Selection().FilteredCount(IsSelected) == 1) {
    return GetSubtreeCentre(Selection().FilteredItem(0, IsSelected));
  }
  Bounds bounds;
  for (ObjectId object : Selection().CopyFilteredList(IsNotGroup)) {
    bounds.Add(object, space == BoundsSpace::World ? GetWorldMatrix(object) : Matrix4());
  }
  return bounds.Centre();
}

Vec3 GetCurrentObjectCentre() { return GetSubtreeCentre(CurrentObject()); }

}  // namespace loomcast
