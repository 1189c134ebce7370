/*
 * Tells whether two axes lie on one line within an angle of tolerance, and whether they point the
 * same way or opposite ways.
 */
#include "engine/script/motion/axis.h"

#include "engine/core/numeric.h"

namespace loomcast {

AxisRelation CompareAxes(const Axis& a, const Axis& b, double toleranceDegrees) {
  if (a == b) return AxisRelation::Same;
  const double minCosine = std::abs(std::cos(ToRadians(toleranceDegrees)));
  const Vec3d direction = a.Direction();
  const double cosine = Dot(direction, b.Direction());
  if (std::abs(cosine) < minCosine) return AxisRelation::Different;

  // Being parallel isn't enough: with a small tolerance, upright axes through (0, 0, 0) and (5, 0,
  // 0) differ, as the offset is at right angles to them. Coinciding start points leave no offset
  // to test.
  const Vec3d offset = b.from.As<double>() - a.from.As<double>();
  if (!IsNearZero(offset) && std::abs(Dot(Normalized(offset), direction)) < minCosine) {
    return AxisRelation::Different;
  }
  return cosine < 0 ? AxisRelation::Opposite : AxisRelation::Same;
}

}  // namespace loomcast
