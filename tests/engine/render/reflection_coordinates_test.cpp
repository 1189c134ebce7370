// Reflection coordinates against the reflection law: the direction that a coordinate names makes
// the same angle with the normal as the view direction does, in the plane of the two, on the other
// side of the normal.
#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

#include "engine/render/environment/reflection_coordinates.h"
#include "tests/support/render/coloured_room.h"

namespace loomcast {
namespace {

constexpr double kPi = std::numbers::pi;

Vec3d Unit(Vec3d v) { return v / std::sqrt(Dot(v, v)); }

TEST(ReflectionCoordinates, FollowTheReflectionLawOverASphere) {
  // A sphere of radius 100 at 500 in front of the eye, in an environment far enough away that the
  // direction alone decides the coordinate.
  ReflectionSetting setting{EulerAngles{}};
  setting.centre = {0, 0, 500};
  setting.radius = 100;
  setting.reach = 1e7;
  int checked = 0;
  for (double polar = 0.05; polar < 1.4; polar += 0.11) {
    for (double around = 0; around < 2 * kPi; around += 0.37) {
      // Points on the half of the sphere that faces the eye.
      const Vec3d normal{std::sin(polar) * std::cos(around), std::sin(polar) * std::sin(around),
                         -std::cos(polar)};
      const Vec3d point = setting.centre + normal * setting.radius;
      const ReflectionCoordinate c =
          ComputeReflectionCoordinate(point, normal, normal, setting, false);
      ASSERT_GE(c.u, 0);
      ASSERT_LT(c.u, 65536);
      ASSERT_GE(c.v, 0);
      ASSERT_LE(c.v, 65536);
      const Vec3d seen = PanoramaDirection(c.u * (2 * kPi / 65536), c.v * (kPi / 65536));
      const Vec3d toEye = Unit(-point);
      // Equal angles, one plane, opposite sides.
      EXPECT_NEAR(Dot(seen, normal), Dot(toEye, normal), 2e-4) << polar << " " << around;
      EXPECT_NEAR(Dot(seen, Unit(Cross(normal, toEye))), 0, 2e-4) << polar << " " << around;
      const Vec3d tangent = toEye - normal * Dot(toEye, normal);
      if (Dot(tangent, tangent) > 1e-6) {
        EXPECT_LT(Dot(seen, tangent), 0);
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
}

TEST(ReflectionCoordinates, AxesSeamAndCameraTurn) {
  struct Case {
    const char* name;
    EulerAngles camera;
    Vec3d point, normal;
    int32_t u, v;
  };
  // A mirror-like patch straight ahead reflects the view straight back, along -z; one turned by
  // 45 degrees about y sends it along -x or +x; with the camera turned a quarter about y the
  // panorama turns with it.
  const double h = std::sqrt(0.5);
  const Case cases[] = {
      {"back along -z", {}, {0, 0, 100}, {0, 0, -1}, 32768, 32768},
      {"to -x", {}, {0, 0, 100}, {-h, 0, -h}, 16384, 32768},
      {"to +x", {}, {0, 0, 100}, {h, 0, -h}, 49152, 32768},
      {"up", {}, {0, 0, 100}, {0, h, -h}, 0, 65536},
      {"camera turned", {.yaw = kPi / 2}, {0, 0, 100}, {0, 0, -1}, 16384, 32768},
  };
  for (const Case& c : cases) {
    ReflectionSetting setting{c.camera};
    setting.centre = c.point;
    setting.radius = 1;
    const ReflectionCoordinate r =
        ComputeReflectionCoordinate(c.point, c.normal, c.normal, setting, false);
    EXPECT_NEAR(r.u % 65536, c.u % 65536, 2) << c.name;
    EXPECT_NEAR(r.v, c.v, 2) << c.name;
  }
}

TEST(ReflectionCoordinates, TheUnwrappedLongitudeIsKeptOnRequest) {
  ReflectionSetting setting{EulerAngles{}};
  setting.centre = {0, 0, 100};
  setting.radius = 1;
  const double h = std::sqrt(0.5);
  // Reflected towards +x: longitude -pi/2, raised to 3 pi / 2 for u.
  const ReflectionCoordinate kept =
      ComputeReflectionCoordinate({0, 0, 100}, {h, 0, -h}, {h, 0, -h}, setting, true);
  EXPECT_NEAR(kept.longitude, -kPi / 2, 1e-4);
  EXPECT_NEAR(kept.u, 49152, 2);
}

TEST(EulerAngles, OfSingleTurnsAndOfAQuarterTurnPitch) {
  const EulerAngles none = MatrixToEulerAngles(Matrix4());
  EXPECT_DOUBLE_EQ(none.pitch, 0);
  EXPECT_DOUBLE_EQ(none.yaw, 0);
  EXPECT_DOUBLE_EQ(none.roll, 0);
  const EulerAngles pitched = MatrixToEulerAngles(Matrix4::RotationX(20));
  EXPECT_NEAR(std::abs(pitched.pitch), kPi / 9, 1e-6);
  EXPECT_NEAR(pitched.yaw, 0, 1e-6);
  EXPECT_NEAR(pitched.roll, 0, 1e-6);
  const EulerAngles turned = MatrixToEulerAngles(Matrix4::RotationY(30));
  EXPECT_NEAR(std::abs(turned.yaw), kPi / 6, 1e-6);
  EXPECT_NEAR(turned.pitch, 0, 1e-6);
  // At a quarter turn of pitch, yaw and roll are one turn about the same axis: all of it is roll.
  const double a = kPi / 6;
  Matrix4 steep;
  steep.m = {static_cast<float>(std::cos(a)),
             0,
             static_cast<float>(std::sin(a)),
             0,
             static_cast<float>(-std::sin(a)),
             0,
             static_cast<float>(std::cos(a)),
             0,
             0,
             -1,
             0,
             0,
             0,
             0,
             0,
             1};
  const EulerAngles quarter = MatrixToEulerAngles(steep);
  EXPECT_NEAR(quarter.pitch, kPi / 2, 1e-6);
  EXPECT_EQ(quarter.yaw, 0);
  EXPECT_NEAR(quarter.roll, a, 1e-6);
}

}  // namespace
}  // namespace loomcast
