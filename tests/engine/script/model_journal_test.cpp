/*
 * Records a mesh in the model journal, overwrites the live geometry and replays the entry,
 * comparing the resolved mesh with the recorded one. The fixture builds one page, and tests swap
 * its geometry between two meshes by way of a scratch model. The last two tests go through
 * playback instead: a pose must start from the base shape, and restoring a saved scene must bring
 * back a mesh that was edited after posing.
 */
#include "engine/script/state/model_journal.h"

#include <gmock/gmock.h>

#include "engine/core/memory_stream.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/spline/spline_shape.h"
#include "engine/scene_file/scene_file.h"
#include "engine/script/playback/saved_scene.h"
#include "engine/script/state/snapshots.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/scene/test_mesh.h"
#include "tests/support/script/script_fixture.h"
#include "tools/scene_writer/scene_writer.h"

namespace loomcast {
namespace {

class ModelJournal : public ScriptTest {
 protected:
  // A fatal assertion only returns from this helper, so the calling test still runs on.
  void Replace(const TestMesh& mesh) const {
    ASSERT_TRUE(BuildScratchMesh(mesh) && ReplaceModelGeometry(kScratchModel, page.model));
  }

  static ObjectId AddSheet() {
    scene_writer::Scene scene;
    scene.AddSpline("Sheet", scene_writer::SplineSheet(4, 4));
    const scene_writer::Bytes bytes = Encode(scene);
    MemoryStream stream(bytes);
    // ASSERT macros need a function that returns void. This one returns an id, so a failure is
    // noted and the search still runs.
    EXPECT_TRUE(OpenSceneFromStream(stream));
    return FindObjectByName("Sheet");
  }

  // Members are set up in the order they are declared. The meshes use the material and the page is
  // committed from the base mesh, so these lines cannot change places.
  const MaterialId material = AddMaterial({});
  const TestMesh base = {TestTriangle(1, {material}), TestTriangle(2)};
  const TestMesh other = {TestTriangle(3)};
  const BuiltModel page = CommitMesh(base);
  /// Keeps the material in use, and has its runs behind the page's.
  const BuiltModel neighbour = CommitMesh({TestTriangle(4, {material})});
};

TEST_F(ModelJournal, PutsAMeshBackAndLeavesAnUntouchedOneAlone) {
  // An entry keeps the first eight characters of its name, the space included.
  const JournalPosition position = RecordModelInJournal(page.object, {}, "long base name").value();
  EXPECT_EQ(GetJournalEntryName(position), "long bas");
  Replace(other);
  ASSERT_TRUE(ReplayJournalEntry(page.object, position));
  EXPECT_EQ(ResolveMesh(page.model), base);

  // The mesh already matches the entry, so a second replay must succeed without raising the
  // geometry version.
  const auto version = GetModel(page.model).geometryVersion;
  ASSERT_TRUE(ReplayJournalEntry(page.object, position));
  EXPECT_EQ(GetModel(page.model).geometryVersion, version);
}

TEST_F(ModelJournal, AReplayedMeshHasItsNormalsWorkedOutAfresh) {
  // Recording alone clears the flag. It is set again after the replacement, so that the second
  // check can only be met by the replay.
  GetModel(page.model).flags.Set(ModelFlag::NormalsValid);
  const JournalPosition position = RecordModelInJournal(page.object).value();
  EXPECT_FALSE(GetModel(page.model).flags.Has(ModelFlag::NormalsValid));

  Replace(other);
  GetModel(page.model).flags.Set(ModelFlag::NormalsValid);
  ASSERT_TRUE(ReplayJournalEntry(page.object, position));
  EXPECT_FALSE(GetModel(page.model).flags.Has(ModelFlag::NormalsValid));
}

TEST_F(ModelJournal, AFailedRerecordingKeepsTheOldEntry) {
  std::optional<JournalPosition> position;
  const int failures = FailEachAllocation(
      [&] {
        Replace(base);
        position = RecordModelInJournal(page.object);
        Replace(other);
      },
      [&] { return RecordModelInJournal(page.object, position); },
      [&](std::optional<JournalPosition> result) {
        EXPECT_FALSE(result);
        ASSERT_TRUE(ReplayJournalEntry(page.object, *position));
        EXPECT_EQ(ResolveMesh(page.model), base);
      });
  EXPECT_GT(failures, 0);

  // The run in which nothing failed has put the other mesh into the old entry. Replaying over the
  // base tells the two apart.
  Replace(base);
  ASSERT_TRUE(ReplayJournalEntry(page.object, *position));
  EXPECT_EQ(ResolveMesh(page.model), other);
}

TEST_F(ModelJournal, RefusesTheWrongKindAndAnOpenBuild) {
  const JournalPosition position = RecordModelInJournal(page.object).value();
  EXPECT_FALSE(RecordModelInJournal(CurrentCameraObject()));
  EXPECT_FALSE(ReplayJournalEntry(AddSheet(), position));
  // A position is good only where an entry starts, so one step further on is refused.
  EXPECT_FALSE(ReplayJournalEntry(page.object, position + 1));

  Replace(other);
  ASSERT_TRUE(BeginModelBuild());
  EXPECT_FALSE(ReplayJournalEntry(page.object, position));
  // A second build cannot begin, which shows that the refused replay left the first one open.
  EXPECT_FALSE(BeginModelBuild());
  EndModelBuild();
  EXPECT_EQ(ResolveMesh(page.model), other);
}

TEST_F(ModelJournal, EveryPoseStartsFromTheBaseShape) {
  const ObjectId sheet = AddSheet();
  ASSERT_TRUE(Animate("Sheet", {"TMet|TARGET \"\""}));
  PoseAt(0);
  const ModelId model = GetSceneObject(sheet).Model();
  const Vec3 vertex = GetVertex(model, 0);

  // Both the control point and the built mesh are spoilt, since the next pose has to bring back
  // each of them.
  ControlPoints(DrivingShape(sheet))[5].position.z += 9;
  WriteVertex(model, 0, {7, 7, 7});
  PoseAt(10);
  EXPECT_EQ(ControlPoints(DrivingShape(sheet))[5].position.z, 0);
  EXPECT_EQ(GetVertex(model, 0), vertex);
}

TEST_F(ModelJournal, ASavedSceneComesBackAfterPlayback) {
  const ObjectId objects[] = {Named("Page", page.object), Named("Lamp", AddSpotlight(0.5)),
                              CurrentCameraObject()};
  ASSERT_TRUE(ReadScriptText(ObjectBlock("Page", {"MovX|DELTA 8|Hide|Efx|ENDEFX"}) +
                             ObjectBlock("Lamp", {"CAng|DELTA 0.5"}) +
                             ObjectBlock("Camera", {"Prsp|DELTA 50"})));
  PoseAt(12);
  // The page is changed after posing, so its live mesh differs from the base that the pose at
  // frame 30 puts back.
  Replace(other);
  std::vector<ObjectState> before;
  for (const ObjectId object : objects) before.push_back(ReadObjectState(object));

  ASSERT_TRUE(SaveSceneState());
  PoseAt(30);
  EXPECT_EQ(ResolveMesh(page.model), base);
  RestoreSceneState();

  EXPECT_EQ(ResolveMesh(page.model), other);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(ReadObjectState(objects[i]) == before[i]);
  EXPECT_TRUE(Snapshots().saved.Objects().empty());
}

}  // namespace
}  // namespace loomcast
