// Pages to turn.
#pragma once

#include <vector>

#include "engine/core/vector.h"
#include "engine/scene/ids.h"

namespace loomcast {

using PageContour = std::vector<Vec2>;

/// Anticlockwise from the lower left corner.
PageContour PageRectangle(Vec2 low, Vec2 high);

/// The two texture coordinates that `AddPage` gives a point. Each tells where the point lay.
Vec3 PageTextureCoord(Vec2 point, int layer);
Vec2 PagePointOf(Vec3 firstCoord);

/// A mesh named "Page" in the plane z = 0, with two texture layers. Later contours are holes.
ObjectId AddPage(const std::vector<PageContour>& contours);

}  // namespace loomcast
