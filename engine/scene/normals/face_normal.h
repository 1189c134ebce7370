// The normal of one face, and how normals stand to the eye.

#pragma once

#include "engine/core/matrix.h"
#include "engine/core/vector.h"
#include "engine/scene/ids.h"

namespace loomcast {

/// A sum of normals at unit length; zero when it is too short to have a direction.
Vec3 UnitNormal(Vec3d sum);

struct TriangleNormalResult {
  Vec3 normal;      ///< Of unit length, or zero.
  bool degenerate;  ///< The triangle is too small for its normal to be trusted.
};

/// Points to the side from which the corners run anticlockwise.
TriangleNormalResult TriangleNormal(Vec3 a, Vec3 b, Vec3 c);

/// The unit normal of a polygon whose corners start at the model's corner `firstCorner`, on the
/// side from which they run anticlockwise. Zero for a polygon that has no area or cannot be read.
Vec3 FaceNormalUntransformed(ModelId model, int polygon, int firstCorner);

/// The same with the corners transformed first.
Vec3 FaceNormal(ModelId model, int polygon, int firstCorner, const Matrix4& matrix);

inline bool FacesDirection(Vec3 a, Vec3 b) { return Dot(a, b) >= 0; }

struct EyeDirection {
  Vec3 toEye;   ///< Of unit length, or zero at the eye itself.
  bool facing;  ///< The normal does not point away from the eye.
};

/// For a point and a normal in view space, with or without perspective as the view has it.
EyeDirection EyeDirectionFacing(Vec3 point, Vec3 normal);

/// The same, except that a surface seen edge-on is not facing.
EyeDirection DirectionToEye(Vec3 point, Vec3 normal);

/// For a smoothed normal that is on the other side of the silhouette from its face's: the unit
/// vector between the two that lies on the silhouette, or else the face's normal.
Vec3 BendNormalToFace(Vec3 toEye, Vec3 faceNormal, Vec3 normal);

}  // namespace loomcast
