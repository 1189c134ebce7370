// Vector operations that answer nothing rather than a component outside the float range. Rays are
// traced with these, so that one degenerate triangle cannot spread NaNs over a picture.
#pragma once

#include <optional>

#include "engine/core/vector.h"

namespace loomcast {

[[nodiscard]] std::optional<Vec3> Vec3Add(Vec3 a, Vec3 b);
[[nodiscard]] std::optional<Vec3> Vec3Subtract(Vec3 a, Vec3 b);
[[nodiscard]] std::optional<Vec3> Vec3Scale(Vec3 v, double scale);
[[nodiscard]] std::optional<Vec3> Vec3Combine3(double weightA, Vec3 a, double weightB, Vec3 b,
                                               double weightC, Vec3 c);
[[nodiscard]] std::optional<Vec3> Vec3Cross(Vec3 a, Vec3 b);

/// The dot product with its largest term added last.
[[nodiscard]] double Vec3Dot(Vec3 a, Vec3 b);

/// Nothing for a vector shorter than 1e-20.
[[nodiscard]] std::optional<Vec3> Vec3Normalize(Vec3 v);

/// The unit direction of `direction` mirrored at a surface with the unit `normal`.
[[nodiscard]] std::optional<Vec3> Vec3Reflect(Vec3 direction, Vec3 normal);

enum class RefractionStatus { Done = 0, ZeroIndex = -1, Overflow = -3, TotalReflection = -5 };

struct Refraction {
  RefractionStatus status;
  Vec3 direction;  ///< The incoming direction unless the status is `Done`.
};

/// Snell's law, from a medium of index `eta1` into one of `eta2`. The normal may face either way.
[[nodiscard]] Refraction Vec3Refract(Vec3 direction, Vec3 normal, double eta1, double eta2);

}  // namespace loomcast
