// Removing materials from the meshes that use them, layer by layer.
//
// Whatever returns false here has run out of memory and changed nothing.

#pragma once

#include "engine/scene/ids.h"

namespace loomcast {

/// Drops every material that is marked for deletion, with its slots, its layers of texture
/// coordinates and the masks that name it, and renews each mesh object's material features. The
/// records stay in the table, free; their pictures are not released.
[[nodiscard]] bool CompactMarkedMaterials();

// Its steps, in order, for callers that mark coordinates and slots themselves.

/// Takes from each polygon the layers whose coordinates are marked deleted, in one model or in all.
/// The runs shrink where they lie.
[[nodiscard]] bool RemoveDeletedTextureCoords(ModelId model);
[[nodiscard]] bool RemoveDeletedTextureCoords();

/// Closes the gaps between the models' runs of texture coordinates, keeping their order.
void CompactTextureCoordBlocks();

enum class DeletedSlots {
  Empty,          ///< Those that name no material.
  EmptyOrMarked,  ///< Also those whose material is marked for deletion.
};

/// Takes the deleted slots out of every model's run. The pool keeps its size.
[[nodiscard]] bool RemoveDeletedMaterialSlots(DeletedSlots which);

/// Clears the masks that name an unused material: everywhere, or in the materials from that of the
/// model's first slot to that of its last.
void ClearDanglingMaterialLinks();
void ClearDanglingMaterialLinks(ModelId model);

}  // namespace loomcast
