/*
 * Keeps the object tree as sibling lists linked through the records, with each object's parent and
 * last child noted beside them in its slot. Those notes are rebuilt from the links when marked
 * stale, on the next call that needs them, while `LinkAfter` and `UnlinkObject` update links and
 * notes together. A walk is a start handle plus a step function that reads the live tree.
 */
#include "engine/scene/object/hierarchy.h"

#include <algorithm>

#include "engine/scene/object/object_store.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {
namespace {

/// Notes the parent of each object of a sibling list, and returns the last. Stops at an object that
/// has a parent already, so that links which are still being put together cannot hold it up.
ObjectId IndexSiblings(ObjectStore& store, ObjectId parent, ObjectId first) {
  ObjectId last;
  ObjectId object = first;
  // Top-level objects are noted with no parent, so a loop there would pass the test below; the
  // count is what ends it.
  for (int left = ObjectCount(); left > 0; --left) {
    ObjectSlot* slot = store.Find(object);
    if (!slot || slot->parent) break;
    slot->parent = parent;
    last = object;
    object = slot->record.nextSibling;
  }
  return last;
}

/// The store, with its parents and last children up to date.
ObjectStore& IndexedTree() {
  ObjectStore& store = Objects();
  if (store.treeIndexStale) {
    store.treeIndexStale = false;
    // Old parents must go first, as `IndexSiblings` stops at an object that has one.
    for (ObjectSlot& slot : store.slots) slot.parent = {};
    store.topLevelTail = IndexSiblings(store, {}, store.topLevelHead);
    for (ObjectId parent : ObjectSlots()) {
      ObjectSlot& slot = *store.Find(parent);
      slot.lastChild = IndexSiblings(store, parent, slot.record.firstChild);
    }
  }
  return store;
}

/// The two ends of a sibling list.
struct ListEnds {
  ObjectId& first;
  ObjectId& last;
};

// The references point into the store, so writing through them moves the ends of the list itself.
ListEnds ListUnder(ObjectId parent) {
  ObjectStore& store = IndexedTree();
  if (ObjectSlot* slot = store.Find(parent)) return {slot->record.firstChild, slot->lastChild};
  return {store.topLevelHead, store.topLevelTail};
}

ObjectId StepToSibling(ObjectId object, ObjectId) { return GetSceneObject(object).nextSibling; }

ObjectId StepToParent(ObjectId object, ObjectId) { return GetParentObject(object); }

ObjectId StepInPreorder(ObjectId object, ObjectId boundary) {
  const ObjectId child = GetSceneObject(object).firstChild;
  return child ? child : NextAfterSubtree(object, boundary);
}

ObjectId StepThroughGroups(ObjectId object, ObjectId boundary) {
  return GetSceneObject(object).type == ObjectType::Group ? StepInPreorder(object, boundary)
                                                          : NextAfterSubtree(object, boundary);
}

ObjectId ExistingOrNone(ObjectId object) { return ObjectRecordAt(object) ? object : ObjectId(); }

// The nearest ancestor comes first and each goes on the left: for an object under P under G this
// gives G * (P * matrix).
Matrix4 ThroughAncestors(ObjectId object, Matrix4 matrix) {
  for (ObjectId ancestor : Ancestors(object)) matrix = GetSceneObject(ancestor).matrix * matrix;
  return matrix;
}

}  // namespace

ObjectId TopLevelHead() { return Objects().topLevelHead; }

ObjectId GetParentObject(ObjectId object) {
  const ObjectSlot* slot = IndexedTree().Find(object);
  return slot ? slot->parent : ObjectId();
}

ObjectId GetTopAncestor(ObjectId object) {
  while (const ObjectId parent = GetParentObject(object)) object = parent;
  return object;
}

ObjectId GetLastChild(ObjectId parent) { return ListUnder(parent).last; }

bool IsDescendant(ObjectId ancestor, ObjectId object) {
  return std::ranges::count(Ancestors(object), ancestor) > 0;
}

ObjectWalk TopLevelObjects() { return Siblings(TopLevelHead()); }

ObjectWalk Children(ObjectId parent) { return Siblings(GetSceneObject(parent).firstChild); }

ObjectWalk Siblings(ObjectId first) { return {ExistingOrNone(first), StepToSibling}; }

ObjectWalk Ancestors(ObjectId object) { return {GetParentObject(object), StepToParent}; }

ObjectWalk Subtree(ObjectId root) { return {ExistingOrNone(root), StepInPreorder, root}; }

ObjectWalk SiblingSubtrees(ObjectId first) {
  // With the parent as boundary, the climb can pass on to siblings of `first` but ends at the
  // parent.
  return {ExistingOrNone(first), StepInPreorder, GetParentObject(first)};
}

ObjectWalk SceneTree() { return SiblingSubtrees(TopLevelHead()); }

ObjectWalk GroupMembers(ObjectId root) { return {ExistingOrNone(root), StepThroughGroups, root}; }

// Climbs until some object has a next sibling. With R over A and B, and C under A, the step from C
// goes up to A and gives B; from B it reaches the boundary R and ends, before R's own siblings are
// looked at.
ObjectId NextAfterSubtree(ObjectId object, ObjectId boundary) {
  for (; object && object != boundary; object = GetParentObject(object)) {
    if (const ObjectId sibling = GetSceneObject(object).nextSibling) return sibling;
  }
  return {};
}

std::vector<ObjectId> CollectSubtree(ObjectId root) {
  const ObjectWalk walk = Subtree(root);
  return {walk.begin(), walk.end()};
}

Matrix4 GetWorldMatrix(ObjectId object) {
  return ThroughAncestors(object, GetSceneObject(object).matrix);
}

Matrix4 GetParentWorldMatrix(ObjectId object) { return ThroughAncestors(object, Matrix4()); }

// `previous` must already be a child of `parent`. Putting X after A in the list A, B points A's
// next sibling and B's back link at X, then X's own links at A and B.
void LinkAfter(ObjectId parent, ObjectId previous, ObjectId object) {
  const ListEnds list = ListUnder(parent);
  ObjectSlot* slot = Objects().Find(object);
  if (!slot) return;

  ObjectId& incoming = previous ? GetSceneObject(previous).nextSibling : list.first;
  const ObjectId next = incoming;
  incoming = object;
  (next ? GetSceneObject(next).backLink : list.last) = object;
  // A first child's back link names the parent, which is how `GetPreviousSibling` tells that there
  // is no sibling before it.
  slot->record.backLink = previous ? previous : parent;
  slot->record.nextSibling = next;
  slot->parent = parent;
}

void LinkAsLastChild(ObjectId parent, ObjectId object) {
  LinkAfter(parent, GetLastChild(parent), object);
}

ObjectId GetPreviousSibling(ObjectId object) {
  const ObjectId back = GetSceneObject(object).backLink;
  return back != GetParentObject(object) ? back : ObjectId();
}

void UnlinkObject(ObjectId object) {
  const ListEnds list = ListUnder(GetParentObject(object));
  const ObjectId previous = GetPreviousSibling(object);
  // An object that has nothing before it and is not the head of the list is in no list, and is
  // left alone.
  if (!object || (!previous && list.first != object)) return;

  ObjectSlot& slot = *Objects().Find(object);
  const ObjectId next = slot.record.nextSibling;
  (previous ? GetSceneObject(previous).nextSibling : list.first) = next;
  if (next) {
    // The follower inherits the back link, so it gets the parent when the first child leaves.
    GetSceneObject(next).backLink = slot.record.backLink;
  } else {
    list.last = previous;
  }
  slot.record.backLink = slot.record.nextSibling = slot.parent = {};
}

}  // namespace loomcast
