// Small edits of the scene on the texture side: finding a material in a run of slots, and moving a
// picture's use count.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/image/image_handle.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// The position within the run of `count` global material slots from `firstSlot` of the first
/// that names `material`; none for an empty run.
[[nodiscard]] std::optional<uint16_t> FindMaterialInSlots(MaterialId material, int firstSlot,
                                                          int count);

/// What `AdjustImageRefCount` does to the use counts; other codes change nothing.
enum class ImageRefChange : uint16_t {
  Raise = 1,
  /// From the picture that the picture mapping holds to this one.
  MoveFromHeld = 2,
  Lower = 3,
};

/// Which materials `ResetTextureFlags` strips; values may be combined.
enum class TextureReset : int {
  /// Materials with a colour map.
  ColourMapped = 1 << 0,
  /// Environment spheres.
  SphereMapped = 1 << 3,
  /// Flat mirrors and rendered environments; either bit.
  RenderedMapped = 1 << 2,
  RenderedMappedToo = 1 << 6,
};

/// Renews the object's material features from the materials of its model's slots. Objects that
/// are not meshes keep theirs; a handle that names no object changes nothing.
void UpdateObjectMaterialSummary(ObjectId object);

/// Strips the materials that `mode` names (`TextureReset` bits) from the models of the current
/// object's subtree: their layers of texture coordinates, their slots and the polygons' mapping
/// flags go, their use counts fall (a reflection picture that nothing shows any more is released),
/// and the subtree's objects renew their material features. The deleted layers are compacted away
/// when memory allows; with `journal` the edit is recorded.
void ResetTextureFlags(int mode, bool journal);

/// Moves the use counts of pictures' texture caches. A count at 0 stays at 0.
void AdjustImageRefCount(ImageHandle picture, uint16_t change);

}  // namespace loomcast
