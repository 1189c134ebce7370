#include "engine/script/normalise/rigid_motion.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.h"

namespace loomcast {
namespace {

/// The cosine of about a twelfth of a degree.
constexpr double kNoTurnCosine = 0.999999;

/// Near a half turn the skew part vanishes, and the axis shows in the symmetric part instead: that
/// is cos I + (1 - cos) n n'.
Vec3d HalfTurnAxis(const Matrix4& m, double cosine) {
  const int k = std::ranges::max({0, 1, 2}, {}, [&m](int i) { return m(i, i); });
  Vec3d column;
  for (int i = 0; i < 3; ++i) column[i] = (double{m(i, k)} + m(k, i)) / 2;
  column[k] -= cosine;
  return Normalized(column);
}

/// The point of the axis that is nearest to the origin.
Vec3d AxisPointOfMotion(Vec3d translation, Vec3d direction, double radians) {
  const Vec3d across = translation - direction * Dot(translation, direction);
  return (across + Cross(direction, across) / std::tan(radians / 2)) / 2;
}

}  // namespace

std::optional<Turn> FindTurnOfMotion(const Matrix4& m) {
  const double cosine = (double{m(0, 0)} + m(1, 1) + m(2, 2) - 1) / 2;
  const Vec3d sineAxis =
      Vec3d{double{m(2, 1)} - m(1, 2), double{m(0, 2)} - m(2, 0), double{m(1, 0)} - m(0, 1)} / 2;
  const double radians = std::atan2(Length(sineAxis), cosine);
  if (!(std::cos(radians) < kNoTurnCosine)) return std::nullopt;

  Vec3d direction = cosine > 0 ? Normalized(sineAxis) : HalfTurnAxis(m, cosine);
  if (Dot(direction, sineAxis) < 0) direction = -direction;

  // The second point lies far enough along for floats to keep the direction.
  const Vec3d from = AxisPointOfMotion(m.GetTranslation().As<double>(), direction, radians);
  const Vec3d to = from + direction * std::max(Length(from), 1.0);
  return Turn{static_cast<float>(ToDegrees(radians)), {from.As<float>(), to.As<float>()}};
}

Turn CanonicalAxis(const Turn& turn) {
  const Vec3d direction = turn.axis.Direction();
  for (int i = 0; i < 3; ++i) {
    if (IsNearZero(direction[i])) continue;
    return direction[i] > 0 ? turn : Turn{-turn.degrees, {turn.axis.to, turn.axis.from}};
  }
  return turn;
}

}  // namespace loomcast
