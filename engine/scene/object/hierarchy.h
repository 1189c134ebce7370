// The object tree: walking it, world matrices, and moving objects about in it.
//
// The top-level objects are one list of siblings and have no parent. Nothing here recurses, and
// finding a parent or a last child takes constant time.

#pragma once

#include <cstddef>
#include <iterator>
#include <ranges>
#include <vector>

#include "engine/core/matrix.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// The first top-level object, or none.
ObjectId TopLevelHead();

/// None for a top-level object.
ObjectId GetParentObject(ObjectId object);

/// A top-level object is its own.
ObjectId GetTopAncestor(ObjectId object);

/// None for a first child.
ObjectId GetPreviousSibling(ObjectId object);

/// The last top-level object for no parent.
ObjectId GetLastChild(ObjectId parent);

/// Whether `object` lies below `ancestor`.
bool IsDescendant(ObjectId ancestor, ObjectId object);

// Walks

/// A range of object handles that follows the live links, which must not change meanwhile.
class ObjectWalk : public std::ranges::view_interface<ObjectWalk> {
 public:
  /// Gives the object after `object`, or none, in a walk that stays below `boundary`.
  using Step = ObjectId (*)(ObjectId object, ObjectId boundary);

  class Iterator {
   public:
    using value_type = ObjectId;
    using difference_type = ptrdiff_t;

    Iterator() = default;
    Iterator(ObjectId object, Step step, ObjectId boundary)
        : object_(object), boundary_(boundary), step_(step) {}

    ObjectId operator*() const { return object_; }
    Iterator& operator++() {
      object_ = step_(object_, boundary_);
      return *this;
    }
    Iterator operator++(int) {
      const Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return object_ == other.object_; }

   private:
    ObjectId object_;
    ObjectId boundary_;
    Step step_ = nullptr;
  };

  ObjectWalk() = default;
  ObjectWalk(ObjectId first, Step step, ObjectId boundary = {}) : first_(first, step, boundary) {}

  Iterator begin() const { return first_; }
  Iterator end() const { return {}; }

 private:
  Iterator first_;
};

ObjectWalk TopLevelObjects();
ObjectWalk Children(ObjectId parent);
/// `first` and the siblings after it.
ObjectWalk Siblings(ObjectId first);
/// The parent first.
ObjectWalk Ancestors(ObjectId object);
/// `root` and its descendants, each before its children.
ObjectWalk Subtree(ObjectId root);
/// The subtrees of `first` and of the siblings after it.
ObjectWalk SiblingSubtrees(ObjectId first);
/// Every object of the tree, each before its children.
ObjectWalk SceneTree();
/// As `Subtree`, but it goes down through groups only.
ObjectWalk GroupMembers(ObjectId root);

/// Where a walk of the tree goes on when it skips what is below `object`. None once it would leave
/// the subtree of `boundary`.
ObjectId NextAfterSubtree(ObjectId object, ObjectId boundary = {});

/// A copy of `Subtree`, for a caller that will change the tree.
std::vector<ObjectId> CollectSubtree(ObjectId root);

// Matrices

/// From the object's space to the world.
Matrix4 GetWorldMatrix(ObjectId object);

/// From the space of the object's parent to the world.
Matrix4 GetParentWorldMatrix(ObjectId object);

// Edits. Objects stay where they are in the world, and the observer is told.

/// Makes `child` the last child of `parent`. Refused when either is not in the tree, or one of them
/// is or lies below the other.
[[nodiscard]] bool AttachChild(ObjectId parent, ObjectId child);

enum class MaterialRelink { Copy, Skip };

/// Makes the object the last at the top level. A group that this leaves with one child is deleted.
/// Unless skipped, the subtrees that move get copies of the materials that others own.
void DetachToTopLevel(ObjectId object, MaterialRelink relink = MaterialRelink::Copy);

/// A new top-level group over both objects, or over one when the other is none. None when they are
/// the same or no group can be made.
[[nodiscard]] ObjectId GroupObjects(ObjectId first, ObjectId second);

// Links alone, for whoever builds a tree record by record: no matrix changes and nobody is told.

/// Hangs an object that is in no sibling list under `parent`, or at the top level for none. Its
/// back link and next sibling are overwritten; its children come along.
void LinkAsLastChild(ObjectId parent, ObjectId object);

/// The same, just after the child `previous`, or first for none.
void LinkAfter(ObjectId parent, ObjectId previous, ObjectId object);

/// Takes an object out of its sibling list. Its children come along.
void UnlinkObject(ObjectId object);

}  // namespace loomcast
