/*
 * Tests the store that keeps the records of all models in shared pools, where each model owns a
 * run of vertices, corners, polygons, texture coordinates and material slots. Handles and indices
 * are relative to a model, so the tests check that a bad one cannot reach the next model's run.
 * They also cover the geometry version that tells caches when a model changed, the limits of the
 * pools, and rollback. Deletion moves later models down, and the objects that refer to them must
 * follow.
 */
#include "engine/scene/geometry/geometry_store.h"

#include <functional>
#include <tuple>

#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/geometry/texture_layers.h"
#include "engine/scene/material/material_slots.h"
#include "engine/scene/object/current_object.h"
#include "tests/support/core/matchers.h"
#include "tests/support/platform/quiet_fault.h"
#include "tests/support/scene/recording_hooks.h"
#include "tests/support/scene/scene_fixture.h"
#include "tests/support/scene/test_mesh.h"

namespace loomcast {
namespace {

using GeometryStoreTest = SceneTest;
using testing::ElementsAre;

ModelId ModelOf(ObjectId object) { return GetSceneObject(object).Model(); }

TEST_F(GeometryStoreTest, BadHandlesAndIndicesNeverReachANeighbour) {
  const ModelId quad = ModelOf(AddQuad());
  const ModelId box = ModelOf(AddBox());
  const TestMesh before = ResolveMesh(box);

  // The quad has vertices 0 to 3, so its index 4 would be the box's first vertex in the pool, and
  // the box's index -1 the quad's last. The other rows name a missing model, no model, and the end
  // of the scratch model's room.
  for (const auto& [model, index] : {std::pair{quad, 4},
                                     {box, -1},
                                     {ModelId(3), 0},
                                     {ModelId(), 0},
                                     {kScratchModel, kBuildCapacity.vertices}}) {
    EXPECT_EQ(GetVertex(model, index), Vec3());
    EXPECT_FALSE(ReadVertex(model, index));
    EXPECT_FALSE(WriteVertex(model, index, {9, 9, 9}));
    EXPECT_FALSE(GetPolygonFirstCorner(model, index));
  }
  EXPECT_TRUE(ResolveMesh(box) == before);

  // An empty handle yields a record that may be written to, but the value must not show up in
  // later lookups.
  GetModel(ModelId()).vertexCount = 5;
  EXPECT_EQ(GetModel(ModelId(3)), ModelRecord());
  // In debug builds a write through a handle that names no model ends the process. The assertion
  // runs the block in a child process, so the test itself goes on.
  EXPECT_DEBUG_DEATH(
      {
        EndQuietlyOnFault();
        GetModel(ModelId(3)).vertexCount = 5;
      },
      "");
  EXPECT_FALSE(WriteModel(ModelId(3), {}));
  // None of these can be deleted or serve as the source of a replacement, and the quad must
  // survive the attempt.
  for (ModelId model : {ModelId(3), ModelId(), kReservedModel, kScratchModel}) {
    EXPECT_FALSE(DeleteModel(model));
    EXPECT_FALSE(ReplaceModelGeometry(quad, model));
  }
  EXPECT_FALSE(ReplaceModelGeometry(kScratchModel, quad)) << "no build is open";
}

TEST_F(GeometryStoreTest, FindsFirstCornersInTheModelAndInThePool) {
  AddQuad();
  const ModelId model = ModelOf(AddMesh({{}, {}, {}}, {{0, 1, 2}, {0, 1}, {2, 1, 0}}));
  // The polygons before it have 3 and 2 corners, so the third starts at corner 5.
  EXPECT_EQ(GetPolygonFirstCorner(model, 2), 5);
  // Counted over the pool, the quad is polygon 0 and its 4 corners come first: 4 + 5 = 9.
  EXPECT_EQ(GetGlobalFirstCorner(3), 9u);
  EXPECT_EQ(GetGlobalFirstCorner(0), 0u);
  EXPECT_FALSE(GetGlobalFirstCorner(4));
}

TEST_F(GeometryStoreTest, EveryEditRenewsTheVersionOfItsModelAlone) {
  const MaterialId material = AddMaterial({});
  // Both models use the same material, so an edit that spread through it would show in the other
  // version.
  const ModelId other = CommitMesh({TestTriangle(1, {material})}).model;
  const ModelId model = CommitMesh({TestTriangle(2, {material})}).model;
  const ModelRecord record = GetModel(model);
  const uint64_t otherVersion = GetModel(other).geometryVersion;

  const std::function<void()> edits[] = {
      [&] { WriteVertex(model, 0, {}); },
      [&] { EditModelPolygons(model); },
      [&] { StoreVertexRecord(record.firstVertex, {}); },
      [&] { StoreCornerRecord(record.firstCorner + 2, {}); },
      [&] { WriteTextureCoordRecord(record.firstTextureCoord, {}); },
      [&] { WriteMaterialSlotRecord(record.firstMaterialSlot, material); },
      [&] { MarkModelVerticesChanged(model); },
      [&] {
        // A record that names other vertices changes the geometry, and so does putting it back.
        ModelRecord moved = GetModel(model);
        ++moved.firstVertex;
        WriteModel(model, moved);
        --moved.firstVertex;
        WriteModel(model, moved);
      },
  };
  // The version has to rise with each edit. One that merely differed could return to a value that
  // a cache still holds.
  uint64_t last = record.geometryVersion;
  for (const auto& edit : edits) {
    edit();
    EXPECT_GT(GetModel(model).geometryVersion, last);
    last = GetModel(model).geometryVersion;
  }
  EXPECT_EQ(GetModel(other).geometryVersion, otherVersion);

  // Caches are not edits, and an old copy of the record does not bring its version back.
  CornerNormalCache(model)[0].normal = {0, 0, 1};
  ComputeModelBounds(model);
  // The old copy carries an old version number, which the store must ignore.
  WriteModel(model, record);
  EXPECT_EQ(GetModel(model).geometryVersion, last);

  // Versions go on counting across a reset, so a cache filled before it cannot match a new model
  // that takes the same handle.
  ResetWholeScene();
  EXPECT_GT(GetModel(ModelOf(AddQuad())).geometryVersion, last);
}

TEST_F(GeometryStoreTest, PoolsGrowInStepsAndRefuseTheirLimits) {
  EXPECT_FALSE(ReserveGeometry({.vertices = kMaxGeometryRecords}));
  EXPECT_FALSE(ReserveGeometry({.materialSlots = kMaxMaterialSlots + 1}));
  // The vertex count has 16 bits, so 0x10000 would be stored as 0.
  EXPECT_FALSE(AppendModel({}, {.vertices = std::vector<Vec3>(0x10000)})) << "the count would wrap";

  const MeshSize before = EstimateGeometryRoom(0);
  ASSERT_TRUE(ReserveGeometry({.corners = 2001}));
  // A request for 2001 corners makes room for 2730, so the pool grows in larger steps than asked.
  // The estimate converts the free bytes to polygons at 128 bytes each.
  EXPECT_NEAR(EstimateGeometryRoom(0).polygons - before.polygons,
              2730 * sizeof(CornerRecord) / 128., 1);

  while (ModelCount() < kMaxModels) ASSERT_TRUE(AppendModel({}, {}));
  EXPECT_FALSE(AppendModel({}, {}));
}

TEST_F(GeometryStoreTest, RollingBackUndoesAppendedModels) {
  const MaterialId material = AddMaterial({});
  const TestMesh mesh = {TestTriangle(1, {material})};
  const ModelId kept = CommitMesh(mesh).model;
  const ModelRecord record = GetModel(kept);
  // The counts must be taken before the append, since they mark the point to which the rollback
  // cuts the pools.
  const GeometryCounts counts = GetGeometryCounts();

  ASSERT_TRUE(BuildScratchMesh(mesh));
  const ModelId added = AppendModel({}, ModelMesh(kScratchModel));
  // The appended model holds its own copy, so the scratch build can end before it is edited.
  EndModelBuild();
  // Adds further records behind the new model, which the rollback has to remove as well.
  ASSERT_TRUE(AddTextureCoordLayer(added, 1));
  RollBackGeometry(counts);

  EXPECT_EQ(GetGeometryCounts(), counts);
  EXPECT_EQ(GetModel(kept), record);
  EXPECT_TRUE(ResolveMesh(kept) == mesh);
}

TEST_F(GeometryStoreTest, DeletingAModelUnlinksItsObjectsAndRenumbersTheRest) {
  const ObjectId first = AddQuad();
  // The twin shares the quad's model, so deleting that model must remove both objects.
  const ObjectId twin = CreateSceneObject(ModelOf(first).Index());
  const ObjectId child = AddBox();
  Reparent(twin, child);
  // The current model is kept beside the current object and has to be renumbered with it.
  SetCurrentObject(child);
  RecordingHooks hooks;

  // Skipping the notice silences only the reports about objects; the model's own deletion is still
  // reported.
  ASSERT_TRUE(DeleteModel(ModelOf(first), ScriptNotice::Skip));
  EXPECT_THAT(hooks.calls, testing::Contains("ModelDeleted #1"));
  EXPECT_THAT(hooks.calls, testing::Not(testing::Contains(testing::StartsWith("ObjectDeleted"))));
  EXPECT_FALSE(IsObjectInUse(first) || IsObjectInUse(twin));
  EXPECT_EQ(ModelOf(child), ModelId(1));
  EXPECT_EQ(CurrentModel(), ModelId(1));
  AddQuad();  // Takes a freed slot, which must not still be linked.
}

TEST_F(GeometryStoreTest, PurgeReportsModelsInTheObserversNumbering) {
  for (int count = 0; count < 4; ++count) ASSERT_TRUE(AppendModel({}, {}));
  for (int model : {0, 1, 3}) GetModel(ModelId(model)).flags.Set(ModelFlag::MarkedForDeletion);
  RecordingHooks hooks;
  PurgeMarkedModels();
  // The highest model goes first, so removing it does not shift the number of the next. Model 0 is
  // marked too but is not deleted, which leaves 3 of the 5 models.
  EXPECT_THAT(hooks.calls, ElementsAre("ModelDeleted #3", "ModelDeleted #1"));
  EXPECT_EQ(ModelCount(), 3);
}

TEST_F(GeometryStoreTest, MeasuresBoundsAndNormals) {
  // An L, which is concave at its first corner, tilted into the plane z = x.
  const ModelId model =
      ModelOf(AddMesh({{1, 1, 1}, {1, 2, 1}, {0, 2, 0}, {0, -3, 0}, {2, -3, 2}, {2, 1, 2}},
                      {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {1, 1, 1}, {}}));
  EXPECT_EQ(GetModel(model).minimum, (Vec3{0, -3, 0}));
  EXPECT_EQ(GetModel(model).maximum, (Vec3{2, 2, 2}));
  EXPECT_TRUE(GetModel(model).flags.Has(ModelFlag::BoundsValid));

  const Vec3 expected = Normalized(Vec3{-1, 0, 1});
  // The first corner bends inwards, so the cross product of its two edges points the wrong way.
  // The normal has to come from the outline as a whole.
  EXPECT_THAT(ComputePolygonNormal(model, 0).value().normal, IsNear(expected, 1e-6));
  EXPECT_TRUE(ComputePolygonNormal(model, 1).value().FacesNegativeZ());
  // Polygon 2 repeats one point and has no area, polygon 3 has no corners, and polygon 4 does not
  // exist. Each gives no normal instead of a zero vector.
  for (int polygon : {2, 3, 4}) EXPECT_FALSE(ComputePolygonNormal(model, polygon));
}

}  // namespace
}  // namespace loomcast
