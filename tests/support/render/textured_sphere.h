// A smooth sphere of quadrilaterals for the reflection tests.
#pragma once

#include <vector>

#include "engine/scene/ids.h"

namespace loomcast {

/// A sphere of `radius` round the origin, cut into `slices` round y and `stacks` from +y down to
/// -y, every face a layer of each of `materials`, with texture coordinates of its own for each.
/// The materials' use counts are raised for it.
ObjectId AddTexturedSphere(float radius, int slices, int stacks,
                           const std::vector<MaterialId>& materials);

}  // namespace loomcast
