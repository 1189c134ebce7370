// Bounding boxes and polygon normals, in model space.

#pragma once

#include <optional>

#include "engine/core/vector.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// Fits a stored model's box to its vertices and sets `ModelFlag::BoundsValid`. Without vertices
/// the box is the origin.
void ComputeModelBounds(ModelId model);

struct PolygonNormal {
  Vec3 normal;  ///< Of unit length, towards the side from which the corners run anticlockwise.

  bool FacesNegativeZ() const { return normal.z < 0; }
};

/// By Newell's method, so the polygon need be neither convex nor quite flat. Nothing when it has
/// next to no area.
std::optional<PolygonNormal> ComputePolygonNormal(ModelId model, int polygon);

}  // namespace loomcast
