// Attaching, detaching, grouping and deleting: the edits that change the shape of the tree.

#include <initializer_list>

#include "engine/scene/hooks.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/material_relink.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/scene.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/spline/spline_shape.h"

namespace loomcast {
namespace {

bool IsInTree(ObjectId object) { return object != kAmbientObject && IsObjectInUse(object); }

/// None unless the object is a group with exactly one child.
ObjectId OnlyChildOfGroup(ObjectId group) {
  const ObjectRecord& record = GetSceneObject(group);
  const bool single = record.type == ObjectType::Group && record.firstChild == GetLastChild(group);
  return single ? record.firstChild : ObjectId();
}

void NoteLinksChanged(std::initializer_list<ObjectId> objects) {
  for (ObjectId object : objects) {
    if (object) Observer().NoteSceneChange(SceneChange::LinksChanged, object);
  }
}

/// Moves an object to the end of `parent`'s children, and reports every object whose links change.
void MoveUnder(ObjectId parent, ObjectId object) {
  const ObjectRecord& record = GetSceneObject(object);
  const ObjectId oldBack = record.backLink;
  const ObjectId oldNext = record.nextSibling;
  UnlinkObject(object);
  LinkAsLastChild(parent, object);
  MarkSceneModified();
  NoteLinksChanged({oldBack, oldNext, record.backLink, object});
}

/// Frees the slot of an object that has no children.
void ReleaseObject(ObjectId object) {
  UnlinkObject(object);
  if (const ShapeId shape = GetSceneObject(object).splineShape) DeleteSplineShape(shape);
  Selection().DeselectSubtree(object);

  ObjectRecord record = GetSceneObject(object);
  record.splineShape = {};
  record.flags.Clear(ObjectFlag::InUse);
  StoreObjectRecord(object, record);
}

void MoveChildrenToTopLevel(ObjectId parent) {
  if (!GetSceneObject(parent).firstChild) return;
  const Matrix4 parentToWorld = GetWorldMatrix(parent);
  // No list is longer than the table, so links that have gone wrong cannot hold this up.
  for (int left = ObjectCount(); left > 0; --left) {
    const ObjectId child = GetSceneObject(parent).firstChild;
    if (!child) return;
    Matrix4& matrix = GetSceneObject(child).matrix;
    matrix = parentToWorld * matrix;
    UnlinkObject(child);
    LinkAsLastChild({}, child);
  }
}

/// Puts a group's only child in the group's place.
void DissolveGroup(ObjectId group, ObjectId child) {
  RelinkSubtreeMaterials(child);
  if (!GetSceneObject(group).flags.Has(ObjectFlag::MarkedForDeletion)) {
    Authoring().RecordEdit(SceneEdit::DeleteObject, group);
  }
  Matrix4& matrix = GetSceneObject(child).matrix;
  matrix = GetSceneObject(group).matrix * matrix;
  UnlinkObject(child);
  LinkAfter(GetParentObject(group), group, child);
  ReleaseObject(group);
}

}  // namespace

ScopedKeepChildrenOnDelete::ScopedKeepChildrenOnDelete() { ++depth_; }
ScopedKeepChildrenOnDelete::~ScopedKeepChildrenOnDelete() { --depth_; }

void DeleteSceneObject(ObjectId object, ScriptNotice notice) {
  // Each round deletes one object; a group that this empties may be the next.
  while (IsInTree(object)) {
    const ObjectId parent = GetParentObject(object);
    SetCurrentObjectHandle(object);
    if (notice == ScriptNotice::Send) Observer().ScriptObjectDeleted(object);
    if (ScopedKeepChildrenOnDelete::IsRaised() &&
        GetSceneObject(object).type != ObjectType::Group) {
      // Deepest first, so that each one leaves the tree childless.
      const std::vector<ObjectId> subtree = CollectSubtree(object);
      for (size_t i = subtree.size(); i-- > 1;) {
        if (notice == ScriptNotice::Send) Observer().ScriptObjectDeleted(subtree[i]);
        ReleaseObject(subtree[i]);
      }
    } else {
      MoveChildrenToTopLevel(object);
    }
    ReleaseObject(object);

    const ObjectRecord& group = GetSceneObject(parent);
    if (group.type != ObjectType::Group || group.options.Has(ObjectOption::Protected)) return;
    if (!Observer().IsScriptActive()) {
      if (const ObjectId child = OnlyChildOfGroup(parent)) DissolveGroup(parent, child);
      return;
    }
    if (group.firstChild) return;
    object = parent;
  }
}

void DetachToTopLevel(ObjectId object, MaterialRelink relink) {
  if (!IsInTree(object)) return;
  if (relink == MaterialRelink::Copy) RelinkSubtreeMaterials(object);

  const ObjectId parent = GetParentObject(object);
  GetSceneObject(object).matrix = GetWorldMatrix(object);
  MoveUnder({}, object);

  if (const ObjectId leftBehind = OnlyChildOfGroup(parent)) {
    if (relink == MaterialRelink::Copy) RelinkSubtreeMaterials(leftBehind);
    DeleteSceneObject(parent);
  }
  Observer().NoteSceneChange(SceneChange::Detached, object);
}

bool AttachChild(ObjectId parent, ObjectId child) {
  if (!IsInTree(parent) || !IsInTree(child) || parent == child) return false;
  if (IsDescendant(parent, child) || IsDescendant(child, parent)) return false;

  // Detaching deletes only groups above the child, so the parent survives it.
  DetachToTopLevel(child);
  Matrix4& matrix = GetSceneObject(child).matrix;
  matrix = GetWorldMatrix(parent).GetInverse() * matrix;
  MoveUnder(parent, child);
  Selection().InvalidateObjectAndAncestors(child);
  return true;
}

ObjectId GroupObjects(ObjectId first, ObjectId second) {
  if (first == second || (!IsInTree(first) && !IsInTree(second))) return {};
  const ObjectId group = CreateSceneObject(ObjectRecord::kNoTypeIndex, CreationFlag::Quiet);
  if (!group) return {};
  Selection().DeselectObject(group);

  // The two end up side by side even when one lies below the other. Taking the lower away can
  // dissolve the upper, if that is a group; the new group then holds the lower alone.
  if (IsDescendant(first, second)) DetachToTopLevel(second);
  for (ObjectId member : {first, second}) static_cast<void>(AttachChild(group, member));
  Observer().NoteSceneChange(SceneChange::Created, group);
  return group;
}

}  // namespace loomcast
