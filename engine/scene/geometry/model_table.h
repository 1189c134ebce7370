// The table of models: access, adding, replacing and deleting.
//
// Deleting a model moves every later one down, and renumbers the objects that show them. References
// into the table last until it next changes size.

#pragma once

#include <algorithm>
#include <optional>
#include <ranges>

#include "engine/scene/geometry/geometry_records.h"
#include "engine/scene/ids.h"
#include "engine/scene/object/object_table.h"

namespace loomcast {

/// The reserved model included.
inline constexpr int kMaxModels = 0x7FFF;

/// Always there and always empty.
inline constexpr ModelId kReservedModel{0};

int ModelCount();

/// Whether there is any model but the reserved one.
inline bool IsModelCountNotOne() { return ModelCount() != 1; }

/// The handle of every model but the reserved one, ascending.
inline auto StoredModels() {
  return std::views::iota(1, std::max(ModelCount(), 1)) |
         std::views::transform([](int index) { return ModelId(index); });
}

/// Null for a bad handle, the scratch model's included.
ModelRecord* ModelRecordAt(ModelId model);

/// Never fails: a bad handle gives a blank record (see `BlankRecord`).
ModelRecord& GetModel(ModelId model);

std::optional<ModelRecord> ReadModel(ModelId model);

/// Stores a whole record, whose runs the caller keeps true. The geometry version is the store's
/// own, and changes only if the runs do. False for a bad handle.
bool WriteModel(ModelId model, const ModelRecord& record);

/// Says that vertices have moved: the corner normals are stale and the geometry version is new.
/// False for a bad handle.
bool MarkModelVerticesChanged(ModelId model);

/// The lowest live mesh object that shows the model, or none.
ObjectId FindObjectOfModel(ModelId model);

/// Adds a model with a copy of the mesh, which must not lie in the store's pools. The record's runs
/// are ignored. It makes no object, checks no index and counts no material use. None, with nothing
/// changed, when a limit would be passed or memory is short.
[[nodiscard]] ModelId AppendModel(ModelRecord record, const MeshView& mesh);

/// Makes `target` a copy of another model or of the scratch model, and moves the material uses
/// over. False, with nothing changed, for a bad handle, a passed limit or lack of memory. It ends
/// any open build either way.
[[nodiscard]] bool ReplaceModelGeometry(ModelId source, ModelId target);

/// Deletes a model and every object that shows it; with notice, the first of them is erased from
/// the views. False for a bad handle and for the reserved model.
bool DeleteModel(ModelId model, ScriptNotice notice = ScriptNotice::Send);

/// Deletes the models that are marked for deletion, and any object that still shows one.
void PurgeMarkedModels();

}  // namespace loomcast
