// Points and directions. Records store floats; work that needs the precision uses the `d` forms.
// Products and lengths come back as doubles, so they do not overflow for any finite floats.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>

namespace loomcast {

template <std::floating_point T>
struct Vector2 {
  T x = 0, y = 0;

  template <std::floating_point U>
  constexpr Vector2<U> As() const {
    return {static_cast<U>(x), static_cast<U>(y)};
  }

  constexpr Vector2 operator-() const { return {-x, -y}; }
  constexpr Vector2 operator+(Vector2 v) const { return {x + v.x, y + v.y}; }
  constexpr Vector2 operator-(Vector2 v) const { return {x - v.x, y - v.y}; }
  constexpr Vector2 operator*(double s) const { return Vector2<double>{x * s, y * s}.As<T>(); }
  constexpr Vector2 operator/(double s) const { return Vector2<double>{x / s, y / s}.As<T>(); }
  friend constexpr Vector2 operator*(double s, Vector2 v) { return v * s; }
  constexpr Vector2& operator+=(Vector2 v) { return *this = *this + v; }
  constexpr Vector2& operator-=(Vector2 v) { return *this = *this - v; }
  constexpr bool operator==(const Vector2&) const = default;
};

template <std::floating_point T>
struct Vector3 {
  T x = 0, y = 0, z = 0;

  template <std::floating_point U>
  constexpr Vector3<U> As() const {
    return {static_cast<U>(x), static_cast<U>(y), static_cast<U>(z)};
  }

  /// `axis` is 0, 1 or 2.
  constexpr T& operator[](int axis) { return axis == 0 ? x : axis == 1 ? y : z; }
  constexpr T operator[](int axis) const { return axis == 0 ? x : axis == 1 ? y : z; }

  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  constexpr Vector3 operator+(Vector3 v) const { return {x + v.x, y + v.y, z + v.z}; }
  constexpr Vector3 operator-(Vector3 v) const { return {x - v.x, y - v.y, z - v.z}; }
  constexpr Vector3 operator*(double s) const {
    return {static_cast<T>(x * s), static_cast<T>(y * s), static_cast<T>(z * s)};
  }
  constexpr Vector3 operator/(double s) const {
    return {static_cast<T>(x / s), static_cast<T>(y / s), static_cast<T>(z / s)};
  }
  friend constexpr Vector3 operator*(double s, Vector3 v) { return v * s; }
  constexpr Vector3& operator+=(Vector3 v) { return *this = *this + v; }
  constexpr Vector3& operator-=(Vector3 v) { return *this = *this - v; }
  constexpr Vector3& operator*=(double s) { return *this = *this * s; }
  constexpr Vector3& operator/=(double s) { return *this = *this / s; }
  constexpr bool operator==(const Vector3&) const = default;
};

using Vec2 = Vector2<float>;
using Vec2d = Vector2<double>;
using Vec3 = Vector3<float>;
using Vec3d = Vector3<double>;

/// A vector from doubles, each rounded to float.
constexpr Vec3 MakeVec3(double x, double y, double z) { return Vec3d{x, y, z}.As<float>(); }

template <typename T>
constexpr double Dot(Vector2<T> a, Vector2<T> b) {
  return double{a.x} * b.x + double{a.y} * b.y;
}
template <typename T>
constexpr double Dot(Vector3<T> a, Vector3<T> b) {
  return double{a.x} * b.x + double{a.y} * b.y + double{a.z} * b.z;
}

/// Positive when `b` lies anticlockwise of `a` in a plane whose y points up.
template <typename T>
constexpr double Cross(Vector2<T> a, Vector2<T> b) {
  return double{a.x} * b.y - double{a.y} * b.x;
}
template <typename T>
constexpr Vector3<T> Cross(Vector3<T> a, Vector3<T> b) {
  return Vec3d{double{a.y} * b.z - double{a.z} * b.y, double{a.z} * b.x - double{a.x} * b.z,
               double{a.x} * b.y - double{a.y} * b.x}
      .As<T>();
}

template <typename V>
concept AnyVector = requires(V v) {
  Dot(v, v);
};

constexpr double LengthSquared(AnyVector auto v) { return Dot(v, v); }
double Length(AnyVector auto v) { return std::sqrt(Dot(v, v)); }

/// `v` at length 1. The zero vector stays as it is.
template <AnyVector V>
V Normalized(V v) {
  const double length = Length(v);
  return length > 0 ? v / length : v;
}

/// Zero for equal points.
template <AnyVector V>
V UnitDirection(V from, V to) {
  return Normalized(to - from);
}

template <AnyVector V>
constexpr V Lerp(V from, V to, double t) {
  return from + (to - from) * t;
}

template <typename T>
constexpr Vector3<T> Min(Vector3<T> a, Vector3<T> b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}
template <typename T>
constexpr Vector3<T> Max(Vector3<T> a, Vector3<T> b) {
  return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

template <typename T>
bool IsFinite(Vector3<T> v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// A box along the axes. Start it from its first point: `Box3::Around(p)`.
struct Box3 {
  Vec3 minimum, maximum;

  static constexpr Box3 Around(Vec3 point) { return {point, point}; }
  constexpr void Include(Vec3 point) { *this = {Min(minimum, point), Max(maximum, point)}; }
  constexpr void Include(const Box3& box) {
    *this = {Min(minimum, box.minimum), Max(maximum, box.maximum)};
  }
  constexpr Vec3 Centre() const { return minimum * 0.5 + maximum * 0.5; }
  constexpr Vec3 Extent() const { return maximum - minimum; }
  constexpr bool operator==(const Box3&) const = default;
};

/// Unit length of a `Vector16`.
inline constexpr int32_t kFixedUnit = 8191;

/// Three signed 16-bit components; a normalised vector has length `kFixedUnit`. Normals, light
/// directions and bump perturbations of the pixel stages. The space is the caller's (eye space
/// unless a field says otherwise).
struct Vector16 {
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;

  constexpr bool operator==(const Vector16&) const = default;
};

}  // namespace loomcast
