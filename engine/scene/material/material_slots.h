// How models reach materials: each owns a run of slots, and a slot names a material.
//
// A model's first `modelSlotCount` slots cover all of it; polygons name runs within its slots. A
// `slot` counts through the whole pool, an `index` or `position` from the model's first slot. Only
// the functions that say so change the materials' use counts.

#pragma once

#include <cstdint>
#include <optional>

#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/material/material_store.h"

namespace loomcast {

/// None past the pool, and for a slot that is marked deleted.
MaterialId GetSlotMaterialIndex(int slot);
std::optional<MaterialSlot> ReadMaterialSlotRecord(int slot);
/// Storing none marks the slot for `RemoveDeletedMaterialSlots`.
bool WriteMaterialSlotRecord(int slot, MaterialSlot material);

/// The material that a slot names.
std::optional<MaterialRecord> ReadSlotMaterial(int slot);
bool WriteSlotMaterial(int slot, const MaterialRecord& record);

std::optional<MaterialSlot> GetModelMaterialSlot(ModelId model, int index);
bool SetModelMaterialSlot(ModelId model, int index, MaterialSlot material);

/// Inserts a slot, counts its use, and moves up the polygon runs from there on. False, with nothing
/// changed, for a bad model or position, a full pool or lack of memory.
[[nodiscard]] bool InsertModelMaterialSlot(ModelId model, int position, MaterialId material);

/// Inserts a slot as the last of those that cover the whole model.
[[nodiscard]] bool AppendModelMaterialSlot(ModelId model, MaterialId material);

/// `ChangeMaterialUse` for `count` slots from `slot` on.
void AdjustSlotMaterialUses(int slot, int count, UseChange change);

/// Drops all of a model's slots, releasing their uses, and its texture coordinates. False for a bad
/// model.
bool RemoveModelMaterialsAndCoords(ModelId model);

}  // namespace loomcast
