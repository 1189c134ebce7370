// A smooth sphere of quadrilaterals for the reflection tests.
#pragma once

#include "engine/scene/ids.h"

namespace loomcast {

/// A sphere of `radius` round the origin, cut into `slices` round y and `stacks` from +y down to
/// -y, every face a layer of `material` with texture coordinates of its own. The material's use
/// count is raised for it.
ObjectId AddTexturedSphere(float radius, int slices, int stacks, MaterialId material);

}  // namespace loomcast
