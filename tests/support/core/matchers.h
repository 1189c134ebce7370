// Comparing and printing vectors and matrices: `EXPECT_THAT(point, IsNear(Vec3{1, 2, 3}))`.
#pragma once

#include <gmock/gmock.h>

#include <ostream>

#include "engine/core/matrix.h"
#include "engine/core/pixel_rect.h"

namespace loomcast {

// GoogleTest finds `PrintTo` by argument-dependent lookup, so these overloads stay in the
// namespace of the types they print.
template <typename T>
void PrintTo(const Vector2<T>& v, std::ostream* out) {
  *out << '(' << v.x << ", " << v.y << ')';
}
template <typename T>
void PrintTo(const Vector3<T>& v, std::ostream* out) {
  *out << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}
inline void PrintTo(const Matrix4& matrix, std::ostream* out) {
  *out << testing::PrintToString(matrix.m);
}
inline void PrintTo(const PixelRect& r, std::ostream* out) {
  *out << '(' << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ')';
}

// Measures the length of the whole difference, not each component: one of (3, 4) counts as 5 and
// fails a tolerance of 4.
template <AnyVector V>
bool AreNear(V a, V b, double tolerance) {
  return Length(a - b) <= tolerance;
}
inline bool AreNear(const Matrix4& a, const Matrix4& b, double tolerance) {
  // Here each element is compared alone. A NaN is near nothing, since every comparison with it is
  // false.
  return std::ranges::equal(a.m, b.m,
                            [&](float x, float y) { return std::abs(x - y) <= tolerance; });
}

MATCHER_P2(IsNear, expected, tolerance, "") { return AreNear(arg, expected, tolerance); }
auto IsNear(const auto& expected) { return IsNear(expected, 1e-4); }

}  // namespace loomcast
