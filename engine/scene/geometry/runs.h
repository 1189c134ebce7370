// The inside of the geometry store: its state, and what is the same for all five kinds of run.
// Only geometry/ and material/ include this.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/core/record_pool.h"
#include "engine/scene/geometry/append_path.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/model_builder.h"
#include "engine/scene/geometry/scratch_buffer.h"
#include "engine/scene/table_growth.h"

namespace loomcast {

template <template <typename> class Holder>
using OnePerKind = std::tuple<Holder<PolygonRecord>, Holder<CornerRecord>, Holder<VertexRecord>,
                              Holder<TextureCoordRecord>, Holder<MaterialSlot>>;

/// What the append path has been given since its last commit.
enum class AppendedInput { None, Good, Spoiled };

struct GeometryStore {
  RecordPool<ModelRecord> models;
  OnePerKind<RecordPool> pools;
  /// Where the search for the owner of a record starts.
  ModelId lastOwner;
  /// Outlives a reset.
  uint64_t lastVersion = 0;

  BuilderUser lockHolder = BuilderUser::None;
  ModelRecord scratchModel;
  OnePerKind<ScratchBuffer> scratch;
  AppendedInput appended = AppendedInput::None;
  AppendBuildState appendState;
};

GeometryStore& GetGeometryStore();

template <typename Record>
RecordPool<Record>& PoolOf() {
  return std::get<RecordPool<Record>>(GetGeometryStore().pools);
}

template <typename Record>
ScratchBuffer<Record>& ScratchOf() {
  return std::get<ScratchBuffer<Record>>(GetGeometryStore().scratch);
}

inline void RenewGeometryVersion(ModelRecord& model) {
  model.geometryVersion = ++GetGeometryStore().lastVersion;
}

/// One kind of run. Pools that are `inModelOrder` have no gaps and grow ahead in steps of about
/// 64 KB; in the others a model's run lies wherever it was first needed.
template <typename First, typename Count>
struct RunKind {
  First ModelRecord::*first;
  Count ModelRecord::*count;
  size_t poolLimit;
  size_t scratchLimit;
  size_t growthStep;
  bool inModelOrder;
};

template <typename Record>
inline constexpr auto kRun = nullptr;
template <>
inline constexpr auto kRun<PolygonRecord> = RunKind<uint32_t, uint16_t>{&ModelRecord::firstPolygon,
                                                                        &ModelRecord::polygonCount,
                                                                        kMaxGeometryRecords,
                                                                        kBuildCapacity.polygons,
                                                                        3276,
                                                                        true};
template <>
inline constexpr auto kRun<CornerRecord> = RunKind<uint32_t, uint16_t>{&ModelRecord::firstCorner,
                                                                       &ModelRecord::cornerCount,
                                                                       kMaxGeometryRecords,
                                                                       kBuildCapacity.corners,
                                                                       2730,
                                                                       true};
template <>
inline constexpr auto kRun<VertexRecord> = RunKind<uint32_t, uint16_t>{&ModelRecord::firstVertex,
                                                                       &ModelRecord::vertexCount,
                                                                       kMaxGeometryRecords,
                                                                       kBuildCapacity.vertices,
                                                                       5461,
                                                                       true};
template <>
inline constexpr auto kRun<TextureCoordRecord> =
    RunKind<uint32_t, uint32_t>{&ModelRecord::firstTextureCoord,
                                &ModelRecord::textureCoordCount,
                                kMaxGeometryRecords,
                                kMaxGeometryRecords,
                                1,
                                false};
template <>
inline constexpr auto kRun<MaterialSlot> =
    RunKind<uint16_t, uint16_t>{&ModelRecord::firstMaterialSlot,
                                &ModelRecord::materialSlotCount,
                                kMaxMaterialSlots,
                                kMaxMaterialSlots,
                                1,
                                false};

/// Calls `visit` with each of the mesh's runs, and stops at the first that answers false.
bool AllRuns(const MeshView& mesh, auto visit) {
  return visit(mesh.polygons) && visit(mesh.corners) && visit(mesh.vertices) &&
         visit(mesh.textureCoords) && visit(mesh.slots);
}

/// Calls `visit<Record>()` for each kind.
void ForEachKind(auto visit) {
  visit.template operator()<PolygonRecord>();
  visit.template operator()<CornerRecord>();
  visit.template operator()<VertexRecord>();
  visit.template operator()<TextureCoordRecord>();
  visit.template operator()<MaterialSlot>();
}

template <typename Record>
size_t RunFirst(const ModelRecord& model) {
  return model.*kRun<Record>.first;
}

template <typename Record>
size_t RunCount(const ModelRecord& model) {
  return model.*kRun<Record>.count;
}

template <typename Record>
void SetRun(ModelRecord& model, size_t first, size_t count) {
  if (std::is_same_v<Record, MaterialSlot> && count == 0) first = ModelRecord::kNoSlot;
  auto& firstField = model.*kRun<Record>.first;
  auto& countField = model.*kRun<Record>.count;
  firstField = static_cast<std::remove_reference_t<decltype(firstField)>>(first);
  countField = static_cast<std::remove_reference_t<decltype(countField)>>(count);
}

/// Empty when the record names a run that is not in the pool.
template <typename Record>
std::span<Record> StoredRun(const ModelRecord& model) {
  RecordPool<Record>& pool = PoolOf<Record>();
  const size_t first = RunFirst<Record>(model);
  const size_t count = RunCount<Record>(model);
  return pool.Contains(first, count) ? pool.Span(first, count) : std::span<Record>();
}

/// A stored or scratch model's run. Whoever writes to it renews the geometry version.
template <typename Record>
std::span<Record> RunOf(ModelId model) {
  if (model == kScratchModel) {
    const size_t count = RunCount<Record>(GetGeometryStore().scratchModel);
    return ScratchOf<Record>().First(count <= kRun<Record>.scratchLimit ? count : 0);
  }
  const ModelRecord* stored = ModelRecordAt(model);
  return stored ? StoredRun<Record>(*stored) : std::span<Record>();
}

/// Null for a bad handle or index, and when the scratch model cannot grow to hold the index.
template <typename Record>
Record* FindRecord(ModelId model, int index) {
  const auto at = static_cast<size_t>(index);
  if (model == kScratchModel) {
    return at < kRun<Record>.scratchLimit ? ScratchOf<Record>().At(at) : nullptr;
  }
  const std::span<Record> run = RunOf<Record>(model);
  return at < run.size() ? &run[at] : nullptr;
}

template <typename Record>
std::optional<Record> ReadRecord(ModelId model, int index) {
  const Record* record = FindRecord<Record>(model, index);
  return record ? std::optional(*record) : std::nullopt;
}

template <typename Record>
bool WriteRecord(ModelId model, int index, Record record) {
  Record* stored = FindRecord<Record>(model, index);
  if (!stored) return false;
  *stored = record;
  RenewGeometryVersion(GetModel(model));
  return true;
}

/// The model whose run holds a record of the pool, or none.
template <typename Record>
ModelId OwnerOf(size_t index) {
  const auto owns = [index](ModelId id) {
    const ModelRecord& model = GetModel(id);
    return index >= RunFirst<Record>(model) &&
           index - RunFirst<Record>(model) < RunCount<Record>(model);
  };
  ModelId& lastOwner = GetGeometryStore().lastOwner;
  if (owns(lastOwner)) return lastOwner;
  for (const ModelId model : StoredModels()) {
    if (owns(model)) return lastOwner = model;
  }
  return {};
}

/// Writes a record by its place in the whole pool.
template <typename Record>
bool StoreRecord(size_t index, const Record& record) {
  Record* stored = PoolOf<Record>().Find(index);
  if (!stored) return false;
  *stored = record;
  RenewGeometryVersion(GetModel(OwnerOf<Record>(index)));
  return true;
}

template <typename Record>
[[nodiscard]] bool ReserveRecords(size_t extra) {
  return ReserveInSteps(PoolOf<Record>(), extra, kRun<Record>.growthStep, kRun<Record>.poolLimit);
}

/// Tells the models behind `id`'s run that its end has moved.
template <typename Record>
void ShiftRunsBehind(ModelId id, size_t oldEnd, size_t newEnd) {
  for (const ModelId otherId : StoredModels()) {
    ModelRecord& other = GetModel(otherId);
    const size_t first = RunFirst<Record>(other);
    const size_t count = RunCount<Record>(other);
    const bool behind = kRun<Record>.inModelOrder ? otherId > id : count != 0 && first >= oldEnd;
    if (behind) SetRun<Record>(other, first - oldEnd + newEnd, count);
  }
}

/// Lengthens or shortens a stored model's run to `count`, by inserting blank records or removing
/// records at `position`, and moves the runs that lie behind it. The room must have been reserved.
template <typename Record>
void ResizeRun(ModelId id, size_t position, size_t count) {
  RecordPool<Record>& pool = PoolOf<Record>();
  ModelRecord& model = GetModel(id);
  const size_t oldCount = RunCount<Record>(model);
  if (count == oldCount) return;
  const bool placed = kRun<Record>.inModelOrder || oldCount != 0;
  const size_t first = placed ? RunFirst<Record>(model) : pool.size();

  if (count < oldCount) {
    pool.Erase(first + position, oldCount - count);
  } else {
    const size_t oldSize = pool.size();
    std::ignore = pool.Resize(oldSize + count - oldCount);
    Record* gap = pool.begin() + first + position;
    std::fill(gap, std::copy_backward(gap, pool.begin() + oldSize, pool.end()), Record{});
  }

  // Loading adds layers to one model after another, each time at the end of the pool.
  const bool isLast = !kRun<Record>.inModelOrder && first + count == pool.size();
  if (!isLast) ShiftRunsBehind<Record>(id, first + oldCount, first + count);
  SetRun<Record>(model, first, count);
  RenewGeometryVersion(model);
}

/// Moves the runs down over the records that no model owns, keeping their order in the pool. Only a
/// pool that is not in model order needs memory for this, and such a pool may keep its gaps.
template <typename Record>
void CloseGaps() {
  RecordPool<Record>& pool = PoolOf<Record>();
  size_t end = std::is_same_v<Record, VertexRecord> ? 1 : 0;  // Vertex 0 is reserved.
  const auto moveDown = [&](ModelId id) {
    ModelRecord& model = GetModel(id);
    const std::span<Record> run = StoredRun<Record>(model);
    if (RunFirst<Record>(model) != end) std::ranges::copy(run, pool.begin() + end);
    SetRun<Record>(model, end, run.size());
    end += run.size();
  };

  if (kRun<Record>.inModelOrder) {
    std::ranges::for_each(StoredModels(), moveDown);
  } else {
    std::vector<ModelId> owners;
    for (const ModelId id : StoredModels()) {
      if (RunCount<Record>(GetModel(id)) != 0) owners.push_back(id);
    }
    std::ranges::sort(owners, {}, [](ModelId id) { return RunFirst<Record>(GetModel(id)); });
    std::ranges::for_each(owners, moveDown);
  }
  pool.Truncate(end);
}

/// The scratch model's runs. Nothing without an open build, for counts beyond the builder's limits
/// and when memory is short.
std::optional<MeshView> ScratchMesh();

/// Adds a model with its mesh object, and counts its material uses; or else changes nothing.
std::optional<BuiltModel> AddModelWithObject(const ModelRecord& record, const MeshView& mesh,
                                             ObjectId slot, Flags<CreationFlag> flags);

}  // namespace loomcast
