/*
 * Checks two ways of bending a shape over time: vertex morphs, whose records are read from a morph
 * file into a store of handles, and target morphs, which draw a spline sheet towards a saved
 * object file. Scripts are read first and then posed at frames out of order, so each pose has to
 * be worked out from the rest shape and not from the pose before it. Other tests call the record
 * store, the file search and the blending directly, mostly with bad input. An interval lasts 30
 * frames in these scripts.
 */
#include <gmock/gmock.h>

#include "engine/core/memory_stream.h"
#include "engine/scene/geometry/builder_lock.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/spline/spline_shape.h"
#include "engine/scene_file/object_file.h"
#include "engine/script/edit/recording.h"
#include "engine/script/morph/morph_file.h"
#include "engine/script/morph/morphed_vertices.h"
#include "engine/script/morph/target_morph.h"
#include "engine/script/playback/saved_scene.h"
#include "engine/script/state/script_state.h"
#include "tests/support/core/matchers.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/script/morph_files.h"
#include "tests/support/script/script_fixture.h"

namespace loomcast {
namespace {

using testing::ElementsAre;

class Morph : public ScriptTest {
 protected:
  // The body of a destructor runs before the members are destroyed, so the file is closed before
  // its folder goes.
  ~Morph() override { CloseMorphFile(); }

  void Open(const std::vector<MorphBlock>& blocks) {
    ASSERT_TRUE(OpenMorphFile(folder.Write("morphs", MakeMorphFile(blocks))));
  }

  // A missing record and an empty one both come back as an empty list. Tests that must tell them
  // apart compare the handle with kNoMorphRecord.
  std::vector<MorphDisplacement> Read(int number) {
    const MorphRecord* record = GetMorphRecord(ReadMorphRecordFromFile(number, mesh));
    return record ? record->displacements : std::vector<MorphDisplacement>();
  }

  Vec3 Vertex(int index) const { return GetVertex(model, index); }

  const TempFolder folder;
  const ObjectId mesh = Named("Mesh", AddMesh({{2, 0, 0}, {0, 3, 0}, {0, 0, 0.5}}, {{0, 1, 2}}));
  const ModelId model = GetSceneObject(mesh).Model();
  // The first two displacements join end to end: one takes vertex 0 from x = 2 to x = 8, and the
  // next starts there and lifts it to y = 12. The third moves another vertex, so an interval can
  // hold both without their touching.
  const MorphDisplacement right{.vertex = 0, .base = {2, 0, 0}, .direction = {6, 0, 0}, .tag = -5};
  const MorphDisplacement up{.vertex = 0, .base = {8, 0, 0}, .direction = {0, 12, 0}};
  const MorphDisplacement back{.vertex = 1, .base = {0, 3, 0}, .direction = {0, 0, -9}};
};

TEST_F(Morph, ScriptMovesVerticesInAnyOrderOfFrames) {
  Open({{7, {up}}, {3, {right}}, {4, {back}}});
  // Record 99 is in no block of the file. The morphs on either side of it must still work.
  ASSERT_TRUE(Animate("Mesh", {"Met|METREC 3", "Met|METREC 7|Met|METREC 99|Met|METREC 4"}));
  EXPECT_FALSE(CloseMorphFile());

  const struct {
    int frame;
    // At frame 10 a third of the first interval has passed, so x = 2 + 6 / 3 = 4. At frame 40 the
    // first morph is complete and the second interval is a third through, which gives y = 12 / 3 =
    // 4 and z = -9 / 3 = -3.
    Vec3 first, second;
  } poses[] = {{60, {8, 12, 0}, {0, 3, -9}},
               {10, {4, 0, 0}, {0, 3, 0}},
               {40, {8, 4, 0}, {0, 3, -3}},
               {0, {2, 0, 0}, {0, 3, 0}},
               {30, {8, 0, 0}, {0, 3, 0}}};
  for (const auto& [frame, first, second] : poses) {
    const uint64_t version = GetModel(model).geometryVersion;
    // The flags are set by hand before each pose, or a pose that forgot to clear them would go
    // unnoticed after the first round.
    GetModel(model).flags.Set({ModelFlag::BoundsValid, ModelFlag::NormalsValid});
    PoseAt(frame);
    EXPECT_THAT(ModelVertices(model), ElementsAre(IsNear(first), IsNear(second), Vec3{0, 0, 0.5}));
    EXPECT_NE(GetModel(model).geometryVersion, version);
    EXPECT_FALSE(GetModel(model).flags.Has(ModelFlag::BoundsValid));
    EXPECT_FALSE(GetModel(model).flags.Has(ModelFlag::NormalsValid));
  }
}

TEST_F(Morph, MorphsOfOneIntervalAddUpAndSurviveAnEditInTheMiddle) {
  Open({{1, {right}}, {2, {up}}});
  ASSERT_TRUE(Animate("Mesh", {"Met|METREC 1|Met|METREC 2"}));
  PoseAt(0);
  // Both morphs of the interval have become a single command by the time it is posed.
  ASSERT_EQ(CommandsAt(mesh, 0).size(), 1u);

  // The edit frame counts from one, so 11 means frame 10. Preparing the edit divides the interval
  // there, and each part needs its own share of the morph.
  Script().editFrame = 10 + 1;
  ASSERT_TRUE(PrepareEditAtFrame(mesh));
  ASSERT_EQ(CommandsAt(mesh, 1).size(), 1u);
  for (const int frame : {5, 10, 25, 30}) {
    PoseAt(frame);
    // The path stays one straight line over the whole 30 frames. At frame 5 a sixth has passed,
    // which puts the vertex at {3, 2, 0} as if nothing had been divided.
    EXPECT_THAT(Vertex(0), IsNear(Vec3{2, 0, 0} + Vec3{6, 12, 0} * (frame / 30.0)));
  }
}

TEST_F(Morph, RestPositionsFollowEditsSavesAndDeletion) {
  // A base next to the origin stands for the vertex's own place.
  Open({{1, {right, {.vertex = 2, .base = {0.4f, -0.7f, 0.2f}, .direction = {1, 1, 1}}}}});
  ASSERT_TRUE(Animate("Mesh", {"", "Met|METREC 1"}));
  // Halfway through the second interval, vertex 0 is at x = 2 + 6 / 2 = 5.
  PoseAt(45);
  ASSERT_TRUE(SaveSceneState());
  PoseAt(0);
  EXPECT_EQ(Vertex(2), (Vec3{0, 0, 0.5}));
  // Positions are noted here while the mesh is at rest, yet the restore must still bring back the
  // pose of frame 45.
  SaveMorphedVertexPositions();
  RestoreSceneState();
  EXPECT_EQ(Vertex(0), (Vec3{5, 0, 0}));

  // An edit of frame 0 makes the mesh as it stands the one to start from.
  Script().editFrame = 1;
  NoteSceneChange(MotionCommandCode::MoveX, mesh, 1);
  PoseAt(60);
  // Frame 10 comes before the morph begins, so it shows the rest position, which is now x = 5 and
  // no longer 2.
  PoseAt(10);
  EXPECT_EQ(Vertex(0), (Vec3{5, 0, 0}));

  ASSERT_TRUE(DeleteModel(model));
  const ObjectId heir = AddBox();
  // The new box takes over the id of the deleted mesh. Rest positions kept under that id must not
  // be written into it, so its corner has to stay where the box put it.
  ASSERT_EQ(heir, mesh);
  PoseAt(10);
  EXPECT_EQ(GetVertex(GetSceneObject(heir).Model(), 0), (Vec3{-1, -1, -1}));
}

TEST_F(Morph, SearchGoesRoundTheFileOnceFromTheLastBlockRead) {
  EXPECT_THAT(Read(1), testing::IsEmpty());

  std::vector<uint8_t> bytes = MakeMorphFile({{1, {right}}, {2, {back, up}}, {3, {}}, {1, {up}}});
  // Two stray bytes come before the data and are read past. The file therefore begins at the
  // stream's position on opening, and a search that wraps round must return there and not to byte
  // 0.
  bytes.insert(bytes.begin(), 2, 0xFF);
  auto stream = std::make_unique<MemoryStream>(bytes);
  stream->ReadUInt16();
  OpenMorphFile(std::move(stream));

  EXPECT_THAT(Read(2), ElementsAre(back, up));
  EXPECT_THAT(Read(9), testing::IsEmpty());
  // Block 2 was the last one read, so the search goes on through block 3 and meets the later of
  // the two blocks numbered 1. The next search starts after that one, wraps round and finds the
  // earlier.
  EXPECT_THAT(Read(1), ElementsAre(up));
  EXPECT_THAT(Read(1), ElementsAre(right));
  // A block without displacements makes no record, and neither does a good block read for an
  // object that does not exist.
  EXPECT_EQ(ReadMorphRecordFromFile(3, mesh), kNoMorphRecord);
  EXPECT_EQ(ReadMorphRecordFromFile(1, ObjectId(77)), kNoMorphRecord);
}

TEST_F(Morph, DamagedBlockEndsTheFile) {
  // The damaged block holds one displacement but claims another count: negative, the lowest 16-bit
  // value, or too many. Block 3 behind it can no longer be reached, while block 1 in front can.
  for (const int16_t claimed : {-1, -32768, 5}) {
    Open({{1, {right}}, {2, {up}, claimed}, {3, {back}}});
    EXPECT_EQ(ReadMorphRecordFromFile(2, mesh), kNoMorphRecord);
    EXPECT_EQ(ReadMorphRecordFromFile(3, mesh), kNoMorphRecord);
    EXPECT_THAT(Read(1), ElementsAre(right));
    CloseMorphFile();
  }
}

TEST_F(Morph, SplitAndReverseKeepTheEndPoints) {
  const MorphDisplacement oblique{.vertex = 2, .base = {1, 2, 3}, .direction = {1, 0, -1}};
  const MorphHandle whole = AllocMorphRecord({mesh, {right, oblique}});
  const MorphRecord before = *GetMorphRecord(whole);
  for (double t : {0.25, 0.5, 0.9}) {
    const MorphHandle first = AllocMorphRecord(before);
    // The split shortens the first record in place and returns a new one for the remainder, so
    // each round starts from a fresh copy of the whole.
    const MorphHandle rest = SplitMorphRecord(first, t);
    ASSERT_NE(rest, kNoMorphRecord);
    for (size_t i = 0; i < before.displacements.size(); ++i) {
      const MorphDisplacement& a = GetMorphRecord(first)->displacements[i];
      const MorphDisplacement& b = GetMorphRecord(rest)->displacements[i];
      const MorphDisplacement& original = before.displacements[i];
      EXPECT_EQ(a.base, original.base);
      EXPECT_THAT(a.base + a.direction, IsNear(b.base, 1e-6));
      EXPECT_THAT(b.base + b.direction, IsNear(original.base + original.direction, 1e-6));
    }
  }
  const MorphHandle reversed = ReverseMorphRecord(whole);
  // A reversed displacement starts where the old one ended, {1, 2, 3} + {1, 0, -1} = {2, 2, 2},
  // and runs the opposite way.
  EXPECT_EQ(GetMorphRecord(reversed)->displacements[1].base, (Vec3{2, 2, 2}));
  EXPECT_EQ(GetMorphRecord(reversed)->displacements[1].direction, (Vec3{-1, 0, 1}));
}

TEST_F(Morph, AResetKeepsTheFirstRecordAndFreesEachOtherOnce) {
  const MorphHandle first(0);
  // The store outlives scenes, so the handles depend on what ran before.
  std::vector<MorphHandle> handles;
  for (int i = 0; i < 6; ++i) handles.push_back(AllocMorphRecord({mesh, {right}}));
  const bool firstInUse = GetMorphRecord(first) != nullptr;
  // The record freed by itself must not be the first, because a reset treats that one differently.
  const MorphHandle freedAlone = handles[2] == first ? handles[3] : handles[2];
  FreeMorphRecord(freedAlone);
  // Repeated frees must do nothing. A record listed as free twice would be handed out twice and
  // appear twice in the final comparison.
  FreeMorphRecord(freedAlone);
  FreeMorphRecords();
  FreeMorphRecords();
  EXPECT_EQ(GetMorphRecord(first) != nullptr, firstInUse);

  // Those in use come back highest first, then the one that was free before, each once.
  std::vector<MorphHandle> expected;
  for (MorphHandle handle : handles) {
    if (handle != first && handle != freedAlone) expected.push_back(handle);
  }
  // If the handles are 0 to 5, record 2 is freed alone and the reset then frees 1, 3, 4 and 5.
  // They return as 5, 4, 3, 1 and last 2, like a stack on which the reset laid them in rising
  // order.
  std::ranges::sort(expected, std::greater());
  expected.push_back(freedAlone);
  std::vector<MorphHandle> again;
  for (size_t i = 0; i < expected.size(); ++i) again.push_back(AllocMorphRecord({mesh, {back}}));
  EXPECT_EQ(again, expected);
}

TEST_F(Morph, ScriptsNumberRecordsFromOneWithZeroForNone) {
  const MorphHandle made = AllocMorphRecord({mesh, {right}});
  ASSERT_TRUE(made);
  struct Case {
    MorphHandle held;
    float value;
  };
  // A script value is the index plus one, so index 0 becomes 1 and stays distinct from 0, which
  // means no record.
  for (const Case& c : {Case{kNoMorphRecord, 0}, Case{MorphHandle(0), 1},
                        Case{made, static_cast<float>(made.Index() + 1)}}) {
    EXPECT_EQ(ValueOfMorph(c.held), c.value);
    EXPECT_EQ(MorphOfValue(c.value), c.held);
  }
  EXPECT_EQ(GetMorphRecord(MorphOfValue(ValueOfMorph(made))), GetMorphRecord(made));
}

TEST_F(Morph, RecordsAreReversedFreedAndStopAtABadVertex) {
  const MorphHandle forth = AllocMorphRecord({mesh, {right, back}});
  const MorphHandle reverse = ReverseMorphRecord(forth);
  // The reverse starts at x = 8, and a quarter of the way back is 8 - 6 / 4 = 6.5.
  ASSERT_TRUE(ApplyMorphRecord(reverse, 0.25));
  EXPECT_EQ(Vertex(0), (Vec3{6.5, 0, 0}));
  // Progress is not held at 1: one and a half times -9 gives -13.5.
  ASSERT_TRUE(ApplyMorphRecord(forth, 1.5));
  EXPECT_EQ(Vertex(1), (Vec3{0, 3, -13.5}));

  FreeMorphRecord(forth);
  FreeMorphRecord(forth);
  for (const MorphHandle bad : {forth, kNoMorphRecord, MorphHandle(reverse.Index() + 1)}) {
    EXPECT_FALSE(ApplyMorphRecord(bad, 0));
    EXPECT_EQ(SplitMorphRecord(bad, 0.5), kNoMorphRecord);
  }
  // The mesh has vertices 0 to 2, so the middle displacement names one that is missing. The first
  // is still applied, and the last is never reached, which leaves vertex 1 at -13.5.
  const MorphHandle missing = AllocMorphRecord({mesh, {right, {.vertex = 3}, back}});
  // Base and direction are each finite, but their sum of 6e38 is beyond the largest float, about
  // 3.4e38. The vertex must not receive it.
  const MorphHandle huge = AllocMorphRecord({mesh, {{0, {3e38f, 0, 0}, {3e38f, 0, 0}}}});
  EXPECT_EQ(missing, forth);
  EXPECT_FALSE(ApplyMorphRecord(missing, 0));
  EXPECT_FALSE(ApplyMorphRecord(huge, 1));
  EXPECT_EQ(Vertex(0), right.base);
  EXPECT_EQ(Vertex(1), (Vec3{0, 3, -13.5}));

  // A reset frees all but the first record.
  ResetScript();
  EXPECT_EQ(GetMorphRecord(huge), nullptr);
  EXPECT_EQ(GetMorphRecord(missing) != nullptr, missing == MorphHandle(0));
}

class TargetMorph : public ScriptTest {
 protected:
  /// Writes a sheet whose control points are all lifted so far, and starts a new scene.
  FilePath WriteTarget(std::string_view name, float lift, int size = 4) {
    const ObjectId target = AddSplineSheet("Target", size);
    for (ControlPointRecord& point : PointsOf(target)) point.position.z += lift;
    // These values differ from those of the sheet to be morphed, so that blending them leaves a
    // visible result.
    PointsOf(target)[0].bias = 5;
    PointsOf(target)[0].tension = 40;
    ShapeOf(target).flags.Set(ShapeFlag::EndCap);
    const FilePath path = FilePath::From(folder.PathOf(name) + ".obf");
    EXPECT_TRUE(SaveObjectFile(path, target));
    StartScriptedScene();
    return path;
  }

  std::string MorphTo(std::string_view name) const {
    // The name goes in without the .obf extension that WriteTarget gave the file, so finding the
    // target includes adding it.
    return "TMet|TARGET \"" + folder.PathOf(name) + "\"|accelerate 0 0";
  }

  static SplineShapeRecord& ShapeOf(ObjectId object) {
    return GetSplineShape(GetSceneObject(object).splineShape);
  }
  static std::span<ControlPointRecord> PointsOf(ObjectId object) {
    return ControlPoints(GetSceneObject(object).splineShape);
  }

  const TempFolder folder;
};

TEST_F(TargetMorph, ScriptMovesControlPointsAndMeshThroughItsTargets) {
  WriteTarget("high", 60);
  WriteTarget("low", -30);
  const ObjectId sheet = AddSplineSheet("Sheet");
  ASSERT_TRUE(Animate("Sheet", {"TMet|TARGET \"\"", MorphTo("high"), MorphTo("low"), ""}));

  for (const auto& [frame, z] :
       {std::pair{80, 0.0}, {15, 15}, {120, -30}, {0, 0}, {60, 60}, {45, 45}, {70, 30}}) {
    SCOPED_TRACE(frame);
    PoseAt(frame);
    for (const ControlPointRecord& point : PointsOf(sheet)) EXPECT_NEAR(point.position.z, z, 1e-3);
    // The mesh built from the spline has to follow its control points, so its last vertex is
    // checked as well.
    EXPECT_NEAR(ModelVertices(GetSceneObject(sheet).Model()).back().z, z, 1e-3);
  }
}

TEST_F(TargetMorph, BlendsShapeParametersAndCapsOrChangesNothing) {
  const FilePath target = WriteTarget("high", 60);
  const FilePath otherGrid = WriteTarget("other", 60, 5);
  const ObjectId sheet = AddSplineSheet("Sheet");
  ShapeOf(sheet).flags.Set({ShapeFlag::StartCap, ShapeFlag::EndCap});
  PointsOf(sheet)[0].bias = 1.5;

  // The whole spline tables are compared after the failures, so a morph that stops halfway through
  // its changes is caught.
  const SplineTableSnapshot before = SaveSplineTables();
  for (const FilePath& bad : {otherGrid, FilePath::From(folder.PathOf("missing.obf")),
                              FilePath::From(folder.Write("short.obf", "x"))}) {
    EXPECT_FALSE(MorphShapeToObjectFile(sheet, 0.5, bad));
  }
  EXPECT_FALSE(MorphShapeToObjectFile(AddBox(), 0.5, target));
  {
    const BuilderLock busy;
    EXPECT_FALSE(MorphShapeToObjectFile(sheet, 0.5, target));
    // The refused call must not release a lock that someone else holds.
    EXPECT_TRUE(IsBuilderLocked());
  }
  EXPECT_EQ(SaveSplineTables(), before);

  ASSERT_TRUE(MorphShapeToObjectFile(sheet, 0.5, target));
  // The bias does not go in a straight line: halfway from 1.5 to 5 would be 3.25. The tension does
  // land on the plain middle of 0 and 40.
  EXPECT_FLOAT_EQ(PointsOf(sheet)[0].bias, 2.8125);
  EXPECT_FLOAT_EQ(PointsOf(sheet)[0].tension, 20);
  EXPECT_EQ(PointsOf(sheet)[1].tension, 0);
  EXPECT_FALSE(ShapeOf(sheet).flags.Has(ShapeFlag::StartCap));
  EXPECT_TRUE(ShapeOf(sheet).flags.Has(ShapeFlag::EndCap));
}

TEST(ShapeParameterTest, MovesAlongTheStepsThatEncloseBothValues) {
  using enum ShapeParameter;
  const struct {
    float from, to;
    double t;
    ShapeParameter parameter;
    std::optional<float> expected;
  } cases[] = {{10, 20, 0, Tension, 9.11f},   {10, 20, 1, Tension, 20.535f},
               {20, 10, 0, Tension, 20.535f}, {25, -6, 0.5, Tension, -0.56f},
               {5, 1.5, 0, Bias, 5.25f},      {1, 14, 1, Bias, 14},
               {1, 14, 1.5, Bias, 14},        {14, 0.45f, 1.5, Bias, 0.45f},
               {26, 0, 0.5, Tension, {}},     {1, 15, 0.5, Bias, {}}};
  for (const auto& c : cases) {
    EXPECT_EQ(InterpolateShapeParameter(c.from, c.to, c.t, c.parameter), c.expected)
        << c.from << " to " << c.to << " at " << c.t;
  }
}

}  // namespace
}  // namespace loomcast
