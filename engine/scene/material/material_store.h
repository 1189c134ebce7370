// The table of materials and their use counts.
//
// A material keeps its handle for the life of the scene. Pointers and spans into the table last
// until it next grows.

#pragma once

#include <optional>
#include <span>

#include "engine/image/image_handle.h"
#include "engine/scene/ids.h"
#include "engine/scene/material/material_record.h"

namespace loomcast {

inline constexpr int kMaxMaterials = 0x7FFF;

int MaterialCount();
std::span<MaterialRecord> Materials();

/// Null for a bad handle.
MaterialRecord* MaterialRecordAt(MaterialId material);

/// These copy whole records and count no uses.
std::optional<MaterialRecord> ReadMaterialRecord(MaterialId material);
bool WriteMaterialRecord(MaterialId material, const MaterialRecord& record);

/// Adds blank materials. False when they would pass the limit or memory is short.
[[nodiscard]] bool GrowMaterialPool(int count);

/// Adds the record as it is. None when the table is full or memory is short.
[[nodiscard]] MaterialId AppendMaterial(MaterialRecord record);

/// Drops the materials from `count` on, without releasing their pictures.
void TruncateMaterials(int count);

enum class UseChange { Add, Release };

/// Counts one slot more or fewer. The last release also releases the material's picture. Does
/// nothing for a bad handle, and a count of 0 stays there.
void ChangeMaterialUse(MaterialId material, UseChange change);

/// Counts one user fewer of a registered picture.
void ReleasePictureUse(ImageHandle picture);

/// Empties the table, without releasing the pictures.
void ResetMaterialStore();

}  // namespace loomcast
