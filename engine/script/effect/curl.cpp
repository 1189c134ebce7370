#include "engine/script/effect/curl.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.h"

namespace loomcast {
namespace {

/// The page wraps half way round a cylinder that stands on it at `contactX`. The first and last
/// creases turn half as far as the others, which puts every crease on the cylinder.
std::vector<Crease> TurnOverCylinder(double contactX, double radius, int segments, bool isDone) {
  const double width = kPi * radius / segments;
  const double angle = -kPi / segments;

  std::vector<Crease> creases;
  if (!isDone) creases.push_back({contactX + (segments + 1) * width});
  for (int i = segments; i >= 0; --i) {
    creases.push_back({contactX + i * width, i == 0 || i == segments ? angle / 2 : angle});
  }
  creases.push_back({contactX - width});
  return creases;
}

/// A `length` of the page is wound into a spiral, from the edge at `maxX` outwards.
std::optional<std::vector<Crease>> RollUp(double maxX, double length, double innerRadius,
                                          double outerRadius, int segments, int maxCreases) {
  std::vector<Crease> creases;
  const double meanRadius = (innerRadius + outerRadius) / 2;
  if (length < 0 || meanRadius == 0) return creases;

  const double turns = length / (2 * kPi * meanRadius);
  const int count = std::max(Truncate(2 * segments * turns), 1);
  if (count > maxCreases) return std::nullopt;

  // Every crease turns alike, so the facets widen with the radius.
  const auto widthOf = [&](int facet) {
    if (count == 1) return length;
    const double radius = std::lerp(innerRadius, outerRadius, facet / (count - 1.0));
    return length / count * radius / meanRadius;
  };
  double x = maxX;
  for (int facet = 0; facet < count; ++facet) {
    x -= widthOf(facet);
    creases.push_back({x, -2 * kPi * turns / count});
  }
  creases.push_back({x - widthOf(0)});
  return creases;
}

}  // namespace

std::optional<std::vector<Crease>> PlaceCreases(const PageTurnParams& params, double t,
                                                int segments, double minX, double maxX,
                                                int maxCreases) {
  const double beginRadius = params.beginRadius;
  const double radius = std::max(beginRadius + (params.endRadius - beginRadius) * t, 0.0);
  // By the end, the curl has crossed the page and the page has passed through the curl.
  const double travel = t * (maxX - minX + kPi * radius);
  if (params.effect == PageEffect::RollUp) {
    return RollUp(maxX, travel, std::max(beginRadius, 0.0), radius, segments, maxCreases);
  }
  return TurnOverCylinder(maxX - travel, radius, segments, t == 1);
}

Curl::Curl(std::span<const Crease> creases) {
  double heading = 0;
  for (auto crease = creases.rbegin(); crease != creases.rend(); ++crease) {
    const Vec3d start = Bend({crease->x, 0});
    heading += crease->angle;
    facets_.push_back({crease->x, {start.x, start.z}, {std::cos(heading), std::sin(heading)}});
  }
}

Vec3d Curl::Bend(Vec2d flat) const {
  const auto next = std::ranges::upper_bound(facets_, flat.x, {}, &Facet::flatX);
  if (next == facets_.begin()) return {flat.x, flat.y, 0};
  const Facet& facet = *(next - 1);
  const Vec2d side = facet.start + facet.direction * (flat.x - facet.flatX);
  return {side.x, flat.y, side.y};
}

}  // namespace loomcast
