/*
 * Solves line problems in doubles and narrows points to float at the end, giving nothing when a
 * coordinate would not fit. Intersection first tries the cross product of the directions;
 * near-parallel lines fall back to projecting the second line's point onto the first.
 */
#include "engine/raster/triangulation/line3.h"

#include <cfloat>
#include <cmath>

namespace loomcast {

namespace {

// Bounds plain lengths and squared ones alike; against a square it means a length of 1e-10.
constexpr double kNoLength = 1e-20;

// A NaN fails its comparison, so it is refused along with infinities.
bool FitsFloat(const Vec3d& v) {
  return std::abs(v.x) <= FLT_MAX && std::abs(v.y) <= FLT_MAX && std::abs(v.z) <= FLT_MAX;
}

}  // namespace

std::optional<Line3> MakeLine3(Vec3 point, Vec3 direction) {
  const Vec3d d = direction.As<double>();
  const double length = Length(d);
  if (!std::isfinite(length) || length < kNoLength) return std::nullopt;
  return Line3{point, (d / length).As<float>()};
}

std::optional<Vec3> LinePointAt(const Line3& line, double t) {
  const Vec3d p = line.point.As<double>() + line.direction.As<double>() * t;
  if (!FitsFloat(p)) return std::nullopt;
  return p.As<float>();
}

int LineParameterAxis(Vec3 d) {
  const float ax = std::abs(d.x), ay = std::abs(d.y), az = std::abs(d.z);
  if (ay >= ax) return ay <= az ? 2 : 1;
  return ax <= az ? 2 : 0;
}

// Dividing by the largest component keeps the divisor away from zero for a unit direction. From
// the origin along (0.6, 0.8, 0), q = (5, 4, 0) gives 4 / 0.8 = 5.
double LineParameterOf(const Line3& line, Vec3 q) {
  const int axis = LineParameterAxis(line.direction);
  return (double{q[axis]} - line.point[axis]) / line.direction[axis];
}

std::optional<LineFoot> ProjectPointOnLine(const Line3& line, Vec3 q) {
  const Vec3d d = line.direction.As<double>();
  const double dd = Dot(d, d);
  if (dd < kNoLength) return std::nullopt;
  // Dividing by dd corrects for a direction whose float rounding left it not quite unit length.
  const double t = -(Dot(line.point.As<double>(), d) - Dot(q.As<double>(), d)) / dd;
  const std::optional<Vec3> foot = LinePointAt(line, t);
  if (!foot) return std::nullopt;
  return LineFoot{t, *foot};
}

std::optional<LineIntersection> IntersectLines(const Line3& first, const Line3& second) {
  const Vec3d d1 = first.direction.As<double>(), d2 = second.direction.As<double>();
  const Vec3d r = second.point.As<double>() - first.point.As<double>();
  if (!FitsFloat(r)) return std::nullopt;
  const Vec3d m = Cross(r, d2), c = Cross(d1, d2);
  if (!FitsFloat(m)) return std::nullopt;
  const double c2 = LengthSquared(c);
  if (c2 >= kNoLength) {
    // With the first line along x from the origin and the second along y through (3, -2, 0), m is
    // (0, 0, 3), c is (0, 0, 1) and t is 3.
    const double t = Dot(m, c) / c2;
    const std::optional<Vec3> point = LinePointAt(first, t);
    if (!point) return std::nullopt;
    return LineIntersection{LineIntersectionKind::Meeting, t, *point};
  }
  const std::optional<LineFoot> foot = ProjectPointOnLine(first, second.point);
  if (!foot) return std::nullopt;
  const double apart = Length((foot->point - second.point).As<double>());
  return LineIntersection{
      apart < kNoLength ? LineIntersectionKind::Same : LineIntersectionKind::Parallel, foot->t,
      foot->point};
}

}  // namespace loomcast
