/*
 * Turns polygons given corner by corner in view space into straight screen edges of a longitude
 * and latitude picture. Each new corner is first joined to the one before it by `Subdivide`, whose
 * made points and then the corner itself go through `Take`, which either emits an edge or cuts it
 * at the seam. `previous_`, `first_` and `pendingCrossing_` carry the outline's state between
 * calls, so a polygon needs `BeginPolygon`, its corners in order, then `ClosePolygon`. Everything
 * reaches the sink through `Emit`, which goes quiet once the sink is out of memory.
 */
#include "engine/render/environment/panoramic_edges.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.h"
#include "engine/render/pipeline/pixel_steps.h"
#include "engine/shading/fixed_point.h"

namespace loomcast {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
/// Split parameters outside (this, 1 - this] make pieces too small to matter.
constexpr double kTinySplit = 0.000001;

CornerColour LerpColour(const CornerColour& from, const CornerColour& to, double t) {
  const int32_t t16 = Truncate<int32_t>(t * 65535);
  CornerColour result;
  for (size_t i = 0; i < result.size(); ++i) {
    result[i] = static_cast<uint16_t>(LerpFixed16(from[i], to[i], t16));
  }
  return result;
}

/// Surface steps between two corners' steps: only their directions and ratio count, so a plain
/// blend of the components will do.
PixelSteps LerpSteps(const PixelSteps& from, const PixelSteps& to, double t) {
  const auto lerp = [t](int16_t a, int16_t b) {
    return static_cast<int16_t>(a + Truncate<int32_t>((b - a) * t));
  };
  PixelSteps result;
  for (size_t i = 0; i < result.size(); ++i) {
    result[i] = {lerp(from[i].x, to[i].x), lerp(from[i].y, to[i].y), lerp(from[i].z, to[i].z)};
  }
  return result;
}

}  // namespace

// The mapping's scales are half extents around its centre: centre 320 with scale 320 gives left 0
// and width 640.
PanoramaScreen PanoramaScreen::Of(const ScreenMapping& screen, double projectionDistance) {
  return {.left = screen.centreX - screen.scaleX,
          .width = 2 * screen.scaleX,
          .bottom = screen.centreY - screen.scaleY,
          .height = 2 * screen.scaleY,
          .projectionDistance = projectionDistance,
          .fractional = screen.subpixelShift != 0};
}

// Casts two neighbouring lines of sight, one unit further in longitude and one in latitude, and
// measures how far their hits on the plane lie from `p`.
PixelSteps PanoramaPixelSteps(const PanoramaScreen& screen, Vec3 p, Vec3 n) {
  const Vec3d point = p.As<double>(), normal = n.As<double>();
  const PanoramaAngles angles = SphericalAngles(point);
  const auto step = [&](double longitude, double latitude) {
    // The line of sight at those angles, from the eye, met with the plane.
    const double elevation = latitude - std::numbers::pi / 2;
    const Vec3d ray{-std::sin(longitude) * std::cos(elevation), std::sin(elevation),
                    std::cos(longitude) * std::cos(elevation)};
    const double facing = Dot(ray, normal);
    const double t = std::abs(facing) <= 1e-9 ? 0 : Dot(point, normal) / facing;
    // Parallel planes (t forced to 0), hits behind the eye and hits over 1024 times the point's
    // distance away all fall back to the unit ray, which keeps huge or undefined offsets out of
    // the packed steps.
    if (t <= 0 || t > 1024 * angles.distance) return ray;
    return ray * t - point;
  };
  return PackPixelSteps(step(angles.longitude + kTwoPi / screen.width, angles.latitude),
                        step(angles.longitude, angles.latitude + std::numbers::pi / screen.height));
}

// Longitude 0 to a full turn maps linearly to the width, so a quarter turn on a 640 wide screen
// lies 160 from the left. Attributes and pixel steps stay empty here; callers fill them in.
PanoramicEdges::Point PanoramicEdges::Projected(const Vec3d& view, const CornerColour& colour,
                                                const CornerColour& highlight, bool made) const {
  const PanoramaAngles angles = SphericalAngles(view);
  return {.view = view,
          .colour = colour,
          .highlight = highlight,
          .x = screen_.left + angles.longitude / kTwoPi * screen_.width,
          .y = screen_.bottom + angles.latitude / std::numbers::pi * screen_.height,
          .depth = angles.distance / screen_.projectionDistance,
          .made = made};
}

void PanoramicEdges::CarryBetween(const Point& a, const Point& b, double t, Point& into) {
  into.colour = LerpColour(a.colour, b.colour, t);
  into.highlight = LerpColour(a.highlight, b.highlight, t);
  into.attributes = attributeSource_
                        ? attributeSource_->AttributesBetween(a.attributes, b.attributes, t)
                        : nullptr;
  into.pixelSteps = LerpSteps(a.pixelSteps, b.pixelSteps, t);
}

void PanoramicEdges::BeginPolygon() {
  started_ = false;
  pendingCrossing_.reset();
}

void PanoramicEdges::AddCorner(const ClipCorner& corner) {
  Point point = Projected(corner.position.As<double>(), corner.colour, corner.highlight, false);
  point.attributes = corner.attributes;
  point.pixelSteps = corner.pixelSteps;
  // Made points must be taken before the corner, because `Take` joins each point to the one taken
  // last.
  if (started_) Subdivide(previous_, point);
  Take(point);
}

void PanoramicEdges::ClosePolygon() {
  if (!started_) return;
  Subdivide(previous_, first_);
  Take(first_);
  // Checked only after the closing edge, since that edge may itself supply the second crossing.
  if (pendingCrossing_) ClosePole();
  started_ = false;
  pendingCrossing_.reset();
}

void PanoramicEdges::Subdivide(const Point& a, const Point& b) {
  // Depth first, the piece nearer to `a` on top, so that the points come out in order.
  pieces_.clear();
  // Copies both ends, which matters because `a` is usually `previous_`, and `Take` overwrites that
  // during the loop.
  pieces_.emplace_back(a, b);
  while (!pieces_.empty() && !sink_.OutOfMemory()) {
    const auto [from, to] = pieces_.back();
    pieces_.pop_back();
    const double la = std::sqrt(Dot(from.view, from.view));
    const double lb = std::sqrt(Dot(to.view, to.view));
    const double cosine =
        la > 0 && lb > 0 ? std::clamp(Dot(from.view, to.view) / (la * lb), -1.0, 1.0) : 1.0;
    if (std::acos(cosine) > angleStep_) {
      // Where the bisector of the angle at the eye meets the edge.
      const double t = la / (la + lb);
      if (t <= kTinySplit || t > 1 - kTinySplit) continue;
      Point middle = Projected(from.view + (to.view - from.view) * t, {}, {}, true);
      CarryBetween(from, to, t, middle);
      pieces_.emplace_back(middle, to);
      pieces_.emplace_back(from, middle);
    } else if (to.made) {
      Take(to);
    }
  }
}

void PanoramicEdges::Take(const Point& point) {
  if (!started_) {
    started_ = true;
    first_ = point;
    // After subdivision a piece is short, so a jump of more than half the width means it went over
    // the seam: from 600 to 40 on a width of 640 is really 80 units, not 560.
    pendingCrossing_.reset();
  } else if (std::abs(point.x - previous_.x) <= screen_.width / 2) {
    Emit(point, previous_);
  } else {
    CrossSeam(point);
  }
  previous_ = point;
}

void PanoramicEdges::CrossSeam(const Point& point) {
  // The piece runs the short way round: seen from the side of the vertex on the left half, the
  // other lies a full turn further left.
  const double left = screen_.left;
  const double right = screen_.left + screen_.width;
  const bool pointOnRight = point.x > left + screen_.width / 2;
  const Point& leftVertex = pointOnRight ? previous_ : point;
  const Point& rightVertex = pointOnRight ? point : previous_;
  const double shifted = rightVertex.x - screen_.width;
  const double span = leftVertex.x - shifted;
  // With left 0 and width 640, vertices at 40 and 600 give shifted = -40, span = 80 and t = 0.5. A
  // zero span means both already lie on the borders, and t = 0 avoids the division.
  const double t = std::clamp(span != 0 ? (leftVertex.x - left) / span : 0.0, 0.0, 1.0);
  Point crossing = leftVertex;
  crossing.y = std::max(leftVertex.y + (rightVertex.y - leftVertex.y) * t, screen_.bottom);
  crossing.depth = leftVertex.depth + (rightVertex.depth - leftVertex.depth) * t;
  CarryBetween(leftVertex, rightVertex, t, crossing);

  Point atLeft = crossing;
  atLeft.x = left;
  Point atRight = crossing;
  atRight.x = right;
  Emit(leftVertex, atLeft);
  Emit(rightVertex, atRight);

  // The two crossings of a polygon close it along both borders.
  if (pendingCrossing_) {
    Point pendingRight = *pendingCrossing_;
    pendingRight.x = right;
    Point pendingLeft = *pendingCrossing_;
    pendingLeft.x = left;
    Emit(pendingRight, atRight);
    Emit(pendingLeft, atLeft);
    pendingCrossing_.reset();
  } else {
    pendingCrossing_ = crossing;
  }
}

void PanoramicEdges::ClosePole() {
  // One crossing only: the polygon goes round a pole, and the border of that pole closes it.
  const Point& pending = *pendingCrossing_;
  // The nearer pole is chosen by the half the crossing lies in: with bottom 0 and height 320, a
  // crossing at 250 closes along 320. The added corners keep the crossing's depth and colours.
  const bool north = pending.y > screen_.bottom + screen_.height / 2;
  const double poleY = north ? screen_.bottom + screen_.height : screen_.bottom;
  Point leftPole = pending, leftEnd = pending, rightPole = pending, rightEnd = pending;
  leftPole.x = leftEnd.x = screen_.left;
  rightPole.x = rightEnd.x = screen_.left + screen_.width;
  leftPole.y = rightPole.y = poleY;
  Emit(leftPole, leftEnd);
  Emit(leftPole, rightPole);
  Emit(rightEnd, rightPole);
}

void PanoramicEdges::Emit(const Point& a, const Point& b) {
  if (sink_.OutOfMemory()) return;
  const auto corner = [this](const Point& p) {
    ScreenCorner result{.depth = p.depth,
                        .colour = p.colour,
                        .highlight = p.highlight,
                        .attributes = p.attributes,
                        .pixelSteps = p.pixelSteps};
    if (screen_.fractional) {
      result.x = ToFixed16(p.x);
      result.y = ToFixed16(p.y);
    } else {
      // Rounds to the nearest whole pixel with halves going up, so 10.5 becomes 11 and -0.5
      // becomes 0, the same way on both sides of zero.
      result.x = IntToFixed16(Truncate<int32_t>(std::floor(p.x + 0.5)));
      result.y = IntToFixed16(Truncate<int32_t>(std::floor(p.y + 0.5)));
    }
    return result;
  };
  sink_.AddEdge(corner(a), corner(b));
}

}  // namespace loomcast
