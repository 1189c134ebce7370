/*
 * Takes slots and layers of texture coordinates out of the stored models and corrects the indices
 * that pointed past them. Each removal goes through a `Renumbering`: choose the records that stay,
 * perhaps keep a few more, move them down, then translate old indices. The full compaction first
 * corrects objects and polygons while marks and slots still exist, then treats each model's
 * coordinates before its slots, and frees the material records after that. Working memory is taken
 * before the first change, so a shortage cannot leave the job half done.
 */
#include "engine/scene/material/material_compaction.h"

#include <algorithm>
#include <numeric>

#include "engine/scene/geometry/faces.h"
#include "engine/scene/geometry/runs.h"
#include "engine/scene/hooks.h"
#include "engine/scene/material/material_store.h"

namespace loomcast {
namespace {

/// Takes records out of one run after another, and tells where the others went.
class Renumbering {
 public:
  /// Gets the memory for the longest run of coordinates or slots; nothing after this can fail.
  [[nodiscard]] bool Allocate() {
    // Runs only shrink from here on, so the longest one now is long enough for every model.
    size_t longest = 0;
    for (const ModelId model : StoredModels()) {
      longest =
          std::max({longest, ModelTextureCoords(model).size(), ModelMaterialSlots(model).size()});
    }
    // The extra entry receives the total when the sums are formed, so the index just past a run
    // can be translated too.
    return entries_.Resize(longest + 1);
  }

  /// Starts on a run by keeping the records that are not `deleted`. False when that is all of them.
  template <typename Record>
  bool Choose(std::span<const Record> run, auto deleted) {
    size_ = run.size();
    std::ranges::transform(run, entries_.begin(),
                           [&](const Record& record) { return deleted(record) ? 0u : 1u; });
    entries_[size_] = 0;
    return std::ranges::any_of(run, deleted);
  }

  // Overrules a deletion, so it has to come between `Choose` and `Apply`. An index past the run is
  // ignored.
  void Keep(size_t index) {
    if (index < size_) entries_[index] = 1;
  }

  /// Moves the kept records down and shortens the run where it lies. What is left behind is blank.
  template <typename Record>
  void Apply(ModelId model) {
    ModelRecord& record = GetModel(model);
    const std::span<Record> run = StoredRun<Record>(record);
    size_t kept = 0;
    for (size_t index = 0; index < size_; ++index) {
      // `kept` never passes `index`, so no record is overwritten before it has been moved.
      if (entries_[index] != 0) run[kept++] = run[index];
    }
    std::ranges::fill(run.subspan(kept), Record{});
    SetRun<Record>(record, RunFirst<Record>(record), kept);
    RenewGeometryVersion(record);
    // Turns the marks into sums in place, once the loop above is done with them. Marks 1, 0, 1, 1,
    // 0 and the end entry become 0, 1, 1, 2, 3, 3: old index 3 is now 2, and the old end, 5, is
    // now 3.
    std::exclusive_scan(entries_.begin(), entries_.begin() + size_ + 1, entries_.begin(), 0u);
  }

  /// After `Apply`: how many of the records before `index` were kept.
  uint32_t KeptBefore(size_t index) const { return entries_[std::min(index, size_)]; }

 private:
  /// 1 for each record that stays; after `Apply`, the running sums of those.
  RecordPool<uint32_t> entries_;
  // The length of the run before `Apply`, which `KeptBefore` still needs afterwards to clamp old
  // indices.
  size_t size_ = 0;
};

/// The material, if it is marked for deletion.
const MaterialRecord* FindMarked(MaterialId material) {
  const MaterialRecord* record = MaterialRecordAt(material);
  return record && record->flags.Has(MaterialFlag::MarkedForDeletion) ? record : nullptr;
}

std::span<const MaterialSlot> LayersOf(const PolygonRecord& polygon,
                                       std::span<const MaterialSlot> slots) {
  // Both ends are clamped to the run: with 5 slots, a first slot of 3 and a count of 4 give 2
  // layers, and a first slot past the end gives none.
  const size_t first = std::min<size_t>(polygon.firstSlot, slots.size());
  return slots.subspan(first, std::min<size_t>(polygon.slotCount, slots.size() - first));
}

/// The polygon flags that the marked materials among these account for.
Flags<PolygonFlag> MappedFlagsOfMarked(std::span<const MaterialSlot> slots) {
  Flags<PolygonFlag> flags;
  for (const MaterialId slot : slots) {
    const MaterialRecord* material = FindMarked(slot);
    if (!material || material->mappingKind == MappingKind::None) continue;
    flags.Set(material->HasRenderedPicture() ? PolygonFlag::RenderedMapped
                                             : PolygonFlag::SphereMapped);
  }
  return flags;
}

void AccumulateUnmarked(Flags<MaterialFeature>& features, std::span<const MaterialSlot> slots) {
  for (const MaterialId slot : slots) {
    const MaterialRecord* material = MaterialRecordAt(slot);
    if (material && !FindMarked(slot)) AccumulateMaterialFlags(features, *material);
  }
}

/// Makes a mesh object and its polygons describe only the materials that stay.
void ForgetMarkedMaterials(ObjectRecord& object) {
  const ModelId model = object.Model();
  const std::span<const MaterialSlot> slots = ModelMaterialSlots(model);
  if (slots.empty()) return;

  // With polygon materials, each polygon answers for its own layers. Otherwise the slots cover the
  // whole object, and a marked one takes its flags from every polygon.
  const bool perPolygon = object.flags.Has(ObjectFlag::PolygonMaterials);
  const Flags<PolygonFlag> lostByAll =
      perPolygon ? Flags<PolygonFlag>() : MappedFlagsOfMarked(slots);
  object.materialFeatures = {};
  if (!perPolygon) AccumulateUnmarked(object.materialFeatures, slots);
  for (const Face face : ModelFaces(model)) {
    PolygonRecord polygon = face.polygon;
    if (perPolygon) AccumulateUnmarked(object.materialFeatures, LayersOf(polygon, slots));
    polygon.flags.Clear(lostByAll | MappedFlagsOfMarked(LayersOf(polygon, slots)));
    if (polygon != face.polygon) WritePolygon(model, face.index, polygon);
  }
}

void MarkCoordsOfMarkedMaterials(ModelId model) {
  const std::span<const MaterialSlot> slots = ModelMaterialSlots(model);
  // Leaves before asking for write access when no slot is affected.
  if (std::ranges::none_of(slots, FindMarked)) return;
  const std::span<TextureCoordRecord> coords = EditModelTextureCoords(model);
  for (const Face face : ModelFaces(model)) {
    const std::span<const MaterialSlot> layers = LayersOf(face.polygon, slots);
    for (size_t layer = 0; layer < layers.size(); ++layer) {
      if (!FindMarked(layers[layer])) continue;
      for (const CornerRecord& corner : face.corners) {
        // A corner's layers lie one after another from its first coordinate: with a first of 12,
        // layer 2 is coordinate 14.
        const size_t index = corner.firstTextureCoord + layer;
        if (index < coords.size()) coords[index].u = TextureCoordRecord::kDeleted;
      }
    }
  }
}

// The mark replaces `u` itself, so a marked coordinate has lost its old value.
bool IsDeleted(const TextureCoordRecord& coord) { return coord.u == TextureCoordRecord::kDeleted; }

void RemoveDeletedCoordsOf(ModelId model, Renumbering& renumbering) {
  const std::span<const TextureCoordRecord> coords = ModelTextureCoords(model);
  if (!renumbering.Choose(coords, IsDeleted)) return;

  // A polygon has the same layers at every corner, so a layer goes only if all corners agree.
  const std::span<PolygonRecord> polygons = EditModelPolygons(model);
  for (const Face face : ModelFaces(model)) {
    uint16_t layers = 0;
    for (size_t layer = 0; layer < face.polygon.slotCount; ++layer) {
      const auto deletedAt = [&](const CornerRecord& corner) {
        const size_t index = corner.firstTextureCoord + layer;
        // A coordinate outside the run counts as deleted, since there is nothing to keep.
        return index >= coords.size() || IsDeleted(coords[index]);
      };
      // One corner that still has the layer saves it at all of them, even where the coordinate is
      // marked.
      if (std::ranges::all_of(face.corners, deletedAt)) continue;
      for (const CornerRecord& corner : face.corners)
        renumbering.Keep(corner.firstTextureCoord + layer);
      ++layers;
    }
    PolygonRecord& polygon = polygons[static_cast<size_t>(face.index)];
    // This tests the old count, so it must precede the assignment below; a polygon that had no
    // layers to begin with keeps its flag.
    if (layers == 0 && polygon.slotCount != 0) polygon.flags.Clear(PolygonFlag::Textured);
    polygon.slotCount = layers;
  }

  renumbering.Apply<TextureCoordRecord>(model);
  for (CornerRecord& corner : EditModelCorners(model)) {
    // If the first coordinate itself went, this yields the new place of the next one that stayed,
    // where the remaining layers now start.
    corner.firstTextureCoord = renumbering.KeptBefore(corner.firstTextureCoord);
  }
}

void RemoveDeletedSlotsOf(ModelId model, DeletedSlots which, Renumbering& renumbering) {
  const auto deleted = [which](MaterialSlot slot) {
    return !slot || (which == DeletedSlots::EmptyOrMarked && FindMarked(slot));
  };
  if (!renumbering.Choose(ModelMaterialSlots(model), deleted)) return;
  renumbering.Apply<MaterialSlot>(model);

  ModelRecord& record = GetModel(model);
  // Translated like an index, the count becomes the number of leading slots that stayed. That is
  // never more than before, so the cast loses nothing.
  record.modelSlotCount = static_cast<uint8_t>(renumbering.KeptBefore(record.modelSlotCount));
  for (PolygonRecord& polygon : EditModelPolygons(model)) {
    // This value means that the polygon has no slot, and must not be renumbered into an ordinary
    // index.
    if (polygon.firstSlot == ModelRecord::kNoSlot) continue;
    polygon.firstSlot = static_cast<uint16_t>(renumbering.KeptBefore(polygon.firstSlot));
    // The layers normally went with their coordinates; those that had none must still fit.
    const auto slotsLeft = static_cast<uint16_t>(record.materialSlotCount - polygon.firstSlot);
    // For example, a polygon with first slot 2 and count 2 in a run of 4 whose last slot goes: 3
    // slots remain, 1 is left from slot 2 on, and the count drops to 1.
    polygon.slotCount = std::min(polygon.slotCount, slotsLeft);
  }
}

void ClearDanglingMask(MaterialRecord& material) {
  if (material.useCount == 0) return;
  const MaterialRecord* mask = MaterialRecordAt(material.mask);
  if (!mask || mask->useCount == 0) material.mask = {};
}

}  // namespace

bool CompactMarkedMaterials() {
  Renumbering renumbering;
  if (!renumbering.Allocate()) return false;

  // Reads the marks and the slots, so it must run before the loop below removes the slots.
  for (const ObjectId object : ObjectsInUse()) ForgetMarkedMaterials(GetSceneObject(object));
  for (const ModelId model : StoredModels()) {
    MarkCoordsOfMarkedMaterials(model);
    RemoveDeletedCoordsOf(model, renumbering);
    RemoveDeletedSlotsOf(model, DeletedSlots::EmptyOrMarked, renumbering);
  }

  for (MaterialRecord& material : Materials()) {
    if (!material.flags.Has(MaterialFlag::MarkedForDeletion)) continue;
    // The clearing of masks below knows a removed material by its zero count, so this must come
    // first.
    material.useCount = 0;
    // The mark may go only now, because the removal of coordinates and slots above looks for it.
    material.flags.Clear({MaterialFlag::InUse, MaterialFlag::MarkedForDeletion});
  }
  ClearDanglingMaterialLinks();
  CompactTextureCoordBlocks();
  Authoring().RecordEdit(SceneEdit::CompactScene, {});
  return true;
}

bool RemoveDeletedTextureCoords(ModelId model) {
  Renumbering renumbering;
  if (!renumbering.Allocate()) return false;
  // An unknown model is no failure: nothing changes and the result is still true.
  if (ModelRecordAt(model)) RemoveDeletedCoordsOf(model, renumbering);
  return true;
}

bool RemoveDeletedTextureCoords() {
  Renumbering renumbering;
  if (!renumbering.Allocate()) return false;
  for (const ModelId model : StoredModels()) RemoveDeletedCoordsOf(model, renumbering);
  return true;
}

void CompactTextureCoordBlocks() {
  // Closing the gaps first gathers the spare room behind the last run, where shrinking can give it
  // up.
  CloseGaps<TextureCoordRecord>();
  PoolOf<TextureCoordRecord>().ShrinkToFit();
}

bool RemoveDeletedMaterialSlots(DeletedSlots which) {
  Renumbering renumbering;
  if (!renumbering.Allocate()) return false;
  // Polygon counts are only clamped here, not lowered layer by layer, so the coordinates of those
  // layers should have been removed before.
  for (const ModelId model : StoredModels()) RemoveDeletedSlotsOf(model, which, renumbering);
  return true;
}

// One pass is enough in any order, since clearing a mask changes no use count.
void ClearDanglingMaterialLinks() { std::ranges::for_each(Materials(), ClearDanglingMask); }

void ClearDanglingMaterialLinks(ModelId model) {
  const std::span<const MaterialSlot> slots = ModelMaterialSlots(model);
  if (slots.empty()) return;
  // Walks the material table by index, not the slots: if these name materials 4, 9 and 6, it
  // visits 4, 5 and 6.
  for (int index = slots.front().Index(); index <= slots.back().Index(); ++index) {
    if (MaterialRecord* material = MaterialRecordAt(MaterialId(index)))
      ClearDanglingMask(*material);
  }
}

}  // namespace loomcast
