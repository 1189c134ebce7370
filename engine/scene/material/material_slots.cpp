/*
 * Keeps a model's run of material slots, the polygons that point into it and the materials' use
 * counts in step. A slot is reached either by its number in the whole pool or by a model and an
 * index, and reading on through it leads to the material it names. Inserting and dropping change
 * run, polygons and counts together, while the plain writes replace one record and count nothing.
 */
#include "engine/scene/material/material_slots.h"

#include <limits>

#include "engine/scene/geometry/runs.h"

namespace loomcast {

MaterialId GetSlotMaterialIndex(int slot) {
  return ReadMaterialSlotRecord(slot).value_or(MaterialId());
}

std::optional<MaterialSlot> ReadMaterialSlotRecord(int slot) {
  const MaterialSlot* record = PoolOf<MaterialSlot>().Find(static_cast<size_t>(slot));
  return record ? std::optional(*record) : std::nullopt;
}

bool WriteMaterialSlotRecord(int slot, MaterialSlot material) {
  return StoreRecord(static_cast<size_t>(slot), material);
}

std::optional<MaterialRecord> ReadSlotMaterial(int slot) {
  return ReadMaterialRecord(GetSlotMaterialIndex(slot));
}

bool WriteSlotMaterial(int slot, const MaterialRecord& record) {
  return WriteMaterialRecord(GetSlotMaterialIndex(slot), record);
}

std::optional<MaterialSlot> GetModelMaterialSlot(ModelId model, int index) {
  return ReadRecord<MaterialSlot>(model, index);
}

bool SetModelMaterialSlot(ModelId model, int index, MaterialSlot material) {
  return WriteRecord(model, index, material);
}

bool InsertModelMaterialSlot(ModelId model, int position, MaterialId material) {
  const ModelRecord* record = model == kReservedModel ? nullptr : ModelRecordAt(model);
  if (!record || position < 0 || position > record->materialSlotCount) return false;
  // Room is secured before the polygons change, so running out of memory leaves them as they were.
  if (!ReserveRecords<MaterialSlot>(1)) return false;

  if (position < record->materialSlotCount) {
    for (PolygonRecord& polygon : EditModelPolygons(model)) {
      // `firstSlot` counts within the model, so a run that starts at or after the new slot must
      // follow its materials: inserting at 2 turns 2 into 3 and leaves 1 alone.
      if (polygon.slotCount != 0 && polygon.firstSlot >= position) ++polygon.firstSlot;
    }
  }
  ResizeRun<MaterialSlot>(model, static_cast<size_t>(position), record->materialSlotCount + 1u);
  SetModelMaterialSlot(model, position, material);
  ChangeMaterialUse(material, UseChange::Add);
  return true;
}

bool AppendModelMaterialSlot(ModelId model, MaterialId material) {
  uint8_t& count = GetModel(model).modelSlotCount;
  if (count == std::numeric_limits<uint8_t>::max()) return false;
  if (!InsertModelMaterialSlot(model, count, material)) return false;
  ++count;
  return true;
}

void AdjustSlotMaterialUses(int slot, int count, UseChange change) {
  for (int index = 0; index < count; ++index)
    ChangeMaterialUse(GetSlotMaterialIndex(slot + index), change);
}

bool RemoveModelMaterialsAndCoords(ModelId model) {
  ModelRecord* record = ModelRecordAt(model);
  if (!record) return false;
  // The release reads the slots to find their materials, so it has to come before the run is
  // emptied.
  AdjustSlotMaterialUses(record->firstMaterialSlot, record->materialSlotCount, UseChange::Release);
  ResizeRun<MaterialSlot>(model, 0, 0);
  ResizeRun<TextureCoordRecord>(model, 0, 0);
  record->modelSlotCount = 0;
  for (PolygonRecord& polygon : EditModelPolygons(model)) {
    polygon.slotCount = 0;
    polygon.flags.Clear(
        {PolygonFlag::Textured, PolygonFlag::SphereMapped, PolygonFlag::RenderedMapped});
  }
  return true;
}

}  // namespace loomcast
