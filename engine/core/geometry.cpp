/*
 * Judges triangles by the cross product of their unit edges and polygons by their signed area, and
 * packs vectors into 31-bit fixed point.
 */
#include "engine/core/geometry.h"

#include "engine/core/numeric.h"

namespace loomcast {
namespace {

bool CrossReaches(Vec3 p0, Vec3 p1, Vec3 p2, double threshold) {
  // The product's length is the sine of the turn at p1, but its largest component is what counts.
  // At 0.5, a triangle facing an axis passes from a turn of 30 degrees, while one tilted equally
  // to all three axes needs a sine of 0.87.
  const std::optional<Vec3> cross = TriangleUnitEdgeCross(p0, p1, p2);
  return cross &&
         std::max({std::abs(cross->x), std::abs(cross->y), std::abs(cross->z)}) >= threshold;
}

template <typename Point>
bool IsClockwise(std::span<const Point> points) {
  if (points.size() < 3) return false;
  const auto trapezium = [](const Point& from, const Point& to) {
    return (double{to.y} + from.y) * (double{from.x} - to.x);
  };
  double open = 0;
  for (size_t i = 1; i < points.size(); ++i) open += trapezium(points[i - 1], points[i]);
  // Anticlockwise is positive: the unit square (0,0), (1,0), (1,1), (0,1) sums to 2, twice its
  // area. A polygon of zero area is not clockwise.
  return static_cast<float>(open) + trapezium(points.back(), points.front()) < 0;
}

}  // namespace

std::optional<Vec3> TriangleUnitEdgeCross(Vec3 p0, Vec3 p1, Vec3 p2) {
  constexpr double kShortestEdge = 0.001;
  const Vec3 first = p1 - p0, second = p2 - p1;
  if (Length(first) < kShortestEdge || Length(second) < kShortestEdge) return std::nullopt;
  return Cross(Normalized(first), Normalized(second));
}

bool IsTriangleWellShaped(Vec3 p0, Vec3 p1, Vec3 p2) { return CrossReaches(p0, p1, p2, 0.5); }

bool IsTriangleNonDegenerate(Vec3 p0, Vec3 p1, Vec3 p2) { return CrossReaches(p0, p1, p2, 0.02); }

bool IsPolygon2DClockwise(std::span<const Vec2> points) { return IsClockwise(points); }

bool IsPolygonXYClockwise(std::span<const Vec3> points) { return IsClockwise(points); }

Fixed16Triple FloatToFixed16Triple(Vec3 v) {
  // -1 gives 0xFFFF0000, stored as 0x7FFF0000. Components must lie in [-16384, 16384): 16384 sets
  // bit 30 and reads back as -16384.
  const auto pack = [](double c) {
    return static_cast<uint32_t>(Truncate(c * 65536)) & 0x7FFFFFFF;
  };
  return {pack(v.x), pack(v.y), pack(v.z)};
}

Vec3 Fixed16TripleToFloat(const Fixed16Triple& words) {
  const auto unpack = [](uint32_t word) { return SignExtend31(word) / 65536.0; };
  return MakeVec3(unpack(words[0]), unpack(words[1]), unpack(words[2]));
}

}  // namespace loomcast
