/*
 * Holds one shared state: the current object, its model, a cursor over that model's faces and a
 * cursor over a subtree. Making a live object current sets its model, which in turn rewinds the
 * face cursor. Callers step to a face, read its vertices until none are left, then step again.
 * Both walks keep their place here between calls, so just one of each can run at a time.
 */
#include "engine/scene/object/current_object.h"

#include <utility>

#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/selection/selection_set.h"

namespace loomcast {
namespace {

struct FaceWalk {
  FaceRange range;
  bool started = false;  ///< Until then it is at the first face, which has yet to be announced.
  int face = 0;
  int nextCorner = 0;
  int endCorner = 0;
};

struct CurrentObjectState {
  ObjectId object;
  ModelId model;
  FaceWalk faces;
  ObjectId hierarchyRoot;  ///< None between walks.
  ObjectId hierarchyCursor;
};

CurrentObjectState current;

void EnterFace(int face, int firstCorner) {
  current.faces.face = face;
  current.faces.nextCorner = firstCorner;
  current.faces.endCorner = firstCorner + GetPolygon(current.model, face).cornerCount;
}

// Depth first, last child first. For a root with children A and B, where B has a child C, the
// order is root, B, C, A. The climb stops at `root` before looking at its siblings.
ObjectId NextInReverseOrder(ObjectId object, ObjectId root) {
  if (GetSceneObject(object).firstChild) return GetLastChild(object);
  for (; object && object != root; object = GetParentObject(object)) {
    if (const ObjectId sibling = GetPreviousSibling(object)) return sibling;
  }
  return {};
}

}  // namespace

ObjectId CurrentObject() { return current.object; }

ModelId CurrentModel() { return current.model; }

void SetCurrentObject(ObjectId object) {
  current.object = IsObjectInUse(object) ? object : ObjectId();
  if (!current.object) return;
  SetCurrentModel(GetSceneObject(object).Model());
  UpdateCurrentObjectViewMatrix();
}

void SetCurrentObjectHandle(ObjectId object) { current.object = object; }

void SetCurrentModel(ModelId model) {
  current.model = model;
  // Without polygons the last face is -1, so `NextFace` ends at once.
  SetCurrentFaceRange({.first = 0, .last = GetModel(model).polygonCount - 1});
}

void SelectAndMakeCurrent(ObjectId object) {
  Selection().SelectOnly(object, SelectScope::Hierarchy);
  SetCurrentObject(object);
}

bool NextHierarchyObject() {
  if (!current.hierarchyRoot) {
    current.hierarchyRoot = current.hierarchyCursor = current.object;
    return static_cast<bool>(current.object);
  }
  // The cursor is kept apart from the current object, so changing the latter during a walk does
  // not divert it.
  current.hierarchyCursor = NextInReverseOrder(current.hierarchyCursor, current.hierarchyRoot);
  if (current.hierarchyCursor) {
    SetCurrentObject(current.hierarchyCursor);
    return true;
  }
  // Clearing the root lets the next call start a new walk.
  SetCurrentObject(std::exchange(current.hierarchyRoot, {}));
  return false;
}

FaceRange CurrentFaceRange() { return {current.faces.face, current.faces.range.last}; }

void SetCurrentFaceRange(FaceRange range) {
  current.faces = {.range = range};
  EnterFace(range.first, GetPolygonFirstCorner(current.model, range.first).value_or(0));
}

std::optional<FaceKind> NextFace() {
  FaceWalk& walk = current.faces;
  if (walk.started) {
    // Corners of consecutive polygons lie end to end, so the next face starts where this one
    // stops.
    EnterFace(walk.face + 1, walk.endCorner);
  } else {
    // Rewinds because vertices of the first face can be read before this call.
    SetCurrentFaceRange(walk.range);
    walk.started = true;
  }
  if (walk.face > walk.range.last) {
    SetCurrentFaceRange(walk.range);
    return std::nullopt;
  }
  return GetPolygon(current.model, walk.face).flags.Has(PolygonFlag::FurtherContour)
             ? FaceKind::FurtherContour
             : FaceKind::Outline;
}

std::optional<FaceVertex> NextFaceVertex() {
  FaceWalk& walk = current.faces;
  if (walk.nextCorner == walk.endCorner) return std::nullopt;
  const uint16_t vertex = GetCorner(current.model, walk.nextCorner++).vertex;
  return FaceVertex{GetVertex(current.model, vertex), vertex};
}

void ResetCurrentObject() { current = {}; }

}  // namespace loomcast
