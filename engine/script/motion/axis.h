// The line that a command turns or stretches about.
#pragma once

#include "engine/core/vector.h"

namespace loomcast {

/// A turn is anticlockwise for a viewer whom the axis points at.
struct Axis {
  Vec3 from;
  Vec3 to;

  /// Of length 1; zero when the points are equal.
  [[nodiscard]] Vec3d Direction() const { return Normalized(to.As<double>() - from.As<double>()); }
  [[nodiscard]] bool IsDegenerate() const { return from == to; }

  friend bool operator==(const Axis&, const Axis&) = default;
};

enum class AxisRelation { Different = 0, Same = 1, Opposite = 2 };

/// Whether two axes lie on one line, give or take an angle.
[[nodiscard]] AxisRelation CompareAxes(const Axis& a, const Axis& b, double toleranceDegrees);

/// Scripts treat a length or a matrix element this small as none.
[[nodiscard]] constexpr bool IsNearZero(double value) { return value >= -0.005 && value <= 0.005; }

template <typename T>
[[nodiscard]] constexpr bool IsNearZero(Vector3<T> v) {
  return IsNearZero(v.x) && IsNearZero(v.y) && IsNearZero(v.z);
}

}  // namespace loomcast
