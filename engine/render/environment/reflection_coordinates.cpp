/*
 * Maps a point and normal of a reflective surface to a place in a longitude-latitude panorama. A
 * setting made here gets only its turn into the panorama's frame; centre and radius must be filled
 * in before coordinates are computed from it. A coordinate comes from settling which side the
 * normal faces, reflecting the direction to the eye, following it out to the environment and
 * turning the result, whose two angles are then scaled to integers.
 */
#include "engine/render/environment/reflection_coordinates.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/numeric.h"
#include "engine/scene/normals/face_normal.h"

namespace loomcast {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
/// A direction this close to the seam's plane is moved off it, so that its side is defined.
constexpr double kSeamOffset = 1e-5;

Vec3d Unit(Vec3d v) {
  const double length = std::sqrt(Dot(v, v));
  // A zero vector comes back unchanged instead of turning into not-a-number values.
  return length > 0 ? v / length : v;
}

}  // namespace

EulerAngles MatrixToEulerAngles(const Matrix4& m) {
  const double s = std::clamp<double>(-m(2, 1), -1, 1);
  // Past 0.999999 the sine becomes exactly 1, so c is 0 and the quarter-turn branch is taken; just
  // below that, c is still about 0.0014 and can be divided by.
  const double sine = s > 0.999999 ? 1 : s < -0.999999 ? -1 : s;
  const double c = std::sqrt(1 - sine * sine);
  EulerAngles angles{.pitch = std::atan2(sine, c)};
  if (std::abs(c) < 1e-6) {
    // Here roll and yaw turn about the same axis, so roll takes the whole angle and yaw stays 0.
    angles.roll = std::atan2(-m(1, 0), m(0, 0));
  } else {
    angles.roll = std::atan2(m(0, 1) / c, m(1, 1) / c);
    angles.yaw = std::atan2(m(2, 0) / c, m(2, 2) / c);
  }
  return angles;
}

PanoramaAngles SphericalAngles(Vec3d point) {
  const double distance = std::max(std::sqrt(Dot(point, point)), 1e-5);
  double z = point.z;
  if (z >= 0 && z < kSeamOffset) z = kSeamOffset;
  if (z < 0 && z > -kSeamOffset) z = -kSeamOffset;
  const double longitude = std::atan2(-point.x, z);
  return {.longitude = longitude < 0 ? longitude + kTwoPi : longitude,
          .unwrappedLongitude = longitude,
          .latitude = std::asin(std::clamp(point.y / distance, -1.0, 1.0)) + std::numbers::pi / 2,
          .distance = distance};
}

ReflectionSetting::ReflectionSetting(const EulerAngles& camera) {
  const double sinPitch = std::sin(camera.pitch), cosPitch = std::cos(camera.pitch);
  const double sinYaw = std::sin(camera.yaw), cosYaw = std::cos(camera.yaw);
  const double sinRoll = std::sin(camera.roll), cosRoll = std::cos(camera.roll);
  const auto f = [](double x) { return static_cast<float>(x); };
  const Matrix4 roll{
      {f(cosRoll), f(-sinRoll), 0, 0, f(sinRoll), f(cosRoll), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  const Matrix4 pitch{
      {1, 0, 0, 0, 0, f(cosPitch), f(-sinPitch), 0, 0, f(sinPitch), f(cosPitch), 0, 0, 0, 0, 1}};
  const Matrix4 yaw{
      {f(cosYaw), 0, f(sinYaw), 0, 0, 1, 0, 0, f(-sinYaw), 0, f(cosYaw), 0, 0, 0, 0, 1}};
  turn = yaw * pitch * roll;
}

ReflectionSetting ReflectionSetting::ForView(const Matrix4& worldToView) {
  ReflectionSetting setting{EulerAngles{}};
  setting.turn = worldToView.GetInverse();
  // The translation column is cleared, because a direction must not shift with the camera's
  // position.
  setting.turn.m[3] = setting.turn.m[7] = setting.turn.m[11] = 0;
  return setting;
}

ReflectionCoordinate ComputeReflectionCoordinate(Vec3d point, Vec3d normal, Vec3d faceNormal,
                                                 const ReflectionSetting& s, bool keepUnwrapped) {
  // The view direction, and the normal on the face's side of the silhouette.
  const Vec3d view = s.perspective ? Unit(-point) : Vec3d{0, 0, -1};
  if ((Dot(view, faceNormal) >= 0) != (Dot(view, normal) >= 0)) {
    normal =
        BendNormalToFace(view.As<float>(), faceNormal.As<float>(), normal.As<float>()).As<double>();
  }

  // The reflected direction, and where it meets the environment's sphere.
  const Vec3d toEye = Unit(-point);
  const Vec3d reflected = Unit(normal * (2 * Dot(toEye, normal)) - toEye);
  // Measured along the ray from the centre, the end point lies at the environment's radius plus 1:
  // with radius 10, reach 3 and a point 4 along the ray, t is 27 and the end is at 31. The extra 1
  // keeps the end off the centre when the radius is 0.
  const double t = s.reach * s.radius - Dot(reflected, point - s.centre) + 1.0;
  const Vec3d e = Unit(point + reflected * t - s.centre);

  // Into the environment's frame, where the panorama's angles apply.
  const PanoramaAngles angles = SphericalAngles(EnvironmentTurn(s).TransformDirection(e));
  ReflectionCoordinate result;
  result.latitude = angles.latitude;
  // Only the radians returned may stay negative; u is made from the raised longitude either way.
  result.longitude = keepUnwrapped ? angles.unwrappedLongitude : angles.longitude;
  result.v = Truncate<int32_t>(angles.latitude * (65536 / std::numbers::pi));
  result.u = Truncate<int32_t>(angles.longitude * (65536 / kTwoPi));
  return result;
}

}  // namespace loomcast
