// The scene of the shadow tests: a box in front of a wall, seen by the default camera at
// `kTargetSize`, and the geometry that says where its shadow must fall.
#pragma once

#include "engine/core/vector.h"

namespace loomcast {

inline constexpr float kWallZ = -60;
inline constexpr Box3 kShadowBox{{-25, -15, -10}, {20, 30, 25}};

/// Where the pixel's ray from the default camera meets the wall. One unit of the plane z = 0 is one
/// pixel, and the eye looks down -z from the target distance.
Vec3d WallPointOf(int column, int row);

/// Whether the segment from `p` to the light's end passes through `box`.
bool BoxShadows(Vec3d p, Vec3d light, const Box3& box = kShadowBox);

/// Whether the pixel lies within `grow` pixels of the image of the box's front face, which holds
/// the images of its other faces.
bool InsideBoxImage(int column, int row, double grow);

}  // namespace loomcast
