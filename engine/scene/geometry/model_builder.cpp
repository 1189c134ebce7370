/*
 * Carries a model from the builder lock through the scratch buffers into the scene, and works out
 * how much geometry still fits. A build starts by taking the lock and resetting the scratch
 * record, and a commit checks that the runs are complete before it appends them and creates the
 * object. Once the commit has found its lock, the build ends whether or not the rest succeeds.
 */
#include "engine/scene/geometry/model_builder.h"

#include <algorithm>

#include "engine/core/scope_guard.h"
#include "engine/scene/geometry/runs.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/scene.h"

namespace loomcast {
namespace {

void ClearScratchBuffers() {
  GetGeometryStore().scratchModel = {};
  ForEachKind([]<typename Record>() { ScratchOf<Record>().Clear(); });
}

template <typename Record>
uint64_t SpareBytes() {
  return (PoolOf<Record>().Capacity() - PoolOf<Record>().size()) * sizeof(Record);
}

}  // namespace

bool BeginModelBuild() {
  // Returning before the buffers are cleared leaves the work of another lock holder untouched.
  if (!TryLockBuilder(BuilderUser::ModelBuild)) return false;
  ClearScratchBuffers();
  GeometryStore& store = GetGeometryStore();
  SetRun<PolygonRecord>(store.scratchModel, 0, kBuildCapacity.polygons);
  SetRun<CornerRecord>(store.scratchModel, 0, kBuildCapacity.corners);
  SetRun<VertexRecord>(store.scratchModel, 0, kBuildCapacity.vertices);
  // Texture coordinates and material slots start at a count of zero, so a build that uses them
  // must raise those counts.
  SetRun<TextureCoordRecord>(store.scratchModel, PoolOf<TextureCoordRecord>().size(), 0);
  SetRun<MaterialSlot>(store.scratchModel, 0, 0);
  WriteSceneObject(kScratchObject, InitObjectRecord());
  return true;
}

std::optional<MeshView> ScratchMesh() {
  const GeometryStore& store = GetGeometryStore();
  if (store.lockHolder != BuilderUser::ModelBuild && store.lockHolder != BuilderUser::AppendPath) {
    return std::nullopt;
  }
  const MeshView mesh = ModelMesh(kScratchModel);
  // A span shorter than its count would commit a mesh with records missing, so one such run
  // rejects the whole mesh.
  const bool whole = AllRuns(mesh, [&]<typename Record>(std::span<const Record> run) {
    return run.size() == RunCount<Record>(store.scratchModel);
  });
  return whole ? std::optional(mesh) : std::nullopt;
}

std::optional<BuiltModel> AddModelWithObject(const ModelRecord& record, const MeshView& mesh,
                                             ObjectId slot, Flags<CreationFlag> flags) {
  // Taken before the append, so that a failure of either the model or the object can be cut back
  // to these counts.
  const GeometryCounts before = GetGeometryCounts();
  const ModelId model = AppendModel(record, mesh);
  const ObjectId object = model ? CreateSceneObjectAt(slot, model.Index(), flags) : ObjectId();
  if (!object) {
    RollBackGeometry(before);
    return std::nullopt;
  }
  // Uses are counted once nothing can fail any more, because a rollback does not release them.
  for (const MaterialId material : ModelMaterialSlots(model))
    ChangeMaterialUse(material, UseChange::Add);
  MarkGeometryChanged();
  return BuiltModel{model, object};
}

std::optional<BuiltModel> CommitModelBuild(ObjectId slot) {
  if (BuilderLockHolder() != BuilderUser::ModelBuild) return std::nullopt;
  // Set up after the lock check, so that a call without an open build cannot release another
  // user's lock. It runs after the scratch runs have been copied.
  const ScopeGuard endBuild(EndModelBuild);
  const std::optional<MeshView> mesh = ScratchMesh();
  if (!mesh) return std::nullopt;
  return AddModelWithObject(GetModel(kScratchModel), *mesh, slot, CreationFlag::FromScratch);
}

void EndModelBuild() {
  ClearScratchBuffers();
  UnlockBuilder();
}

MeshSize ModelRoomLeft(ModelId model) {
  const ModelRecord& record = GetModel(model);
  const auto cornerLimit =
      static_cast<int>(std::min<uint32_t>(kBuildCapacity.corners, GetAvailableMemory()));
  // A model already past a limit has room 0, not a negative number. With 1000 polygons, 16383 -
  // 1000 = 15383 are left.
  return {std::max(kBuildCapacity.polygons - record.polygonCount, 0),
          std::max(cornerLimit - record.cornerCount, 0),
          std::max(kBuildCapacity.vertices - record.vertexCount, 0)};
}

bool CheckModelCapacity(ModelId model, MeshSize extra) {
  const MeshSize room = ModelRoomLeft(model);
  return extra.polygons <= room.polygons && extra.corners <= room.corners &&
         extra.vertices <= room.vertices;
}

bool ReserveModelCapacity(ModelId model, MeshSize extra) {
  // A negative number becomes 0 first, since -1 cast to unsigned would ask for 4294967295 records.
  const auto count = [](int number) { return static_cast<uint32_t>(std::max(number, 0)); };
  return CheckModelCapacity(model, extra) && ReserveGeometry({.polygons = count(extra.polygons),
                                                              .corners = count(extra.corners),
                                                              .vertices = count(extra.vertices)});
}

MeshSize EstimateGeometryRoom(uint32_t availableBytes) {
  // A polygon, its four corners and one vertex.
  constexpr uint64_t kBytesPerQuad = 128;

  // Spare pool room counts as free memory, and the sum is 64 bits wide so that it cannot wrap. A
  // total of 12800 bytes gives 100 quads: 100 polygons, 400 corners and 100 vertices.
  const uint64_t quads = (availableBytes + SpareBytes<PolygonRecord>() +
                          SpareBytes<CornerRecord>() + SpareBytes<VertexRecord>()) /
                         kBytesPerQuad;
  const auto limited = [](uint64_t wanted, uint32_t inUse) {
    return static_cast<int>(std::min<uint64_t>({wanted, kMaxGeometryRecords - inUse, 0xFFFF}));
  };
  const GeometryCounts counts = GetGeometryCounts();
  return {limited(quads, counts.polygons), limited(4 * quads, counts.corners),
          limited(quads, counts.vertices)};
}

}  // namespace loomcast
