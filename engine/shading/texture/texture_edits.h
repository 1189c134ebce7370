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

/// Moves the use counts of pictures' texture caches. A count at 0 stays at 0.
void AdjustImageRefCount(ImageHandle picture, uint16_t change);

}  // namespace loomcast
