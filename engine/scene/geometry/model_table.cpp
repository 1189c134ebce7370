/*
 * Keeps the model table, the runs in the pools and the handles that name models in step. A handle
 * is a place in the table, so a removal closes the gap and renumbers the later models, then
 * updates the objects and the current model to match. Appending and replacing reserve their memory
 * before they change stored geometry, which lets them fail without a half-made model. Both kinds
 * of deletion go through the same removal routine.
 */
#include "engine/scene/geometry/model_table.h"

#include <algorithm>
#include <vector>

#include "engine/core/blank_record.h"
#include "engine/core/scope_guard.h"
#include "engine/scene/geometry/runs.h"
#include "engine/scene/hooks.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/object_redraw.h"
#include "engine/scene/scene.h"

namespace loomcast {
namespace {

/// A deletion gives a pool's spare memory back once there is more than this.
constexpr size_t kMaxSpareBytes = 100000;

ModelRecord* FindModel(ModelId model) {
  // The scratch model lives outside the table, so its handle has to be caught before the lookup.
  return model == kScratchModel ? &GetGeometryStore().scratchModel : ModelRecordAt(model);
}

bool IsStoredModel(ModelId model) { return model != kReservedModel && ModelRecordAt(model); }

void CopyRunPlaces(const ModelRecord& from, ModelRecord& to) {
  ForEachKind([&]<typename Record>() {
    to.*kRun<Record>.first = from.*kRun<Record>.first;
    to.*kRun<Record>.count = from.*kRun<Record>.count;
  });
}

/// Additions come first, so that a material in both runs never falls out of use on the way.
void MoveMaterialUses(std::span<const MaterialSlot> from, std::span<const MaterialSlot> to) {
  // The common start is skipped. Going from A, B, C to A, D leaves A alone, adds D, then releases
  // B and C.
  const auto [released, added] = std::ranges::mismatch(from, to);
  for (const MaterialId material : std::span(added, to.end()))
    ChangeMaterialUse(material, UseChange::Add);
  for (const MaterialId material : std::span(released, from.end()))
    ChangeMaterialUse(material, UseChange::Release);
}

void ReleaseGeometryOfRemovedModels() {
  ForEachKind([]<typename Record>() {
    CloseGaps<Record>();
    RecordPool<Record>& pool = PoolOf<Record>();
    // Smaller amounts stay with the pool, where later additions can use them without a new
    // allocation.
    if ((pool.Capacity() - pool.size()) * sizeof(Record) > kMaxSpareBytes) pool.ShrinkToFit();
  });
}

/// Removes the stored models that `doomed` picks, with the objects that show them.
void RemoveModels(ScriptNotice notice, auto doomed) {
  // Indexed by old handle, with an empty handle for a doomed model. If 2 of the models 1 to 3
  // goes, the entries are 0, 1, none, 2.
  std::vector<ModelId> newHandles = {kReservedModel};
  int kept = 1;
  for (const ModelId model : StoredModels())
    newHandles.push_back(doomed(model) ? ModelId() : ModelId(kept++));
  const auto renumbered = [&](ModelId model) {
    // A handle outside the table, such as one added later, comes back as it is.
    return model.Index() < newHandles.size() ? newHandles[model.Index()] : model;
  };
  MarkGeometryChanged();
  if (kept >= ModelCount()) return;

  // Objects go while the table is still in its old order, since their handles are looked up in it.
  for (const ObjectId object : ObjectsInUse()) {
    const ModelId model = GetSceneObject(object).Model();
    if (model && !renumbered(model)) DeleteSceneObject(object, notice);
  }

  // From the last down, so that each notice is in the numbering that the observer has by then.
  for (const ModelId model : StoredModels() | std::views::reverse) {
    if (renumbered(model)) continue;
    Observer().ScriptModelDeleted(model);
    // The slots must be read before the table closes up and the record is overwritten.
    MoveMaterialUses(ModelMaterialSlots(model), {});
  }

  // Close up the table.
  for (const ModelId model : StoredModels()) {
    // New handles are never above old ones, so going upwards overwrites no record that is still
    // needed.
    if (renumbered(model)) GetModel(renumbered(model)) = GetModel(model);
  }
  GetGeometryStore().models.Truncate(static_cast<size_t>(kept));

  // Follow with everything that names a model.
  for (const ObjectId object : ObjectsInUse()) {
    ObjectRecord& record = GetSceneObject(object);
    if (record.Model()) record.typeIndex = renumbered(record.Model()).Index();
  }
  // When the current model itself was removed, this sets an empty handle.
  if (renumbered(CurrentModel()) != CurrentModel()) SetCurrentModel(renumbered(CurrentModel()));

  // Last, because it can run out of memory.
  ReleaseGeometryOfRemovedModels();
}

}  // namespace

int ModelCount() { return static_cast<int>(GetGeometryStore().models.size()); }

ModelRecord* ModelRecordAt(ModelId model) { return GetGeometryStore().models.Find(model.Index()); }

ModelRecord& GetModel(ModelId model) {
  if (ModelRecord* record = FindModel(model)) return *record;
  // Writing to this record reaches no stored model.
  static BlankRecord<ModelRecord> blank;
  return blank.Get(!model);
}

std::optional<ModelRecord> ReadModel(ModelId model) {
  const ModelRecord* record = FindModel(model);
  return record ? std::optional(*record) : std::nullopt;
}

bool WriteModel(ModelId model, const ModelRecord& record) {
  ModelRecord* stored = FindModel(model);
  if (!stored) return false;
  ModelRecord withOldRuns = record;
  // With the stored run places put in, the copy can differ from `record` only in where its runs
  // start or how long they are.
  CopyRunPlaces(*stored, withOldRuns);
  const bool runsChanged = withOldRuns != record;
  const uint64_t version = stored->geometryVersion;
  *stored = record;
  // The version in `record` is ignored, since a record read earlier and written back would
  // otherwise revive an old one.
  stored->geometryVersion = version;
  if (runsChanged) RenewGeometryVersion(*stored);
  return true;
}

bool MarkModelVerticesChanged(ModelId model) {
  ModelRecord* record = FindModel(model);
  if (!record) return false;
  record->flags.Clear(ModelFlag::NormalsValid);
  RenewGeometryVersion(*record);
  return true;
}

ObjectId FindObjectOfModel(ModelId model) {
  // Without this, an empty handle would match the first object that has no model.
  if (!model) return {};
  for (const ObjectId object : ObjectsInUse()) {
    if (GetSceneObject(object).Model() == model) return object;
  }
  return {};
}

ModelId AppendModel(ModelRecord record, const MeshView& mesh) {
  const bool roomy = ReserveGeometry({.models = 1}) &&
                     AllRuns(mesh, [&]<typename Record>(std::span<const Record> run) {
                       // The run starts at the pool's present end, which is where `Append` puts
                       // the records further down.
                       SetRun<Record>(record, PoolOf<Record>().size(), run.size());
                       // A count too large for its field reads back as another number, and the
                       // append is refused.
                       const bool countFits = RunCount<Record>(record) == run.size();
                       return countFits && ReserveRecords<Record>(run.size());
                     });
  if (!roomy) return {};

  // With the room reserved, none of these can fail.
  AllRuns(mesh, []<typename Record>(std::span<const Record> run) {
    return PoolOf<Record>().Append(run);
  });
  // The record may be a copy of another model's, and must not share its version.
  RenewGeometryVersion(record);
  std::ignore = GetGeometryStore().models.Append(record);
  return ModelId(ModelCount() - 1);
}

bool ReplaceModelGeometry(ModelId source, ModelId target) {
  // Any build ends here, even when the replacement is refused.
  const ScopeGuard endBuild(EndModelBuild);
  const bool sourceIsGood =
      source == kScratchModel ? ScratchMesh().has_value() : ModelRecordAt(source) != nullptr;
  if (!sourceIsGood || !IsStoredModel(target)) return false;
  if (source == target) return true;

  // Get all the memory first. Growing a pool may move it, so no run is looked at until afterwards.
  ModelRecord record = GetModel(source);
  ModelRecord& stored = GetModel(target);
  bool roomy = true;
  ForEachKind([&]<typename Record>() {
    const size_t count = RunCount<Record>(record);
    // Only growth needs room: from 10 records to 25 it is 15, and from 25 to 10 it is 0 instead of
    // an unsigned wrap.
    roomy = roomy && ReserveRecords<Record>(count - std::min(count, RunCount<Record>(stored)));
  });
  if (!roomy) return false;

  // Has to come before the resize, which would lose the target's old slots.
  MoveMaterialUses(ModelMaterialSlots(target), ModelMaterialSlots(source));
  ForEachKind([&]<typename Record>() {
    const size_t count = RunCount<Record>(record);
    ResizeRun<Record>(target, std::min(count, RunCount<Record>(stored)), count);
    // The source run is looked up after the resize, because that can move it.
    std::ranges::copy(RunOf<Record>(source), StoredRun<Record>(stored).begin());
  });
  // The record still holds the source's run places. Storing it without the target's own would make
  // both models share one set of records.
  CopyRunPlaces(stored, record);
  stored = record;
  RenewGeometryVersion(stored);
  return true;
}

bool DeleteModel(ModelId model, ScriptNotice notice) {
  if (!IsStoredModel(model)) return false;
  if (notice == ScriptNotice::Send && FindObjectOfModel(model)) {
    SetCurrentModel(model);
    DeleteCurrentModelObject();
  }
  // Takes whatever other objects still show the model, and does the whole job when no notice is
  // sent.
  RemoveModels(notice, [model](ModelId other) { return other == model; });
  return true;
}

void PurgeMarkedModels() {
  // The flag is read once for a model, while the new handles are worked out and before any record
  // moves.
  RemoveModels(ScriptNotice::Send, [](ModelId model) {
    return GetModel(model).flags.Has(ModelFlag::MarkedForDeletion);
  });
}

}  // namespace loomcast
