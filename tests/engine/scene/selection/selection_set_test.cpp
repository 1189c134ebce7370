/*
 * Applies single selection operations to one small fixed tree and checks exactly which objects end
 * up flagged, listed or stale. Flagged returns just the objects that carry the flag, while
 * CopyFilteredList also takes in what lies below them. Both are compared in handle order, which
 * follows from the order in which the fixture creates its objects. Later tests cover the stack of
 * saved selections, restriction and the spreading of stale screen boxes.
 */
#include "engine/scene/selection/selection_set.h"

#include "engine/scene/light/light.h"
#include "tests/support/core/matchers.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

using testing::ElementsAre;

/// top { inner { a, b { below } }, c }, and a light and a mesh beside it.
class SelectionTest : public SceneTest {
 protected:
  // Runs after the members below are initialised, so both handles exist by now.
  SelectionTest() { Reparent(b_, below_); }

  SelectionSnapshot Flagged() { return selection_.SaveSnapshot(); }

  /// The objects whose screen boxes `action` marks stale.
  std::vector<ObjectId> StaleAfter(auto action) {
    // Every box starts out valid, so those found invalid afterwards were marked by the action.
    for (ObjectId id : ObjectsInUse()) GetSceneObject(id).options.Set(ObjectOption::ScreenBoxValid);
    const auto revision = selection_.revision();
    action();
    // The revision must move even when no box becomes stale.
    EXPECT_NE(selection_.revision(), revision);
    std::vector<ObjectId> stale;
    for (ObjectId id : ObjectsInUse()) {
      if (!GetSceneObject(id).options.Has(ObjectOption::ScreenBoxValid)) stale.push_back(id);
    }
    return stale;
  }

  SelectionSet& selection_ = Selection();
  // Members are initialised in the order written, which gives a_ 1, b_ 2, below_ 3, c_ 4, inner_
  // 5, top_ 6, light_ 7 and lone_ 8. Children come before their groups because AddGroup needs
  // their handles. Reordering these lines changes the orders expected in the tests.
  const ObjectId a_ = AddEmptyMesh(), b_ = AddEmptyMesh(), below_ = AddEmptyMesh();
  const ObjectId c_ = AddEmptyMesh(), inner_ = AddGroup({a_, b_}), top_ = AddGroup({inner_, c_});
  const ObjectId light_ = CreateLight({}), lone_ = AddEmptyMesh();
};

TEST_F(SelectionTest, ScopeChoosesTheTopAncestorOrTheObject) {
  selection_.SelectOnly(a_, SelectScope::Self);
  selection_.SelectObject(b_, SelectScope::Hierarchy);
  EXPECT_THAT(Flagged(), ElementsAre(a_, top_));

  selection_.SelectObject(inner_, SelectScope::Self);
  // Selecting inner_ takes the flag from a_ below it but leaves the one on top_ above it.
  EXPECT_THAT(Flagged(), ElementsAre(inner_, top_));

  // No object has this handle, so nothing is selected, but the old selection is cleared all the
  // same.
  selection_.SelectOnly(ObjectId(99), SelectScope::Self);
  EXPECT_FALSE(selection_.HasSelection());
}

TEST_F(SelectionTest, ListsHoldWhatIsBelowASelectedObjectInHandleOrder) {
  selection_.SelectObject(light_, SelectScope::Self);
  selection_.SelectObject(inner_, SelectScope::Self);
  selection_.SelectObject(kAmbientObject, SelectScope::Self);

  EXPECT_THAT(selection_.CopyFilteredList(AcceptAnyObject),
              ElementsAre(a_, b_, below_, inner_, light_));
  EXPECT_THAT(selection_.CopyFilteredList(IsLight), ElementsAre(light_));

  for (ObjectFilter filter : {AcceptAnyObject, IsNotGroup, IsSelected}) {
    const std::vector<ObjectId> list = selection_.CopyFilteredList(filter);
    const int count = static_cast<int>(list.size());
    EXPECT_EQ(selection_.FilteredCount(filter), count);
    EXPECT_FALSE(selection_.FilteredItem(-1, filter));
    EXPECT_FALSE(selection_.FilteredItem(count, filter));
    for (ObjectId object : ObjectSlots()) {
      const std::optional<int> index = selection_.IndexInFiltered(object, filter);
      // An index exists exactly for the listed objects, and looking that index up gives the same
      // object back.
      ASSERT_EQ(index.has_value(), std::ranges::count(list, object) == 1) << object;
      EXPECT_TRUE(!index || selection_.FilteredItem(*index, filter) == object);
    }
  }
}

TEST_F(SelectionTest, SelectsByTypeAndByName) {
  selection_.SelectAllObjects();
  // Only the tops of the meshes and groups are flagged. The light is left out.
  EXPECT_THAT(Flagged(), ElementsAre(top_, lone_));

  SetObjectName(a_, "Wing left");
  SetObjectName(c_, "Wing right");
  selection_.SelectOnlyMatching([](std::string_view name) { return name.starts_with("Wing"); },
                                SelectScope::Self);
  EXPECT_THAT(Flagged(), ElementsAre(a_, c_));
}

TEST_F(SelectionTest, StackRestoresSelections) {
  int depth = 0;
  for (ObjectId object : {a_, b_, c_, lone_}) {
    selection_.SelectOnly(object, SelectScope::Self);
    EXPECT_EQ(selection_.PushSelection(), ++depth);
  }
  selection_.DeselectAll();

  // A depth above the present 4 pops just one level, which leaves 3 and brings back lone_.
  EXPECT_EQ(selection_.PopSelectionTo(9), 3);
  EXPECT_THAT(Flagged(), ElementsAre(lone_));
  // A negative depth is refused and changes nothing, so the next call still finds three levels.
  EXPECT_FALSE(selection_.PopSelectionTo(-1));
  EXPECT_EQ(selection_.PopSelectionTo(0), 0);
  // Going down to depth 0 ends with the selection saved first, and the failed pop after it leaves
  // that in place.
  EXPECT_THAT(Flagged(), ElementsAre(a_));
  EXPECT_FALSE(selection_.PopSelection());
  EXPECT_THAT(Flagged(), ElementsAre(a_));
}

TEST_F(SelectionTest, RestoringLeavesOutDeletedObjects) {
  selection_.SelectAllObjects();
  {
    // Saves the selection here and restores it at the closing brace, after lone_ has been deleted.
    const SavedSelection saved;
    selection_.SelectOnly(light_, SelectScope::Self);
    DeleteSceneObject(lone_);
  }
  EXPECT_THAT(Flagged(), ElementsAre(top_));
  // The freed record must not be flagged either, or an object later put in that slot could start
  // out selected.
  EXPECT_FALSE(IsSelected(GetSceneObject(lone_)));
}

TEST_F(SelectionTest, RestrictionAdmitsOnlyWhatWasSelected) {
  selection_.SelectObject(a_, SelectScope::Self);
  selection_.PushSelection(true);
  selection_.DeselectAll();

  for (ObjectId object : {a_, c_, lone_}) selection_.SelectObject(object, SelectScope::Hierarchy);
  // Just a_ was saved. Its top ancestor was not, so the Hierarchy scope narrows to a_ itself, and
  // c_ and lone_ are refused.
  EXPECT_THAT(Flagged(), ElementsAre(a_));

  // Drops the saved level without restoring it, and the restriction ends with it.
  selection_.DropTopSelection();
  selection_.SelectOnly(lone_, SelectScope::Hierarchy);
  EXPECT_THAT(Flagged(), ElementsAre(lone_));
}

TEST_F(SelectionTest, StaleBoxesSpreadDownThroughGroupsAndUpThroughAncestors) {
  EXPECT_THAT(StaleAfter([&] { selection_.InvalidateObjectAndAncestors(inner_); }),
              ElementsAre(a_, b_, inner_, top_));
  EXPECT_THAT(StaleAfter([&] { selection_.DeselectObject(inner_); }), ElementsAre(a_, b_, inner_));
  // Nothing is selected at this point, so no box goes stale. DeselectObject above marks boxes even
  // so, but not those of ancestors.
  EXPECT_THAT(StaleAfter([&] { selection_.DeselectSubtree(top_); }), ElementsAre());
  // Nine are the eight objects of the fixture and the ambient object.
  EXPECT_EQ(StaleAfter([&] { selection_.InvalidateAllScreenBoxes(); }).size(), 9u);
}

}  // namespace
}  // namespace loomcast
