/*
 * Tests how objects are linked into a tree, and what happens to parents, children, order, matrices
 * and notices when links change. The main test applies random edits both to the real scene and to
 * a plain array of parents, and compares the two after each step, with and without an active
 * script. Smaller tests fix what that array does not model, such as sibling order and recorded
 * hook calls. Two more fill the object table, as one wide group and as one deep chain, and run on
 * a small stack.
 */
#include "engine/scene/object/hierarchy.h"

#include <map>
#include <random>

#include "engine/scene/object/current_object.h"
#include "engine/scene/object/object_bounds.h"
#include "engine/scene/scene.h"
#include "engine/scene/selection/selection_set.h"
#include "tests/support/core/matchers.h"
#include "tests/support/platform/small_stack.h"
#include "tests/support/scene/recording_hooks.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

using testing::ElementsAre;
using testing::IsSupersetOf;
using HierarchyTest = SceneTest;

/// What the tree should be, as an array of parents. World matrices never change.
class PlainScene {
 public:
  struct Node {
    ObjectId parent;
    bool isGroup;
    Matrix4 world;
  };

  std::map<ObjectId, Node> nodes;
  bool scriptActive = false;

  void Delete(ObjectId object) {
    // An object may already be gone, for example when a purge names it twice or when deleting the
    // first one dissolved the second.
    if (!nodes.contains(object)) return;
    const ObjectId parent = nodes[object].parent;
    for (ObjectId child : ChildrenOf(object)) nodes[child].parent = {};
    nodes.erase(object);
    if (!IsGroup(parent)) return;
    const std::vector<ObjectId> left = ChildrenOf(parent);
    if (scriptActive && left.empty()) Delete(parent);
    if (!scriptActive && left.size() == 1) {
      // The last child moves up into the group's place. The grandparent loses one child and gains
      // another, so its count is unchanged and the check need not go further up.
      nodes[left[0]].parent = nodes[parent].parent;
      nodes.erase(parent);
    }
  }

  void Detach(ObjectId object) {
    const ObjectId parent = std::exchange(nodes[object].parent, {});
    // Unlike in Delete, the one child left behind goes to the top level and not to the
    // grandparent, because Delete cuts the links of a deleted object's children. This happens with
    // or without a script.
    if (IsGroup(parent) && ChildrenOf(parent).size() == 1) Delete(parent);
  }

  bool Attach(ObjectId parent, ObjectId child) {
    // Refuses a child that is already somewhere below parent, and a parent that is below child,
    // which would close a loop. As parent is no ancestor of child, the Detach that follows cannot
    // delete it.
    if (!nodes.contains(child) || IsAtOrBelow(parent, child) || IsAtOrBelow(child, parent)) {
      return false;
    }
    Detach(child);
    nodes[child].parent = parent;
    return true;
  }

  bool IsAtOrBelow(ObjectId top, ObjectId object) {
    while (object && object != top) object = nodes[object].parent;
    return object == top;
  }

 private:
  // The test for null has to come first, since indexing the map with an unknown key would insert a
  // node.
  bool IsGroup(ObjectId object) { return object && nodes[object].isGroup; }

  std::vector<ObjectId> ChildrenOf(ObjectId parent) const {
    std::vector<ObjectId> children;
    for (const auto& [object, node] : nodes) {
      if (node.parent == parent) children.push_back(object);
    }
    return children;
  }
};

class RandomEditsTest : public SceneTest, public testing::WithParamInterface<bool> {
 protected:
  ObjectId Pick() {
    return std::next(plain_.nodes.begin(), random_() % plain_.nodes.size())->first;
  }
  // The multiplication is done first and in doubles, so nothing is lost to integer division. The
  // upper end is not reached: Between(0.5, 2) gives at most 1.9985.
  double Between(double low, double high) { return low + (high - low) * (random_() % 1000) / 1000; }

  void Create() {
    const bool isGroup = random_() % 3 == 0;
    const ObjectId object = isGroup ? AddGroup() : AddEmptyMesh();
    Matrix4& matrix = GetSceneObject(object).matrix;
    matrix.Scale(Between(0.5, 2), Between(0.5, 2), Between(0.5, 2));
    matrix.RotateX(Between(0, 360));
    matrix.RotateY(Between(0, 360));
    matrix.Translate(Between(-9, 9), Between(-9, 9), Between(-9, 9));
    // The object is still at the top level, so its own matrix is also its world matrix.
    plain_.nodes[object] = {{}, isGroup, matrix};
  }

  void Group(ObjectId a, ObjectId b) {
    const ObjectId group = GroupObjects(a, b);
    ASSERT_EQ(!group, a == b);
    if (!group) return;
    plain_.nodes[group] = {{}, true, Matrix4()};
    // If b is below a, it has to come out first. Otherwise it would enter the new group along with
    // a, and attaching it would be refused because it is already below the group.
    if (plain_.IsAtOrBelow(a, b)) plain_.Detach(b);
    plain_.Attach(group, a);
    plain_.Attach(group, b);
    for (ObjectId member : {a, b}) {
      // A member can vanish on the way: if b is a group of a and one other object, taking a out
      // leaves a single child and b is dissolved.
      ASSERT_TRUE(!IsObjectInUse(member) || GetParentObject(member) == group);
    }
  }

  void Purge(ObjectId a, ObjectId b) {
    for (ObjectId object : {a, b}) GetSceneObject(object).flags.Set(ObjectFlag::MarkedForDeletion);
    PurgeMarkedObjects();
    // The purge works through the table in rising order of ids. The order matters, because the
    // first deletion can dissolve a group or change who is left in it.
    plain_.Delete(std::min(a, b));
    plain_.Delete(std::max(a, b));
  }

  void Edit() {
    // Below 25 objects an edit only creates, so Pick does not meet an empty map.
    if (plain_.nodes.size() < 25) return Create();
    const ObjectId a = Pick(), b = Pick();
    switch (random_() % 10) {
      case 0:
        DeleteSceneObject(a);
        return plain_.Delete(a);
      case 1:
        DetachToTopLevel(a);
        return plain_.Detach(a);
      case 2:
        return Purge(a, b);
      case 3:
      case 4:
        return Group(a, b);
      default:
        ASSERT_EQ(AttachChild(a, b), plain_.Attach(a, b));
    }
  }

  // The fixed seed makes each run repeat the same edits, so a step number in a failure message can
  // be reached again.
  std::mt19937 random_{7};
  PlainScene plain_;
};

TEST_P(RandomEditsTest, AgreeWithAParentArrayAndMoveNothingInTheWorld) {
  RecordingHooks hooks;
  plain_.scriptActive = hooks.scriptActive = GetParam();
  for (int step = 0; step < 4000; ++step) {
    // A failed ASSERT inside Edit returns from that function only; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(Edit());
    ASSERT_EQ(FindSceneFault(), "") << step;
    // With equal counts, and each expected object in use, the scene cannot hold an extra one.
    ASSERT_EQ(std::ranges::distance(SceneTree()), std::ssize(plain_.nodes)) << step;
    for (const auto& [object, node] : plain_.nodes) {
      ASSERT_TRUE(IsObjectInUse(object)) << step;
      ASSERT_EQ(GetParentObject(object), node.parent) << step;
      ASSERT_THAT(GetWorldMatrix(object), IsNear(node.world, 2e-3)) << step;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutScript, RandomEditsTest, testing::Bool());

TEST_F(HierarchyTest, WalksVisitInTreeOrderAndStayInBounds) {
  const ObjectId a = AddEmptyMesh(), below = AddEmptyMesh(), b = AddEmptyMesh();
  Reparent(a, below);
  const ObjectId group = AddGroup({a, b}), after = AddEmptyMesh();

  EXPECT_THAT(CollectWalk(SceneTree()), ElementsAre(group, a, below, b, after));
  EXPECT_THAT(CollectSubtree(a), ElementsAre(a, below));
  EXPECT_THAT(CollectWalk(SiblingSubtrees(a)), ElementsAre(a, below, b));
  // The group comes first, followed by its direct members only, so the object below a is skipped.
  EXPECT_THAT(CollectWalk(GroupMembers(group)), ElementsAre(group, a, b));
  EXPECT_THAT(CollectWalk(Ancestors(below)), ElementsAre(a, group));
}

TEST_F(HierarchyTest, ChildrenOfADeletedObjectGoToTheEndOfTheTopLevel) {
  const ObjectId a = AddEmptyMesh(), b = AddEmptyMesh();
  const ObjectId group = AddGroup({a, b}), after = AddEmptyMesh();
  DeleteSceneObject(group);
  EXPECT_THAT(CollectWalk(TopLevelObjects()), ElementsAre(after, a, b));
}

TEST_F(HierarchyTest, LastChildTakesThePlaceOfItsDissolvedGroup) {
  const ObjectId before = AddEmptyMesh(), a = AddEmptyMesh(), b = AddEmptyMesh();
  const ObjectId group = AddGroup({a, b}), after = AddEmptyMesh();
  Selection().SelectOnly(group, SelectScope::Self);
  RecordingHooks hooks;

  DeleteSceneObject(a);

  EXPECT_THAT(CollectWalk(TopLevelObjects()), ElementsAre(before, b, after));
  // The dissolved group, number 4, is not announced as deleted but recorded as an edit. Its
  // selection flag has to go too, although the record is no longer in use.
  EXPECT_THAT(hooks.calls, ElementsAre("ObjectDeleted #2", "RecordEdit 20 #4"));
  EXPECT_FALSE(IsSelected(GetSceneObject(group)));
}

TEST_F(HierarchyTest, ProtectedGroupOutlivesItsChildren) {
  const ObjectId a = AddEmptyMesh(), b = AddEmptyMesh(), group = AddGroup({a, b});
  GetSceneObject(group).options.Set(ObjectOption::Protected);
  RecordingHooks hooks;

  // Without a script, a group with one child left would dissolve; with one, a group left empty
  // would be deleted. The two deletions try both cases in turn.
  DeleteSceneObject(a, ScriptNotice::Skip);
  hooks.scriptActive = true;
  DeleteSceneObject(b, ScriptNotice::Skip);

  EXPECT_TRUE(IsObjectInUse(group));
  EXPECT_THAT(hooks.calls, ElementsAre());
}

TEST_F(HierarchyTest, ObserverHearsOfEveryObjectWhoseLinksChange) {
  const ObjectId a = AddEmptyMesh(), b = AddEmptyMesh(), c = AddEmptyMesh(), d = AddEmptyMesh();
  AddGroup({a, b, c, d});
  const ObjectId parent = AddGroup({AddEmptyMesh()});

  // Object a is the group's first child. Once it has gone, c has a sibling on either side, so the
  // second round covers a child in the middle.
  for (ObjectId child : {a, c}) {
    const ObjectTableSnapshot before = SaveObjectTable();
    RecordingHooks hooks;
    ASSERT_TRUE(AttachChild(parent, child));

    std::vector<std::string> expected = {"Detached " + testing::PrintToString(child)};
    for (ObjectId object : ObjectsInUse()) {
      // The snapshot shows which records really changed, so the list needs no knowledge of how
      // links are stored. Further notices are allowed.
      if (GetSceneObject(object) == before.records[object.Index()]) continue;
      expected.push_back("LinksChanged " + testing::PrintToString(object));
    }
    EXPECT_THAT(hooks.calls, IsSupersetOf(expected));
  }
}

TEST_F(HierarchyTest, GroupsOneObjectButNotNone) {
  const ObjectId a = AddEmptyMesh();
  EXPECT_FALSE(GroupObjects({}, {}));
  EXPECT_FALSE(GroupObjects({}, ObjectId(50)));
  EXPECT_EQ(ObjectCount(), 2);

  RecordingHooks hooks;
  const ObjectId group = GroupObjects({}, a);
  EXPECT_THAT(CollectSubtree(group), ElementsAre(group, a));
  EXPECT_EQ(hooks.calls.back(), "Created #2");
}

// A frame for each object would take several times the stack that these get.

TEST_F(HierarchyTest, FullTableOfSiblings) {
  const ObjectId group = AddGroup();
  // The loop ends when no object can be added and the id comes back null.
  for (int made = 0; const ObjectId object = AddEmptyMesh(); ++made) {
    ASSERT_LT(made, kMaxObjects) << "the table never fills";
    Reparent(group, object);
  }
  ASSERT_EQ(ObjectCount(), kMaxObjects);
  EXPECT_FALSE(GrowObjectTable(1));
  EXPECT_FALSE(GroupObjects(ObjectId(2), ObjectId(3)));

  RunOnSmallStack([&] {
    // The count includes one slot that is not a scene object, so the walk meets kMaxObjects - 1
    // objects, of which one is the group.
    int visited = 0;
    for (SelectAndMakeCurrent(group); visited < kMaxObjects && NextHierarchyObject();) ++visited;
    EXPECT_EQ(visited, kMaxObjects - 1);
    EXPECT_EQ(Selection().FilteredCount(IsNotGroup), kMaxObjects - 2);
    DeleteSceneObject(group);
    EXPECT_EQ(std::ranges::distance(TopLevelObjects()), kMaxObjects - 2);
  });
}

TEST_F(HierarchyTest, FullTableAsOneChain) {
  const ObjectId leaf = AddBox();
  ObjectId top = leaf;
  while (ObjectCount() < kMaxObjects) {
    // Each object is shifted by 1 before it is wrapped in a group. The last group stays unshifted,
    // so the kMaxObjects - 2 shifts add up to the leaf's x, in the world and in the top group's
    // space alike.
    GetSceneObject(top).matrix.Translate(1, 0, 0);
    top = AddGroup({top});
    ASSERT_TRUE(top) << ObjectCount();
  }
  ASSERT_EQ(FindSceneFault(), "");

  RunOnSmallStack([&] {
    const Vec3 leafPosition{kMaxObjects - 2, 0, 0};
    EXPECT_EQ(GetWorldMatrix(leaf).GetTranslation(), leafPosition);
    EXPECT_FALSE(AttachChild(leaf, top));
    SelectAndMakeCurrent(top);
    EXPECT_EQ(GetCurrentObjectCentre(), leafPosition);
    EXPECT_EQ(Selection().FilteredCount(AcceptAnyObject), kMaxObjects - 1);
    Selection().InvalidateObjectAndAncestors(top);

    // Under a script, each emptied group takes the next one with it.
    RecordingHooks hooks;
    hooks.scriptActive = true;
    DeleteSceneObject(leaf, ScriptNotice::Skip);
    EXPECT_TRUE(SceneTree().empty());
  });
}

}  // namespace
}  // namespace loomcast

namespace loomcast {
namespace {

TEST_F(SceneTest, TemporaryObjectsGoWholeWhileChildrenAreKept) {
  const auto build = [] {
    const ObjectId parent = AddBox();
    const ObjectId child = AddBox();
    const ObjectId grandchild = AddBox();
    Reparent(parent, child);
    Reparent(child, grandchild);
    return std::array{parent, child, grandchild};
  };
  const auto temporary = build();
  {
    // While keep exists, deleting the top box takes the child and grandchild with it. The braces
    // end its life before the second family is built.
    const ScopedKeepChildrenOnDelete keep;
    DeleteSceneObject(temporary[0]);
  }
  for (ObjectId object : temporary) EXPECT_FALSE(IsObjectInUse(object));

  // Without it the children stay, at the top level.
  const auto kept = build();
  DeleteSceneObject(kept[0]);
  EXPECT_TRUE(IsObjectInUse(kept[1]));
  EXPECT_EQ(GetParentObject(kept[1]), ObjectId());
  // Only the link to the deleted object is cut; the grandchild stays below the child.
  EXPECT_EQ(GetParentObject(kept[2]), kept[1]);
}

}  // namespace
}  // namespace loomcast
