/*
 * Builds models along two routes and checks what reaches the scene. One route fills the scratch
 * model and object and then commits them; the other appends vertices, closes polygons and commits
 * the result as the current object. Both depend on shared builder state, so the tests also cover
 * who may hold the builder lock, what a refused commit leaves behind, and how each route recovers.
 * The last test fails the memory allocations of a list of edits one after another and compares the
 * scene with its state before the edit.
 */
#include "engine/scene/geometry/model_builder.h"

#include <gmock/gmock.h>

#include <functional>

#include "engine/scene/geometry/append_path.h"
#include "engine/scene/geometry/model_maintenance.h"
#include "engine/scene/geometry/scratch_buffer.h"
#include "engine/scene/geometry/texture_layers.h"
#include "engine/scene/material/material_compaction.h"
#include "engine/scene/material/material_slots.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/spline/spline_shape.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/scene/recording_hooks.h"
#include "tests/support/scene/scene_fixture.h"
#include "tests/support/scene/test_mesh.h"

namespace loomcast {
namespace {

using ModelBuilderTest = SceneTest;

// Point n lies at (n, -n, 1), so the bounds follow from the count: four points reach a maximum of
// (3, 0, 1). The polygon stays open until BuilderEndPolygon is called.
void AppendPoints(int count) {
  for (int point = 0; point < count; ++point) BuilderAddVertex(MakeVec3(point, -point, 1));
}

TEST_F(ModelBuilderTest, CommitsTheScratchModelAndObject) {
  // Deleting the first quad leaves one id that a commit may fill and one that is still occupied,
  // which the commit has to refuse.
  const ObjectId freed = AddQuad();
  const ObjectId taken = AddQuad();
  DeleteSceneObject(freed);
  const MaterialId material = AddMaterial({});
  const TestMesh mesh = {TestTriangle(1, {material})};
  const GeometryCounts before = GetGeometryCounts();

  ASSERT_TRUE(BuildScratchMesh(mesh));
  EXPECT_FALSE(CommitModelBuild(taken));
  EXPECT_EQ(GetGeometryCounts(), before) << "a failed commit leaves no orphan";

  // The refused commit must not block a second build. Kind and name are set on the scratch
  // records, and both have to arrive with the committed model and object.
  ASSERT_TRUE(BuildScratchMesh(mesh));
  GetModel(kScratchModel).kind = 7;
  SetObjectName(kScratchObject, "Built");
  const BuiltModel built = CommitModelBuild(freed).value();
  EXPECT_EQ(built.object, freed);
  EXPECT_EQ(FindObjectByName("Built"), freed);
  EXPECT_TRUE(GetModel(built.model).IsClosedSolid());
  EXPECT_TRUE(ResolveMesh(built.model) == mesh);
}

TEST_F(ModelBuilderTest, HoldsItsFullCapacityAndNoMore) {
  ASSERT_TRUE(BeginModelBuild());
  GetModel(kScratchModel).vertexCount = kBuildCapacity.vertices + 1;
  EXPECT_FALSE(CommitModelBuild());

  ASSERT_TRUE(BeginModelBuild());
  // One write at the highest corner index has to survive as the last corner. The committed model
  // then has no room left, so even a single extra vertex is refused.
  ASSERT_TRUE(WriteCorner(kScratchModel, kBuildCapacity.corners - 1, {.vertex = 7}));
  const ModelId model = CommitModelBuild().value().model;
  EXPECT_EQ(ModelCorners(model).back().vertex, 7);
  EXPECT_EQ(ModelRoomLeft(model), MeshSize());
  EXPECT_FALSE(ReserveModelCapacity(model, {.vertices = 1}));
  EXPECT_TRUE(ReserveModelCapacity({}, kBuildCapacity));
  EXPECT_FALSE(CheckModelCapacity({}, {.corners = 0x10000}));
}

TEST_F(ModelBuilderTest, EstimatesRoomWithoutWrapping) {
  const MeshSize spare = EstimateGeometryRoom(0);
  const MeshSize more = EstimateGeometryRoom(128 * 1024);
  // Comparing with the estimate for zero cancels whatever room the pools have already.
  EXPECT_EQ(more, (MeshSize{spare.polygons + 1024, spare.corners + 4096, spare.vertices + 1024}));
  // 0x80000000 is 16384 times the 128 * 1024 used above, which would give over 16 million
  // polygons, so each count has to stop at 0xFFFF.
  EXPECT_EQ(EstimateGeometryRoom(0x80000000), (MeshSize{0xFFFF, 0xFFFF, 0xFFFF}));
}

TEST_F(ModelBuilderTest, OneLockAdmitsOneUserAndLosersLeaveItAlone) {
  ASSERT_TRUE(BeginSplineShapeBuild());
  // The spline build holds the lock, so each of these calls is refused. None may release the lock
  // on its way out, not even the temporary array when it is destroyed.
  EXPECT_FALSE(BeginModelBuild());
  EXPECT_FALSE(CommitModelBuild());
  EXPECT_FALSE(ScratchArray<int>(4));
  EXPECT_TRUE(IsBuilderLocked());
  EndSplineShapeBuild();
  {
    // The block ends the array's life, and with it its hold on the builder, before the next build
    // starts.
    ScratchArray<int> array(4);
    EXPECT_THAT(array.Records(), testing::ElementsAre(0, 0, 0, 0));
    EXPECT_FALSE(BeginModelBuild());
  }

  const TestMesh mesh = {TestTriangle(1)};
  ASSERT_TRUE(BuildScratchMesh(mesh));
  // The append route collects points while a scratch build is open, but its commit is refused and
  // the scratch mesh must come through unchanged.
  AppendPoints(3);
  BuilderEndPolygon();
  EXPECT_FALSE(CommitBuiltModel({}, false));
  EXPECT_TRUE(ResolveMesh(CommitModelBuild().value().model) == mesh);
}

TEST_F(ModelBuilderTest, AppendPathCommitsClosedPolygons) {
  RecordingHooks hooks;
  // With nothing appended the commit succeeds without creating a model; the one model counted is
  // the scratch model.
  EXPECT_TRUE(CommitBuiltModel({}, true));
  EXPECT_FALSE(IsModelCountNotOne());

  AppendPoints(4);
  BuilderEndPolygon();
  AppendPoints(3);
  BuilderEndPolygon();
  // These two points are never closed into a polygon. While the state is disabled the commit
  // reports success yet makes no model, and the points wait for the BuilderFinish below.
  AppendPoints(2);
  GetAppendBuildState().enabled = false;
  EXPECT_TRUE(CommitBuiltModel({}, true));
  EXPECT_FALSE(IsModelCountNotOne());

  GetAppendBuildState().enabled = true;
  ASSERT_TRUE(BuilderFinish(CreationFlag::KeepDrawColour, true));
  const ModelId model = CurrentModel();
  EXPECT_EQ(GetSceneObject(CurrentObject()).Model(), model);
  EXPECT_THAT(ModelPolygons(model),
              testing::ElementsAre(PolygonRecord{.cornerCount = 4, .flags = PolygonFlag::Flat},
                                   PolygonRecord{.cornerCount = 3, .flags = PolygonFlag::Flat}));
  // Corners 0 to 3 and 4 to 6 belong to the two polygons. Corner 8 is the second loose point,
  // stored although no polygon covers it.
  EXPECT_EQ(GetCorner(model, 8).vertex, 8);
  EXPECT_EQ(GetModel(model).maximum, (Vec3{3, 0, 1}));
  EXPECT_THAT(hooks.calls,
              testing::ElementsAre("BeginUpdate", "Created #1", "DrawMesh #1", "EndUpdate"));
}

TEST_F(ModelBuilderTest, AppendPathDiscardsAnOverflowAndRecovers) {
  // 0x3FFF points are one too many and 0x3FFE just fit. The second run must count from zero, so
  // the refused points have to be gone by then.
  AppendPoints(0x3FFF);
  EXPECT_FALSE(CommitBuiltModel({}, false));
  EXPECT_TRUE(GetAppendBuildState().commitFailed);
  EXPECT_FALSE(IsModelCountNotOne());

  AppendPoints(0x3FFE);
  ASSERT_TRUE(CommitBuiltModel({}, false));
  EXPECT_EQ(GetModel(CurrentModel()).vertexCount, 0x3FFE);

  AppendPoints(1);
  BuilderReset();
}

TEST_F(ModelBuilderTest, FailingEachAllocationChangesNothing) {
  // These ids hold in each run because the preparation resets the scene and adds one material and
  // one mesh in the same order.
  const MaterialId material(0);
  const ModelId model(1);
  const TestMesh small = {TestTriangle(1, {material}), TestTriangle(2, {material})};
  // Beyond the room that the pools start with.
  TestMesh large;
  for (int seed = 0; seed < 700; ++seed) large.push_back(TestTriangle(seed % 200, {material}));

  const std::function<bool()> operations[] = {
      [&] { return static_cast<bool>(CommitMesh(large).model); },
      [&] {
        const bool filled = BuildScratchMesh(large);
        // A build that stopped halfway still has to be ended, or the builder would stay locked for
        // later runs.
        if (!filled) EndModelBuild();
        return filled && ReplaceModelGeometry(kScratchModel, model);
      },
      [&] {
        AppendPoints(2100);
        BuilderEndPolygon();
        return CommitBuiltModel({}, false);
      },
      [&] { return AppendModelMaterialSlot(model, material); },
      [&] { return AddTextureCoordLayer(model, 1); },
      [&] { return RemoveModelPolygon(model, 0); },
      [&] {
        MaterialRecordAt(material)->flags.Set(MaterialFlag::MarkedForDeletion);
        return CompactMarkedMaterials();
      },
  };
  for (const auto& operation : operations) {
    SCOPED_TRACE(&operation - operations);
    GeometryCounts counts;
    ModelRecord record;
    const auto prepare = [&] {
      ResetWholeScene();
      AddMaterial({});
      CommitMesh(small);
      // So that the next object needs memory too.
      while (ObjectCount() < 100) ASSERT_TRUE(AddEmptyMesh());
      // Taken after the setup, so that the check compares with the state just before the
      // operation.
      counts = GetGeometryCounts();
      record = GetModel(model);
    };
    const auto check = [&](bool succeeded) {
      EXPECT_FALSE(succeeded);
      EXPECT_EQ(FindSceneFault(), "");
      EXPECT_EQ(GetGeometryCounts(), counts);
      EXPECT_EQ(GetModel(model), record);
      EXPECT_TRUE(ResolveMesh(model) == small);
    };
    // A count of zero would mean that the operation met no failing allocation and the checks
    // proved nothing.
    EXPECT_GT(FailEachAllocation(prepare, operation, check), 0);
  }
}

}  // namespace
}  // namespace loomcast
