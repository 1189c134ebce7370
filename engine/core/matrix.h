// Affine transforms. Points are column vectors, so `a * b` applies `b` first; the translation is
// the last column, and the last row is never applied to points. Angles are in degrees.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/core/vector.h"

namespace loomcast {

struct Matrix4 {
  /// Row by row. A new matrix is the identity.
  std::array<float, 16> m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static Matrix4 Translation(Vec3 offset);
  static Matrix4 Scaling(Vec3 factors);
  /// Anticlockwise when the axis points at the viewer. Quarter and half turns are exact.
  static Matrix4 RotationX(double degrees);
  static Matrix4 RotationY(double degrees);
  static Matrix4 RotationZ(double degrees);
  /// The same about the line that runs from one point through another; about the y direction when
  /// they are less than 1e-5 apart.
  static Matrix4 RotationAboutLine(double degrees, Vec3 from, Vec3 to);

  float& operator()(int row, int column) { return m[4 * row + column]; }
  float operator()(int row, int column) const { return m[4 * row + column]; }
  bool operator==(const Matrix4&) const = default;
  Matrix4 operator*(const Matrix4& first) const;

  bool IsIdentity() const { return *this == Matrix4(); }
  bool IsFinite() const;
  Vec3 GetTranslation() const { return {m[3], m[7], m[11]}; }
  Matrix4 Transposed() const;

  template <typename T = float>
  Vector3<T> TransformPoint(Vector3<T> point) const {
    return (Turn(point.template As<double>()) + GetTranslation().As<double>()).template As<T>();
  }
  /// Without the translation.
  template <typename T = float>
  Vector3<T> TransformDirection(Vector3<T> direction) const {
    return Turn(direction.template As<double>()).template As<T>();
  }

  /// Each of these adds a transform that applies after the present one.
  void PreMultiply(const Matrix4& after) { *this = after * *this; }
  void Translate(double dx, double dy, double dz);
  void Translate(Vec3 offset) { Translate(offset.x, offset.y, offset.z); }
  void Scale(double sx, double sy, double sz) { PreMultiply(Scaling(MakeVec3(sx, sy, sz))); }
  void RotateX(double degrees) { PreMultiply(RotationX(degrees)); }
  void RotateY(double degrees) { PreMultiply(RotationY(degrees)); }
  void RotateZ(double degrees) { PreMultiply(RotationZ(degrees)); }

  /// The inverse; nothing when a column has no pivot of 1e-6 or more.
  [[nodiscard]] std::optional<Matrix4> Invert() const;
  /// The inverse, or the identity for a singular matrix.
  [[nodiscard]] Matrix4 GetInverse() const { return Invert().value_or(Matrix4()); }

 private:
  Vec3d Turn(Vec3d v) const {
    return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
            m[8] * v.x + m[9] * v.y + m[10] * v.z};
  }
};

/// The inverter of the cameras and the renderer. Unlike `Matrix4::Invert` it accepts pivots down
/// to 1e-7, and it repairs a singular `matrix` by making it the identity, which is then the
/// inverse to use as well.
[[nodiscard]] std::optional<Matrix4> InvertOrResetToIdentity(Matrix4& matrix);

/// `a * b`, leaving out terms too small for a normal float: the product of the cameras and the
/// renderer.
[[nodiscard]] Matrix4 MultiplyFlushingTinyTerms(const Matrix4& a, const Matrix4& b);

/// `direction` turned by `matrix` and then mirrored in z.
[[nodiscard]] Vec3 RotateVectorMirrorZ(const Matrix4& matrix, Vec3 direction);

/// Each result is truncated towards zero.
[[nodiscard]] std::array<int32_t, 3> TransformIntPoint(std::array<int32_t, 3> point,
                                                       const Matrix4& matrix);

}  // namespace loomcast
