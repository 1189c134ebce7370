// Small tests on triangles, planes and polygons, and the packed fixed-point form of a vector.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "engine/core/vector.h"

namespace loomcast {

/// The cross product of the unit edges p0->p1 and p1->p2; nothing for an edge shorter than 0.001.
[[nodiscard]] std::optional<Vec3> TriangleUnitEdgeCross(Vec3 p0, Vec3 p1, Vec3 p2);
/// Whether a component of that product reaches 0.5, or 0.02.
[[nodiscard]] bool IsTriangleWellShaped(Vec3 p0, Vec3 p1, Vec3 p2);
[[nodiscard]] bool IsTriangleNonDegenerate(Vec3 p0, Vec3 p1, Vec3 p2);

/// Newell's method: a polygon's normal, on the side from which its corners run anticlockwise, and
/// twice as long as its area. The polygon need be neither convex nor quite flat.
template <typename Corners, typename PositionOf = std::identity>
[[nodiscard]] Vec3d NewellVector(const Corners& corners, PositionOf positionOf = {}) {
  Vec3d sum;
  if (corners.empty()) return sum;
  Vec3d a = positionOf(corners.back()).template As<double>();
  for (const auto& corner : corners) {
    const Vec3d b = positionOf(corner).template As<double>();
    sum += {(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
    a = b;
  }
  return sum;
}

/// The points where `Dot(normal, point) + offset` is zero.
struct Plane {
  Vec3 normal;
  float offset = 0;
  bool operator==(const Plane&) const = default;
};

constexpr double EvaluatePlane(Vec3 point, const Plane& plane) {
  return Dot(plane.normal, point) + plane.offset;
}

/// Whether the signed area is negative, with y pointing up. False for fewer than three points.
[[nodiscard]] bool IsPolygon2DClockwise(std::span<const Vec2> points);
[[nodiscard]] bool IsPolygonXYClockwise(std::span<const Vec3> points);

/// Three 16.16 numbers of 31 bits: bit 30 is the sign, and bit 31 is left free for a flag.
using Fixed16Triple = std::array<uint32_t, 3>;

/// A stored 31-bit number whose bit 30 is its sign; bit 31 is ignored.
[[nodiscard]] constexpr int32_t SignExtend31(uint32_t word) {
  return static_cast<int32_t>(word << 1) >> 1;
}

[[nodiscard]] Fixed16Triple FloatToFixed16Triple(Vec3 v);
[[nodiscard]] Vec3 Fixed16TripleToFloat(const Fixed16Triple& words);

}  // namespace loomcast
