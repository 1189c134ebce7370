/*
 * Computes face normals from a polygon's corners and judges normals against the direction to the
 * eye. Lengths that are too small to give a direction lead to a zero vector or a flag, not to a
 * division.
 */
#include "engine/scene/normals/face_normal.h"

#include <cmath>

#include "engine/core/geometry.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/geometry/geometry_store.h"

namespace loomcast {

Vec3 UnitNormal(Vec3d sum) {
  const double length = Length(sum);
  // A NaN length fails the first test and an infinite one the second, so both give zero.
  return length >= 1e-8 && std::isfinite(length) ? (sum / length).As<float>() : Vec3();
}

TriangleNormalResult TriangleNormal(Vec3 a, Vec3 b, Vec3 c) {
  const Vec3d cross = Cross((b - a).As<double>(), (c - a).As<double>());
  // The cross product's length is twice the triangle's area, so areas under 0.025 count as
  // degenerate.
  return {Normalized(cross).As<float>(), Length(cross) < 0.05};
}

Vec3 FaceNormalUntransformed(ModelId model, int polygon, int firstCorner) {
  return FaceNormal(model, polygon, firstCorner, Matrix4());
}

Vec3 FaceNormal(ModelId model, int polygon, int firstCorner, const Matrix4& matrix) {
  const std::span<const VertexRecord> vertices = ModelVertices(model);
  return UnitNormal(
      NewellVector(PolygonCorners(model, polygon, firstCorner), [&](const CornerRecord& corner) {
        return matrix.TransformPoint(corner.vertex < vertices.size() ? vertices[corner.vertex]
                                                                     : Vec3());
      }));
}

EyeDirection EyeDirectionFacing(Vec3 point, Vec3 normal) {
  // In view space the eye is the origin; without perspective, one direction serves for all points.
  const Vec3 toEye = GetViewState().perspective ? Normalized(-point) : Vec3{0, 0, -1};
  return {toEye, FacesDirection(toEye, normal)};
}

EyeDirection DirectionToEye(Vec3 point, Vec3 normal) {
  const Vec3 toEye = EyeDirectionFacing(point, normal).toEye;
  return {toEye, Dot(toEye, normal) > 0};
}

Vec3 BendNormalToFace(Vec3 toEye, Vec3 faceNormal, Vec3 normal) {
  constexpr double kTolerance = 1e-6;
  const Vec3 cross = Cross(faceNormal, normal);
  if (std::abs(cross.x) + std::abs(cross.y) + std::abs(cross.z) < kTolerance) return faceNormal;

  const double faceTilt = Dot(faceNormal, toEye);
  const double tilt = Dot(normal, toEye);
  if (faceTilt == 0 || std::abs(tilt - faceTilt) < kTolerance) return faceNormal;
  // The blend has no tilt to the eye: tilts of 0.2 and -0.6 give a weight of 0.25, and 0.75 * 0.2
  // - 0.25 * 0.6 is 0.
  return Normalized(Lerp(faceNormal, normal, faceTilt / (faceTilt - tilt)));
}

}  // namespace loomcast
