// Lines in space, for deciding whether two edges of a flat polygon cross: each edge becomes a line
// through its first point along its unit direction, and the lines are met and compared by their
// parameters. Coordinates are floats, as the vertices are; intermediate results are doubles.
#pragma once

#include <optional>

#include "engine/core/vector.h"

namespace loomcast {

/// A point and a unit direction. Parameters along it are in its own length units.
struct Line3 {
  Vec3 point;
  Vec3 direction;
};

/// Nothing when `direction` has no length (below 1e-20) or is not finite.
[[nodiscard]] std::optional<Line3> MakeLine3(Vec3 point, Vec3 direction);

/// point + t x direction; nothing when a coordinate leaves the float range.
[[nodiscard]] std::optional<Vec3> LinePointAt(const Line3& line, double t);

/// The axis (0, 1, 2) on which parameters along a line of this direction are measured: that of its
/// largest component, a tie between y and z going to z.
[[nodiscard]] int LineParameterAxis(Vec3 direction);

/// The parameter of `q` measured on the axis where the direction is largest (a tie between y and
/// z goes to z), so that a point just off the line gets the parameter of its own coordinate.
[[nodiscard]] double LineParameterOf(const Line3& line, Vec3 q);

struct LineFoot {
  double t = 0;
  Vec3 point;
};

/// The foot of the perpendicular from `q`; nothing when it leaves the float range.
[[nodiscard]] std::optional<LineFoot> ProjectPointOnLine(const Line3& line, Vec3 q);

enum class LineIntersectionKind {
  Meeting,   ///< At one point, or for skew lines the point of the first closest to the second.
  Parallel,  ///< Parallel and apart.
  Same,      ///< On one line.
};

struct LineIntersection {
  LineIntersectionKind kind = LineIntersectionKind::Meeting;
  double t = 0;  ///< Along the first line: of the meeting point, or of the second line's point.
  Vec3 point;
};

/// Where `first` meets `second`; nothing when a result leaves the float range.
[[nodiscard]] std::optional<LineIntersection> IntersectLines(const Line3& first,
                                                             const Line3& second);

}  // namespace loomcast
