// Random trees and random edits of the selection, against a model that keeps the flags itself and
// derives every list by brute force.
#include <gmock/gmock.h>

#include <map>
#include <random>
#include <set>

#include "engine/scene/geometry/model_maintenance.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/selection/selection_set.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

// Keeps only a set of flagged handles and a stack of saved sets, and works out everything else on
// request. Parents and live objects are read from the real object table, so a disagreement points
// to the selection code and not to a second copy of the tree.
class SelectionModel {
 public:
  bool IsFlagged(ObjectId object) const { return flagged_.contains(object); }

  void Select(ObjectId object, SelectScope scope) {
    if (!IsObjectInUse(object)) return;
    const ObjectId top = TopOf(object);
    // While restricted, an object whose top ancestor was saved is selected as asked. If only the
    // object itself was saved, the scope falls back to Self: with just a child saved, a Hierarchy
    // selection of it flags the child and not its top. Anything else is refused.
    if (restricted_) {
      const std::set<ObjectId>& allowed = stack_.back();
      if (!allowed.contains(top)) {
        if (!allowed.contains(object)) return;
        scope = SelectScope::Self;
      }
    }
    if (scope == SelectScope::Self) {
      // The flags on and below the object go first, because selecting it covers them. The
      // Hierarchy branch leaves flags below the top in place.
      DeselectSubtree(object);
      flagged_.insert(object);
    } else {
      flagged_.insert(top);
    }
  }
  // Only this one flag goes. Flags further down stay, and the object is still listed if an
  // ancestor is flagged.
  void Deselect(ObjectId object) { flagged_.erase(object); }
  void DeselectSubtree(ObjectId root) {
    std::erase_if(flagged_, [root](ObjectId object) { return IsAtOrUnder(root, object); });
  }
  // Saves the flags without changing them. The newest push alone decides on restriction, so
  // pushing with false lifts one that was in force.
  void Push(bool restrict) {
    stack_.push_back(Live());
    restricted_ = restrict;
  }
  void Pop() {
    if (stack_.empty()) return;
    flagged_.clear();
    for (ObjectId object : stack_.back()) {
      // Objects deleted since the push are left out.
      if (IsObjectInUse(object)) flagged_.insert(object);
    }
    stack_.pop_back();
    // The restriction is lifted and not taken over from the level below, even if that level was
    // pushed with one.
    restricted_ = false;
  }
  void ForgetDeleted() {
    std::erase_if(flagged_, [](ObjectId object) { return !IsObjectInUse(object); });
  }

  /// In use, flagged or under a flagged one, and accepted.
  std::vector<ObjectId> List(ObjectFilter filter) const {
    std::vector<ObjectId> list;
    for (ObjectId object : ObjectsInUse()) {
      if (object == kAmbientObject || !filter(GetSceneObject(object))) continue;
      // Starts from the object's own flag and climbs until a flagged ancestor or the top is
      // reached. The list keeps the order of ObjectsInUse, and the real list must match it entry
      // for entry.
      bool under = IsFlagged(object);
      for (ObjectId up = GetParentObject(object); up && !under; up = GetParentObject(up)) {
        under = IsFlagged(up);
      }
      if (under) list.push_back(object);
    }
    return list;
  }

 private:
  // No chain of parents is longer than the table, even where a fault has made a loop of one.
  static ObjectId TopOf(ObjectId object) {
    for (int steps = 0; steps < kMaxObjects && GetParentObject(object); ++steps) {
      object = GetParentObject(object);
    }
    return object;
  }
  static bool IsAtOrUnder(ObjectId root, ObjectId object) {
    for (int steps = 0; steps < kMaxObjects && object; ++steps, object = GetParentObject(object)) {
      if (object == root) return true;
    }
    return false;
  }
  std::set<ObjectId> Live() const {
    std::set<ObjectId> live;
    for (ObjectId object : flagged_) {
      if (IsObjectInUse(object)) live.insert(object);
    }
    return live;
  }

  std::set<ObjectId> flagged_;
  std::vector<std::set<ObjectId>> stack_;
  // True only while stack_ has an entry: Push adds one before setting it and Pop clears it, so
  // Select can read stack_.back().
  bool restricted_ = false;
};

class SelectionAgainstModel : public SceneTest {};

TEST_F(SelectionAgainstModel, RandomEditsOfRandomTreesAgree) {
  const ObjectFilter filters[] = {AcceptAnyObject, IsSelected, IsNotGroup, IsLight};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    ResetWholeScene();
    // Saved selections from the previous seed must go too, because the model starts with an empty
    // stack.
    Selection() = {};
    // Failures print the seed, and the same seed repeats the run with the same standard library.
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return std::uniform_int_distribution(0, n - 1)(random); };

    // A forest of meshes, lights and groups.
    std::vector<ObjectId> objects;
    for (int i = 0; i < 40; ++i) {
      const int kind = pick(4);
      const ObjectId object = kind == 0 ? CreateLight({}) : kind == 1 ? AddGroup() : AddBox();
      if (!objects.empty() && pick(3) != 0) {
        const ObjectId parent = objects[pick(int(objects.size()))];
        // Only groups take children here. The new object has none of its own yet, so this cannot
        // close a loop.
        if (GetSceneObject(parent).type == ObjectType::Group) Reparent(parent, object);
      }
      objects.push_back(object);
    }

    SelectionModel model;
    for (int step = 0; step < 150; ++step) {
      // Deleted handles stay in the list, so later steps also try edits on objects that are gone.
      // No object is created after the forest is built, which means a dead handle never comes back
      // as another object.
      const ObjectId object = objects[pick(int(objects.size()))];
      const SelectScope scope = pick(2) ? SelectScope::Self : SelectScope::Hierarchy;
      switch (pick(9)) {
        // Three of the nine draws select, so that the other edits usually have something to work
        // on.
        case 0:
        case 1:
        case 2:
          Selection().SelectObject(object, scope);
          model.Select(object, scope);
          break;
        case 3:
          Selection().DeselectObject(object);
          model.Deselect(object);
          break;
        case 4:
          Selection().DeselectSubtree(object);
          model.DeselectSubtree(object);
          break;
        case 5: {
          const bool restrict = pick(2);
          Selection().PushSelection(restrict);
          model.Push(restrict);
          break;
        }
        case 6:
          Selection().PopSelection();
          model.Pop();
          break;
        case 7:
          // One draw in four of this case deletes, about 1 step in 36, so the forest lasts through
          // many steps.
          if (pick(4) == 0 && IsObjectInUse(object)) {
            DeleteSceneObject(object);
            model.ForgetDeleted();
          }
          break;
        case 8:
          if (pick(4) == 0) {
            // The list is taken before the purge, since it depends on parents and records that the
            // purge removes.
            const std::vector<ObjectId> doomed = model.List(AcceptAnyObject);
            PurgeSelectedObjects({});
            for (ObjectId gone : doomed) EXPECT_FALSE(IsObjectInUse(gone)) << seed;
            model.ForgetDeleted();
          }
          break;
      }
      for (ObjectFilter filter : filters) {
        const std::vector<ObjectId> expected = model.List(filter);
        // This one is an ASSERT because the counts and indices checked next are derived from the
        // expected list.
        ASSERT_EQ(Selection().CopyFilteredList(filter), expected) << seed << " step " << step;
        EXPECT_EQ(Selection().FilteredCount(filter), std::ssize(expected));
        // The index equal to the length is the first one out of range and must give an empty
        // handle.
        EXPECT_EQ(Selection().FilteredItem(std::ssize(expected), filter), ObjectId());
        for (size_t i = 0; i < expected.size(); i += 3) {
          EXPECT_EQ(Selection().IndexInFiltered(expected[i], filter), int(i));
        }
      }
    }
  }
}

}  // namespace
}  // namespace loomcast
