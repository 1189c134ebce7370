// An empty scene with a camera to look at it.
#pragma once

#include "engine/scene/camera/view.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {

/// In the reference viewport, the camera stands 600 up the z axis with a lens of 1, so that it sees
/// 200 by 150 around the origin.
class CameraTest : public SceneTest {
 protected:
  CameraTest() {
    EXPECT_TRUE(ResetCamera());
    SetCameraLens(1);
    SetCameraEyeAndTarget({.eye = {0, 0, 600}, .target = {}});
  }

  /// Leaves nothing about the camera parallel to an axis.
  static void SkewCamera() {
    SetCameraMatrix(Matrix4::RotationAboutLine(35, {5, 0, 2}, {6, 2, 5}));
    SetCameraOrientation(Matrix4::RotationAboutLine(-20, {}, {3, -1, 1}));
    CurrentCamera().eye = {30, -40, 500};
  }
};

}  // namespace loomcast
