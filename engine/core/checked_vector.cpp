/*
 * Computes in doubles and hands back floats only when every component fits. Products of finite
 * floats stay far inside the double range, so the intermediate steps keep their value and `Narrow`
 * decides once, at the end. Reflection and refraction build on the same dot product and
 * normalization.
 */
#include "engine/core/checked_vector.h"

#include <limits>

namespace loomcast {
namespace {

constexpr double kTiny = 1e-20;

Vec3d Wide(Vec3 v) { return v.As<double>(); }

std::optional<Vec3> Narrow(Vec3d v) {
  // A comparison with NaN is false, so this turns away NaN as well as infinities.
  const auto fits = [](double c) { return std::abs(c) <= std::numeric_limits<float>::max(); };
  if (!fits(v.x) || !fits(v.y) || !fits(v.z)) return std::nullopt;
  return v.As<float>();
}

}  // namespace

std::optional<Vec3> Vec3Add(Vec3 a, Vec3 b) { return Narrow(Wide(a) + Wide(b)); }

std::optional<Vec3> Vec3Subtract(Vec3 a, Vec3 b) { return Narrow(Wide(a) - Wide(b)); }

std::optional<Vec3> Vec3Scale(Vec3 v, double scale) { return Narrow(Wide(v) * scale); }

std::optional<Vec3> Vec3Combine3(double weightA, Vec3 a, double weightB, Vec3 b, double weightC,
                                 Vec3 c) {
  return Narrow(weightA * Wide(a) + weightB * Wide(b) + weightC * Wide(c));
}

std::optional<Vec3> Vec3Cross(Vec3 a, Vec3 b) { return Narrow(Cross(Wide(a), Wide(b))); }

double Vec3Dot(Vec3 a, Vec3 b) {
  const double x = double{a.x} * b.x, y = double{a.y} * b.y, z = double{a.z} * b.z;
  // Adding the largest term last lets the small ones gather before rounding. For terms 1e16, 1 and
  // 1 the result is 1e16 + 2, while starting from 1e16 would lose both ones.
  if (std::abs(y) >= std::abs(x) && std::abs(y) > std::abs(z)) return (x + z) + y;
  if (std::abs(x) > std::abs(y) && std::abs(x) > std::abs(z)) return (y + z) + x;
  return (x + y) + z;
}

std::optional<Vec3> Vec3Normalize(Vec3 v) {
  const double length = std::sqrt(Vec3Dot(v, v));
  if (length < kTiny) return std::nullopt;
  return Narrow(Wide(v) / length);
}

std::optional<Vec3> Vec3Reflect(Vec3 direction, Vec3 normal) {
  const auto reflected = Narrow(Wide(direction) - 2 * Vec3Dot(direction, normal) * Wide(normal));
  return reflected ? Vec3Normalize(*reflected) : std::nullopt;
}

Refraction Vec3Refract(Vec3 direction, Vec3 normal, double eta1, double eta2) {
  if (std::abs(eta2) < kTiny) return {RefractionStatus::ZeroIndex, direction};

  // The part along the surface scales with the ratio of the indices.
  const double alongNormal = Vec3Dot(direction, normal);
  const auto tangent = Narrow((Wide(direction) - alongNormal * Wide(normal)) * (eta1 / eta2));
  if (!tangent) return {RefractionStatus::Overflow, direction};
  const double sineSquared = Vec3Dot(*tangent, *tangent);
  // For unit vectors this is the squared sine of the outgoing angle. At 60 degrees from index 1.5
  // into 1 the sine is 0.866 * 1.5 = 1.3, its square 1.69, and no ray passes; above 1 the root
  // below would be NaN.
  if (sineSquared > 1) return {RefractionStatus::TotalReflection, direction};

  // The part along the normal makes up the unit length.
  const double cosine = (alongNormal < 0 ? -1 : 1) * std::sqrt(1 - sineSquared);
  // The cosine has the sign of `alongNormal`, so the ray goes on through the surface whichever way
  // the normal faces.
  const auto bent = Narrow(Wide(*tangent) + cosine * Wide(normal));
  if (!bent) return {RefractionStatus::Overflow, direction};
  return {RefractionStatus::Done, Vec3Normalize(*bent).value_or(*bent)};
}

}  // namespace loomcast
