// Centres of objects and selections.
//
// A visible mesh counts with its model's stored bounding box, and a visible light or camera with
// its position. Where nothing counts, the centre is the origin.

#pragma once

#include <array>

#include "engine/core/vector.h"

namespace loomcast {

/// The low-z face and then the high-z face, each as (low x, low y), (low, high), (high, high),
/// (high, low).
std::array<Vec3, 8> GetBoxCorners(const Box3& box);

enum class BoundsSpace {
  World,
  /// That of the selected object. When several are selected, every object counts in its own.
  Object,
};

/// Centre of the box round the selected objects and their descendants.
Vec3 GetSelectionBoundsCentre(BoundsSpace space);

/// Centre of the box round the current object and its descendants, in that object's own space.
Vec3 GetCurrentObjectCentre();

}  // namespace loomcast
