// Giving corners one more layer of texture coordinates.
//
// New coordinates are zero and come after those that a corner has. Slots and the polygons' slot
// counts are the caller's to add. False means that nothing has changed.

#pragma once

#include "engine/scene/ids.h"

namespace loomcast {

/// For `count` corners from `corner` on, which start with those of `polygon`. They have `layers`
/// coordinates each so far, one corner's after another's.
[[nodiscard]] bool AddCornerTextureCoords(ModelId model, int polygon, int corner, int count,
                                          int layers);

/// For all the corners of a model in which each has `layers` coordinates.
[[nodiscard]] bool AddTextureCoordLayer(ModelId model, int layers);

}  // namespace loomcast
