/*
 * Drives the table of scene objects through creation, naming, deletion, whole-record writes and
 * restoring, and checks that the records, the tree links and the name lookup still agree. Handles
 * are slot numbers: one slot is reserved, so the first object made gets handle 1 and a table of n
 * new objects counts n + 1. Freed slots are taken again lowest first, and many expected handles
 * and names rest on that. FindSceneFault returning an empty string stands for a consistent scene.
 */
#include "engine/scene/object/object_table.h"

#include <random>
#include <set>
#include <tuple>

#include "engine/core/text.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/draw_colour.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/scene.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/core/matchers.h"
#include "tests/support/platform/quiet_fault.h"
#include "tests/support/scene/recording_hooks.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

using testing::ElementsAre;
using ObjectTableTest = SceneTest;

TEST_F(ObjectTableTest, NewObjectIsCurrentNamedAndLastAtTheTopLevel) {
  RecordingHooks hooks;
  const ObjectId mesh = CreateSceneObject(0);
  const ObjectId group =
      CreateSceneObject(ObjectRecord::kNoTypeIndex, {CreationFlag::Quiet, CreationFlag::Unnamed});

  EXPECT_THAT(CollectWalk(TopLevelObjects()), ElementsAre(mesh, group));
  EXPECT_EQ(CurrentObject(), group);
  // The group was made with Quiet and so is missing from the calls, although it did become the
  // current object.
  EXPECT_THAT(hooks.calls, ElementsAre("Created #1"));
  EXPECT_TRUE(GetSceneStatus().modified);
  EXPECT_EQ(GetSceneObject(mesh).name, "1");
  EXPECT_TRUE(GetSceneObject(mesh).IsVisible());
  EXPECT_EQ(GetSceneObject(mesh).highlightStrength, 0.9f);
  EXPECT_EQ(GetSceneObject(mesh).highlightSize, 5.9986f);
  EXPECT_EQ(GetSceneObject(group).name, "");
  EXPECT_EQ(GetSceneObject(group).type, ObjectType::Group);
}

TEST_F(ObjectTableTest, NewObjectTakesTheOptionsColourUnlessToldToKeepTheDrawingColour) {
  RecordingHooks hooks;
  Options().engine.newObjectColour = {255, 100, 0};
  const ObjectId first = CreateSceneObject(0);
  // Each channel comes out one lower than the option, and 0 stays 0 instead of wrapping round.
  EXPECT_EQ(GetSceneObject(first).colour, (SceneColour{254, 99, 0}));

  GetSceneObject(first).colour = {1, 2, 3, 4};
  SetDrawColourFromObject(first);
  EXPECT_EQ(hooks.calls.back(), "Colour 1 2 3");
  // The drawing colour has three channels, so the 4 of the first object is not handed on and the
  // fourth component is 0.
  EXPECT_EQ(GetSceneObject(CreateSceneObject(0, CreationFlag::KeepDrawColour)).colour,
            (SceneColour{1, 2, 3, 0}));
}

TEST_F(ObjectTableTest, ScratchObjectBringsEverythingButItsLinks) {
  const ObjectId other = AddEmptyMesh();
  ObjectRecord scratch = InitObjectRecord();
  scratch.name = "Built";
  scratch.pivot = {1, 2, 3};
  // Copied into a live record, these links would give other a second place in the tree.
  scratch.firstChild = scratch.nextSibling = other;
  ASSERT_TRUE(WriteSceneObject(kScratchObject, scratch));
  // The scratch record is outside the name lookup until an object is created from it.
  EXPECT_FALSE(FindObjectByName("Built"));

  const ObjectId built = CreateSceneObject(0, CreationFlag::FromScratch);
  EXPECT_EQ(FindObjectByName("Built"), built);
  EXPECT_EQ(GetSceneObject(built).pivot, (Vec3{1, 2, 3}));
}

TEST_F(ObjectTableTest, ReusesTheLowestFreeSlotAndRefusesOthers) {
  for (int i = 0; i < 8; ++i) AddEmptyMesh();
  // The order of deletion is mixed on purpose: reuse goes by slot number, not by which was freed
  // last.
  for (int slot : {6, 2, 4}) DeleteSceneObject(ObjectId(slot));

  // Slot 0 is reserved, 3 is in use and 9 lies one past the table of nine, so all three are
  // refused.
  for (int slot : {0, 3, 9}) EXPECT_FALSE(CreateSceneObjectAt(ObjectId(slot), 0)) << slot;
  EXPECT_EQ(CreateSceneObjectAt(ObjectId(4), 0), ObjectId(4));
  // With 4 taken by request, the holes 2 and 6 are filled first and only then does the table grow
  // to 9.
  for (int slot : {2, 6, 9}) EXPECT_EQ(AddEmptyMesh(), ObjectId(slot));
}

TEST_F(ObjectTableTest, BadHandlesTouchNothing) {
  const ObjectId freed = AddEmptyMesh();
  AddBox();
  DeleteSceneObject(freed);
  const ObjectTableSnapshot before = SaveObjectTable();

  // Writing through the empty handle is harmless; through one past the table it is a mistake,
  // caught at the write itself.
  GetSceneObject(ObjectId()).pivot = {1, 1, 1};
  const ObjectId pastTheEnd(ObjectCount());
  // In a debug build the write runs in a child process and must end it. With NDEBUG it runs right
  // here, and the loop below then also checks that it left no trace.
  EXPECT_DEBUG_DEATH(
      {
        EndQuietlyOnFault();
        GetSceneObject(pastTheEnd).pivot.x = 1;
      },
      "");
  for (ObjectId bad : {ObjectId(), pastTheEnd}) {
    EXPECT_EQ(GetSceneObject(bad), ObjectRecord());
    EXPECT_FALSE(ReadSceneObject(bad));
    EXPECT_FALSE(WriteSceneObject(bad, InitObjectRecord()));
    EXPECT_TRUE(Subtree(bad).empty());
  }
  // These cover the empty handle, one far past the end, a freed slot and the reserved objects.
  // Each call must return without changing a record.
  for (ObjectId bad : {ObjectId(), ObjectId(77), freed, kAmbientObject, kScratchObject}) {
    DeleteSceneObject(bad);
    DetachToTopLevel(bad);
    UnlinkObject(bad);
  }
  EXPECT_EQ(SaveObjectTable().records, before.records);
}

TEST_F(ObjectTableTest, NamesAgreeWithASearchOfTheTable) {
  std::mt19937 random(1);
  // "02" and "3x" begin like numbers but must not count as the names "2" and "3". "Cube1" and
  // "cube1" differ only in case.
  const char* const kNames[] = {"1", "2", "5", "12", "02", "3x", "Cube1", "cube1", ""};
  for (int step = 0; step < 2000; ++step) {
    const ObjectId object(1 + random() % 20);
    switch (random() % 3) {
      case 0:
        // An object is added only while the table is short or the drawn slot is free. The handles
        // therefore stay within 1 to 20, the range drawn above, and slots are reused often.
        if (ObjectCount() < 20 || !IsObjectInUse(object)) AddEmptyMesh();
        break;
      case 1:
        DeleteSceneObject(object);
        break;
      default:
        SetObjectName(object, kNames[random() % std::size(kNames)]);
    }

    // The expected name is the lowest positive number that no live object has as its name. With
    // "1", "02" and "3x" in use it is "2".
    std::set<std::string_view> taken;
    for (ObjectId live : ObjectsInUse()) taken.insert(GetSceneObject(live).name);
    int number = 1;
    while (taken.contains(FormatInteger(number))) ++number;
    ASSERT_EQ(MakeUniqueObjectName(), FormatInteger(number));
    ASSERT_EQ(FindSceneFault(), "");
  }
}

TEST_F(ObjectTableTest, LinksMayArriveInWholeRecords) {
  const ObjectId parent = AddEmptyMesh(), child = AddEmptyMesh();
  ObjectRecord record = GetSceneObject(parent);
  // The two meshes start as siblings, so this moves child from next sibling to first child of
  // parent. Only the record of parent is written, yet the parent of child and the last top-level
  // object must follow.
  record.firstChild = std::exchange(record.nextSibling, {});
  WriteSceneObject(parent, record);

  EXPECT_EQ(GetParentObject(child), parent);
  EXPECT_EQ(GetLastChild({}), parent);
}

TEST_F(ObjectTableTest, RestoringASnapshotUndoesEverythingWithoutAllocating) {
  const ObjectId a = AddEmptyMesh(), b = AddEmptyMesh(), freed = AddEmptyMesh();
  AddGroup({a, b});
  DeleteSceneObject(freed);
  const ObjectTableSnapshot snapshot = SaveObjectTable();

  DeleteSceneObject(a);
  SetObjectName(b, "Other");
  // Enough objects to fill the freed slots and then grow the table well past the size in the
  // snapshot.
  for (int i = 0; i < 300; ++i) AddEmptyMesh();
  {
    // The scope ends before the checks, since SaveObjectTable has to build a new snapshot.
    const ScopedAllocationFailure failure(1);
    RestoreObjectTable(snapshot);
  }

  EXPECT_EQ(SaveObjectTable().records, snapshot.records);
  EXPECT_FALSE(FindObjectByName("Other"));
  // Freeing the third mesh gave up both its name and its slot, and the restored table must offer
  // both again.
  EXPECT_EQ(MakeUniqueObjectName(), "3");
  EXPECT_EQ(AddEmptyMesh(), freed);
}

TEST_F(ObjectTableTest, CreationWithoutMemoryChangesNothing) {
  const int failures = FailEachAllocation(
      ResetWholeScene,
      [] {
        int made = 0;
        while (made < 300 && AddEmptyMesh()) ++made;
        return made;
      },
      [](int made) {
        EXPECT_LT(made, 300);
        // The creation that failed must not leave a record behind: only the finished objects and
        // the reserved one are counted.
        EXPECT_EQ(ObjectCount(), made + 1);
        EXPECT_EQ(FindSceneFault(), "");
      });
  EXPECT_GT(failures, 0);
}

TEST_F(ObjectTableTest, OnlyVisibleLiveObjectsCountAsScripted) {
  const ObjectId object = AddEmptyMesh();
  EXPECT_FALSE(AnyVisibleScriptedObject());
  GetSceneObject(object).flags.Set(ObjectFlag::HasMotionPath);
  // The motion path flag stays set while the object is hidden, so visibility alone turns the
  // answer to false and back.
  HideObject(object);
  EXPECT_FALSE(AnyVisibleScriptedObject());
  ShowObject(object);
  EXPECT_TRUE(AnyVisibleScriptedObject());
  DeleteSceneObject(object);
  EXPECT_FALSE(AnyVisibleScriptedObject());
}

}  // namespace
}  // namespace loomcast
