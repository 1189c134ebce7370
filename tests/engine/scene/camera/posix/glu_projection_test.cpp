/*
 * Checks the engine's world-to-screen projection against gluProject on 200 pseudo-random cameras.
 * Each trial sets the engine's camera through its own calls, builds the equivalent OpenGL matrices
 * by hand from the same numbers, and compares where one point lands. The hand-built matrices share
 * no code with the projection under test.
 */
#include <GL/glu.h>

#include <random>

#include "engine/scene/camera/camera_motion.h"
#include "engine/scene/camera/projection.h"
#include "tests/support/core/matchers.h"
#include "tests/support/scene/camera_fixture.h"

namespace loomcast {
namespace {

using GluProjectionTest = CameraTest;
using ColumnMajor = std::array<double, 16>;

/// OpenGL's view of a camera that is turned left by `yaw`, then up by `pitch`.
ColumnMajor LookAt(Vec3d eye, double yaw, double pitch) {
  const Vec3d ahead{-std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                    -std::cos(yaw) * std::cos(pitch)};
  const Vec3d right = Normalized(Cross(ahead, {0, 1, 0}));
  // Eye space looks down its negative Z axis, so the third row is the reverse of the viewing
  // direction.
  const Vec3d rows[] = {right, Cross(right, ahead), -ahead};
  ColumnMajor matrix{};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) matrix[4 * column + row] = rows[row][column];
    matrix[12 + row] = -Dot(rows[row], eye);
  }
  matrix[15] = 1;
  return matrix;
}

/// The slopes are those of the frustum's right and top sides.
ColumnMajor Frustum(double xSlope, double ySlope) {
  // The near plane is at distance 1 and the far plane at infinity. Depth is not compared, so only
  // the two slopes affect the result.
  return {1 / xSlope, 0, 0, 0, 0, 1 / ySlope, 0, 0, 0, 0, -1, -1, 0, 0, -2, 0};
}

TEST_F(GluProjectionTest, PointsLandWhereGluPutsThem) {
  std::mt19937 random(4);
  const auto between = [&](float low, float high) {
    return std::uniform_real_distribution(low, high)(random);
  };

  for (int trial = 0; trial < 200; ++trial) {
    const GLint viewport[] = {trial, 7, 100 + trial * 4, 400};
    const Vec3 eye{between(-90, 90), between(-90, 90), between(500, 900)};
    const double yaw = between(-20, 20), pitch = between(-20, 20), lens = between(0.2f, 2);
    // The edges are inclusive, hence the 1 taken off, whereas gluProject takes a width and a
    // height.
    SetViewportRect({trial, 7, trial + viewport[2] - 1, 7 + viewport[3] - 1});
    SetCameraLens(lens);
    SetCameraEyeAndTarget({eye, {}});
    SetCameraOrientation({});
    RotateCameraAimAboutLine(yaw, {}, {0, 1, 0});
    RotateCameraAimAboutLine(pitch, {}, {1, 0, 0});
    UpdateCameraMatrices();

    // The 4:3 frame fits inside the viewport.
    const double shape = 1.0 * viewport[2] / viewport[3];
    // Trial 175 has an 800 by 400 viewport, so shape is 2. With lens 1, xSlope is 1.5 / 6 and
    // ySlope 0.75 / 6.
    const double xSlope = std::max(1.0, shape * 0.75) / (6 * lens);
    const Vec3 point{between(-100, 100), between(-100, 100), between(-100, 100)};
    Vec3d expected;
    ASSERT_TRUE(gluProject(point.x, point.y, point.z,
                           LookAt(eye.As<double>(), ToRadians(yaw), ToRadians(pitch)).data(),
                           Frustum(xSlope, xSlope / shape).data(), viewport, &expected.x,
                           &expected.y, &expected.z));
    // Both sides count y upwards, so no flip is needed.
    ASSERT_THAT(ProjectWorldPointToScreenFloat(point).As<double>(),
                IsNear(Vec2d{expected.x, expected.y}, 0.01));
  }
}

}  // namespace
}  // namespace loomcast
