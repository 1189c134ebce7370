// An authoring host's edits, as the scene reports them to the script.
#include "engine/script/edit/recording.h"

#include <gmock/gmock.h>

#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/playback/timing.h"
#include "engine/script/state/model_journal.h"
#include "engine/script/state/script_state.h"
#include "engine/script/state/snapshots.h"
#include "tests/support/core/matchers.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/scene/recording_hooks.h"
#include "tests/support/script/script_fixture.h"

namespace loomcast {
namespace {

using enum MotionCommandCode;
using testing::ElementsAre;

// Each test reads a script, goes to a frame with EditAt, changes the scene and has the change
// reported; poses taken afterwards show whether the script took it in. PositionAt also moves the
// scene to its frame, so an edit after it needs a new EditAt.
class Recording : public ScriptTest {
 protected:
  /// Poses the scene at the frame and has the following edits recorded there.
  static void EditAt(int frame) {
    PoseAt(frame);
    // Stored one higher, so an edit at frame 0 gives 1 and stays distinct from 0.
    Script().editFrame = frame + 1;
  }

  // Changes the matrix and reports the same distance, so that the scene and the recorded command
  // agree.
  void MoveUp(float distance) const {
    GetSceneObject(box).matrix.Translate(0, distance, 0);
    NoteSceneChange(MoveY, box, distance);
  }

  static Vec3 PositionAt(int frame, ObjectId object) {
    PoseAt(frame);
    return GetWorldMatrix(object).GetTranslation();
  }

  // Compares just links, types and spline shapes, since names and matrices may differ between the
  // two ends. For a free slot it checks only that the snapshots hold it as free too. A failed
  // ASSERT leaves this helper, not the calling test.
  static void ExpectSnapshotsMirrorTheScene() {
    const auto structure = [](const ObjectRecord& r) {
      return std::tuple(r.backLink, r.nextSibling, r.firstChild, r.typeIndex, r.splineShape);
    };
    for (SceneSnapshot* snapshot : {&Snapshots().initial, &Snapshots().final}) {
      EXPECT_EQ(snapshot->root, TopLevelHead());
      for (const ObjectId object : ObjectSlots()) {
        const ObjectRecord& stored = *snapshot->Object(object);
        ASSERT_EQ(stored.IsInUse(), IsObjectInUse(object)) << object;
        if (!stored.IsInUse()) continue;
        EXPECT_EQ(structure(stored), structure(GetSceneObject(object))) << object;
      }
    }
  }

  ObjectId box = Named("Box", AddBox());
};

TEST_F(Recording, ACommandClosesItsIntervalUnlessItIsTooSmallToSee) {
  NoteSceneChange(MoveX, box, 5);
  EXPECT_FALSE(HasObjectScript(box));

  ASSERT_TRUE(ReadScriptText("OBJECT \"Box\"\nKEYFRAME\n"));
  Script().editFrame = 0;
  GetSceneObject(box).currentInterval = FirstInterval(box);
  for (const MotionCommandCode ignored : {Highlight, LocalRotate, TargetMorph, PageTurn, None}) {
    NoteSceneChange(ignored, box, 1);
  }
  // NaN leaves no command. The move of 0.000001 and the stretch by a factor of 1 are stored but
  // keep the interval open, so the length stays 0. Shine 0.5 then closes it at 100, with all three
  // commands inside.
  NoteSceneChange(MoveX, box, std::nan(""));
  NoteSceneChange(MoveX, box, 0.000001);
  NoteSceneChange(StretchX, box, 1);
  EXPECT_EQ(SceneLengthInFrames()->duration, 0);

  NoteSceneChange(Shine, box, 0.5);
  EXPECT_EQ(SceneLengthInFrames()->duration, 100);
  EXPECT_THAT(CommandsAt(box, 0), ElementsAre(MotionCommand{MoveX, 0.000001f, {}, kDefaultSpline},
                                              MotionCommand{StretchX, 1, {}, kDefaultSpline},
                                              MotionCommand{Shine, 0.5, {}, kDefaultAcceleration}));
}

TEST_F(Recording, AnEditInsideAnIntervalSplitsItAndKeepsItsEnds) {
  GetSceneObject(box).colour = {};
  ASSERT_TRUE(Animate("Box", {"MovX|DELTA 90|SclZ|SCALE 400|ColR|DELTA 39.7|Hide|TMet|TARGET \"t\"|"
                              "Rot|POINT1 0 0 0|POINT2 0 0 1|ANGLE 400"}));
  // Returns a copy, which keeps the pose while later calls move the live object.
  const auto stateAt = [this](int frame) {
    PoseAt(frame);
    return GetSceneObject(box);
  };
  ObjectRecord expected[] = {stateAt(10), stateAt(30)};

  // The cut turns one closed interval into two, and the open one at the end makes three. Both
  // frames keep their old pose plus 7 in y. ANGLE 400 is more than a full turn, so at frame 10 a
  // share of 400 gives another matrix than the same share of 40.
  EditAt(10);
  MoveUp(7);
  EXPECT_EQ(std::ranges::distance(IntervalsOf(box)), 3);
  EXPECT_EQ(SceneLengthInFrames()->frameCount, 31);
  for (const int i : {0, 1}) {
    const ObjectRecord actual = stateAt(i == 0 ? 10 : 30);
    expected[i].matrix.Translate(0, 7, 0);
    EXPECT_THAT(actual.matrix, IsNear(expected[i].matrix));
    EXPECT_EQ(actual.colour, expected[i].colour);
    EXPECT_FALSE(actual.IsVisible());
    const MotionHandle interval = *std::ranges::next(IntervalsOf(box).begin(), i);
    // The morph arrives only at the old end, so the first part is a continuation and the second
    // keeps the target.
    EXPECT_EQ(ReadCommand(FindCommand(interval, TargetMorph)).IsContinuation(), i == 0);
  }

  // There is a boundary at that frame now.
  EditAt(10);
  MoveUp(1);
  EXPECT_EQ(std::ranges::distance(IntervalsOf(box)), 3);
  EXPECT_NEAR(PositionAt(30, box).y, 8, 1e-4);
}

TEST_F(Recording, AnEditPastTheEndLengthensTheScript) {
  for (const char* ending : {"KEYFRAME\n", ""}) {
    // The first pass leaves the box posed at 3 2 0, and the second has to start from x 0 again.
    GetSceneObject(box).matrix = {};
    ASSERT_TRUE(ReadScriptText(
        std::string("OBJECT \"Box\"\nKEYFRAME\nINTERVAL\nMovX\nDELTA 3\nENDINTERVAL\n") + ending));
    EditAt(45);
    MoveUp(2);
    EXPECT_EQ(SceneLengthInFrames()->frameCount, 46);
    EXPECT_EQ(PositionAt(30, box), (Vec3{3, 0, 0}));
    EXPECT_EQ(PositionAt(45, box), (Vec3{3, 2, 0}));
  }
}

TEST_F(Recording, AnEditOfFrameZeroMovesTheWholeScript) {
  ASSERT_TRUE(Animate("Box", {"MovX|DELTA 3", "", "", ""}));
  EditAt(0);
  MoveUp(2);
  // The edit goes into the initial state and adds no command, which is why the 2 in y shows at
  // both ends.
  EXPECT_EQ(CommandsAt(box, 0).size(), 1u);
  EXPECT_EQ(PositionAt(0, box), (Vec3{0, 2, 0}));
  EXPECT_EQ(PositionAt(120, box), (Vec3{3, 2, 0}));
}

TEST_F(Recording, HidingHoldsToTheEndOfTheScript) {
  ASSERT_TRUE(Animate("Box", {"", "Show|MovX|DELTA 1", "Hide", "Show"}));
  EditAt(30);
  NoteSceneChange(Hide, box);
  PoseAt(120);
  EXPECT_FALSE(GetSceneObject(box).IsVisible());
  // Interval 1 held Show and MovX. One command is left, because a Show after the edit would bring
  // the box back.
  EXPECT_EQ(CommandsAt(box, 1).size(), 1u);
}

TEST_F(Recording, AModelEditGoesToTheBaseMeshOrTheMorphTarget) {
  const TempFolder folder;
  ASSERT_TRUE(Animate("Box", {"TMet|TARGET \"" + folder.PathOf("target") + '"', ""}));
  const ModelId model = GetSceneObject(box).Model();
  // Returns whether the edit is still pending. At frame 0 the commit goes into the base mesh, and
  // at frame 30, where the morph ends, into target.obf. At frame 60 it returns true as well, but
  // the flag stays set.
  const auto editAt = [&](int frame, float x) {
    EditAt(frame);
    WriteVertex(model, 0, {x, 0, 0});
    GetSceneObject(box).flags.Set(ObjectFlag::ModelEdited);
    EXPECT_TRUE(CommitObjectModelEdit(box));
    return GetSceneObject(box).flags.Has(ObjectFlag::ModelEdited);
  };

  EXPECT_FALSE(editAt(0, 5));
  EXPECT_TRUE(folder.Read("target.obf").empty());
  EXPECT_FALSE(editAt(30, 6));
  EXPECT_FALSE(folder.Read("target.obf").empty());
  EXPECT_TRUE(editAt(60, 7));
  PoseAt(0);
  EXPECT_EQ(GetVertex(model, 0).x, 5);
}

TEST_F(Recording, ANewObjectGetsAScriptAsLongAsTheScene) {
  ASSERT_TRUE(Animate("Box", {"DURATION 200|MovX|DELTA 3"}));
  EditAt(20);
  const ObjectId added = AddBox();
  EXPECT_EQ(GetMotionRecord(FirstInterval(added)).value, 200);
  ExpectSnapshotsMirrorTheScene();

  NoteSceneChange(MoveZ, added, 4);
  EXPECT_EQ(PositionAt(0, added).z, 0);
  EXPECT_EQ(PositionAt(20, added).z, 4);

  Named("Crate", box);
  Observer().NoteSceneChange(SceneChange::Renamed, box);
  // A rename reaches the initial snapshot alone.
  EXPECT_EQ(Snapshots().initial.Object(box)->name, "Crate");
  EXPECT_EQ(Snapshots().final.Object(box)->name, "Box");
}

TEST_F(Recording, ChildrenOfADeletedObjectStayWhereTheyWereAtBothEnds) {
  const ObjectId inner = AddGroup({box, AddBox()});
  const ObjectId outer = AddGroup({inner, AddBox()});
  GetSceneObject(inner).matrix = Matrix4::Translation({1, 0, 0});
  GetSceneObject(outer).matrix = Matrix4::Translation({0, 2, 0});
  ASSERT_TRUE(Animate("Box", {"MovZ|DELTA 3", "", "", ""}));
  PoseAt(120);

  const int records = MotionRecordsInUse();
  DeleteSceneObject(inner);
  ExpectSnapshotsMirrorTheScene();
  // The script of inner was a single record, as it had no commands. Its 1 in x passes to the box
  // in both snapshots, which differ by the 3 in z: 1 2 0 at the start and 1 2 3 at the end.
  EXPECT_EQ(MotionRecordsInUse(), records - 1);
  EXPECT_EQ(PositionAt(0, box), (Vec3{1, 2, 0}));
  EXPECT_EQ(PositionAt(120, box), (Vec3{1, 2, 3}));
}

TEST_F(Recording, SnapshotsFollowEveryChangeOfStructure) {
  const ObjectId lamps[] = {AddSpotlight(0.25), Named("Lamp", AddSpotlight(0.5))};
  const ObjectId meshes[] = {AddBox(), AddBox(), AddBox()};
  ASSERT_TRUE(Animate("Lamp", {"CAng|DELTA 0.25", "", "", ""}));

  const ObjectId group = GroupObjects(meshes[1], meshes[2]);
  ExpectSnapshotsMirrorTheScene();
  ASSERT_TRUE(AttachChild(group, meshes[0]));
  ExpectSnapshotsMirrorTheScene();
  DeleteSceneObject(group);
  ExpectSnapshotsMirrorTheScene();
  ASSERT_TRUE(DeleteModel(GetSceneObject(box).Model()));
  ExpectSnapshotsMirrorTheScene();
  ASSERT_TRUE(DeleteLight(lamps[0]));
  DeleteSceneObject(lamps[0]);
  ExpectSnapshotsMirrorTheScene();

  // The remaining lamp has to keep its own values at both ends, 0.5 and 0.5 + 0.25, although the
  // light added before it is gone.
  for (const auto& [frame, cone] : {std::pair{120, 0.75}, {0, 0.5}}) {
    PoseAt(frame);
    EXPECT_EQ(ReadLight(GetSceneObject(lamps[1]).Light())->coneAngle, cone);
  }
}

TEST_F(Recording, DeletingAScriptLeavesTheObjectAsItIsPosed) {
  ASSERT_TRUE(Animate("Box", {"MovX|DELTA 8"}));
  PoseAt(15);
  RecordingHooks hooks;
  DeleteObjectScript(box, RecordUndo::Yes);
  EXPECT_THAT(hooks.calls, ElementsAre("RecordEdit 30 #2", "HidePath #2"));
  EXPECT_FALSE(HasObjectScript(box));
  // At frame 15 half of the 8 is covered, and the object keeps that pose at frame 0 too.
  EXPECT_EQ(PositionAt(0, box).x, 4);

  // Without a script, a change goes into the initial state.
  MoveUp(1);
  EXPECT_EQ(Snapshots().initial.Object(box)->matrix.GetTranslation(), (Vec3{4, 1, 0}));
}

}  // namespace
}  // namespace loomcast
