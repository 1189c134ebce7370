/*
 * Moves, zooms, turns and aligns the current camera, then compares where fixed points lie in view
 * or on screen before and after. The camera is state shared by the calls, so a test must take its
 * points and expected values before the call that changes it. Tests that call SkewCamera start
 * from a slanted view with the target 600 ahead, while the others start from the fixture's
 * straight one. The alignment tests also work through the current object and its faces, which
 * AlignTo steps through.
 */
#include "engine/scene/camera/camera_motion.h"

#include "engine/scene/camera/projection.h"
#include "engine/scene/object/current_object.h"
#include "tests/support/core/matchers.h"
#include "tests/support/scene/camera_fixture.h"

namespace loomcast {
namespace {

Vec3 InView(Vec3 world) { return GetViewMatrix().TransformPoint(world); }

using CameraMotionTest = CameraTest;

TEST_F(CameraMotionTest, DollyKeepsTheTargetsPlaneAsItWasOnScreen) {
  SkewCamera();
  const Vec3 besideTarget = ViewToWorld({40, 25, 600});
  const Vec2 screen = ProjectViewPointToScreenFloat(InView(besideTarget));

  // The lens shrinks in step with the distance, so lens over depth stays 1/600: (550/600) / 550.
  // That ratio sets the size on screen, hence points in the target's plane stay put.
  DollyCamera(50);
  EXPECT_NEAR(GetCameraLens(), 550. / 600, 1e-6);
  EXPECT_THAT(InView(besideTarget), IsNear(Vec3{40, 25, 550}, 1e-3));
  EXPECT_THAT(ProjectViewPointToScreenFloat(InView(besideTarget)), IsNear(screen, 1e-2));

  // Only 550 is left to travel, so the move stops at distance 1 instead of passing the target.
  DollyCamera(1000);
  EXPECT_NEAR(CameraTargetDistance(), 1, 1e-3);
  EXPECT_NEAR(GetCameraLens(), 1. / 600, 1e-6);
}

TEST_F(CameraMotionTest, ZoomStaysWithinItsLimits) {
  // From lens 1 the result is 1/factor held to 0.001..1000: 0.0005 asks for 2000 and gets 1000. A
  // negative factor ends at the lower limit, zero at the upper.
  for (const auto& [factor, lens] : {std::pair{4., 0.25}, {0.0005, 1000}, {-1, 0.001}, {0, 1000}}) {
    SetCameraLens(1);
    ZoomCameraBy(factor);
    EXPECT_FLOAT_EQ(GetCameraLens(), lens);
  }
}

TEST_F(CameraMotionTest, MovesShiftTheEyeInTheirOwnSpaces) {
  SkewCamera();
  const Vec3 offset{3, -4, 12};
  const Vec3 worldEye = ViewToWorld({});
  // The offset counts along the world's axes here, whereas PanCamera's is checked against the
  // target in the camera's own space.
  MoveCameraInViewSpace(offset);
  EXPECT_THAT(ViewToWorld({}), IsNear(worldEye + offset, 1e-3));

  const EyeAndTarget before = GetCameraEyeAndTarget();
  PanCamera(offset);
  EXPECT_THAT(GetCameraEyeAndTarget().target, IsNear(before.target + offset, 1e-3));
}

TEST_F(CameraMotionTest, TheViewOffsetUndoesOnlyItsLastPush) {
  // Each push doubles the distance. The first undo halves 2400 to 1200; a second finds nothing
  // left to undo, as does one before any push.
  for (const auto& [on, z] :
       {std::pair{false, 600.f}, {true, 1200}, {true, 2400}, {false, 1200}, {false, 1200}}) {
    ToggleViewOffset(on);
    EXPECT_EQ(GetCameraEyeAndTarget().eye, (Vec3{0, 0, z}));
    EXPECT_EQ(CameraTargetDistance(), z);
  }
}

TEST_F(CameraMotionTest, TurnsLeaveTheirAxisFixedAndTurnTheRestByTheAngle) {
  const struct {
    void (*turn)(double, Vec3, Vec3);
    // Maps a point from the space in which `turn` takes its axis to the world.
    Vec3 (*axisToWorld)(Vec3);
  } forms[] = {
      {RotateViewAboutPoints, CameraToWorldDirection},
      {RotateViewAboutMappedAxis, [](Vec3 p) { return p; }},
      {RotateViewAboutEyeRelativeAxis,
       [](Vec3 p) { return CameraToWorldDirection(CurrentCamera().eye + p); }},
      {RotateViewAboutLine, [](Vec3 p) { return CameraToWorldDirection(MirrorZ(p)); }},
      {RotateCameraAimAboutLine, ViewToWorld},
  };
  const Vec3 from{10, -20, 30};
  for (const auto& [turn, axisToWorld] : forms) {
    for (const Vec3 along : {Vec3{50, 0, 0}, {0, -50, 0}, {0, 0, 50}, {20, 30, -40}}) {
      SkewCamera();
      // Mapped before the turn, since most of these mappings read the camera that the turn
      // changes.
      const Vec3 a = axisToWorld(from), b = axisToWorld(from + along);
      // A point 100 from the axis, square to it, so its arm swings by the full angle.
      const Vec3 aside = a + Normalized(Cross(b - a, {1, 2, 3})) * 100;
      const Vec3 viewA = InView(a), viewB = InView(b), armBefore = InView(aside) - viewA;

      turn(40, from, from + along);
      EXPECT_THAT(InView(a), IsNear(viewA, 1e-3));
      EXPECT_THAT(InView(b), IsNear(viewB, 1e-3));
      const Vec3 arm = InView(aside) - viewA;
      // The sine is signed along the axis, so a turn of 40 the wrong way reads as -40 and fails.
      const double sine = Dot(Cross(armBefore, arm), UnitDirection(viewA, viewB));
      EXPECT_NEAR(ToDegrees(std::atan2(sine, Dot(armBefore, arm))), 40, 1e-2);
    }
  }
}

TEST_F(CameraMotionTest, AnAxisWithoutLengthRunsAlongY) {
  RotateViewAboutPoints(30, {}, {});
  EXPECT_THAT(GetCameraMatrix(), IsNear(Matrix4::RotationY(30)));
}

bool AlignTo(ObjectId mesh) {
  SetCurrentObject(mesh);
  EXPECT_TRUE(NextFace());
  const bool turned = AlignCameraToFace();
  // On past the last face: a mesh of these tests has far fewer than a thousand.
  int faces = 0;
  while (faces < 1000 && NextFace()) ++faces;
  EXPECT_LT(faces, 1000) << "the faces never end";
  // The object's matrix must take in the turned camera before the caller reads
  // CurrentDrawingMatrix.
  UpdateCurrentObjectViewMatrix();
  return turned;
}

TEST_F(CameraMotionTest, AlignmentLaysAFaceInTheTargetsPlane) {
  // In the second face the first four corners lie on the x axis, so only the fifth fixes the
  // plane.
  const std::vector<Vec3> faces[] = {
      {{0, 0, 0}, {40, 0, 0}, {40, 30, 0}, {0, 30, 0}},
      {{0, 0, 0}, {0, 0, 0}, {20, 0, 0}, {40, 0, 0}, {40, 30, 0}},  // Repeated, then in a line.
      {{0, 0, 0}, {40, 0, 0}, {80, 8, 0}},                          // A sliver.
  };
  for (const std::vector<Vec3>& points : faces) {
    for (const double tilt : {35, 90, 160}) {
      std::vector<int> polygon;
      while (polygon.size() < points.size()) polygon.push_back(polygon.size());
      const ObjectId mesh = AddMesh(points, {polygon});
      GetSceneObject(mesh).matrix = Matrix4::RotationAboutLine(tilt, {0, 0, 25}, {1, 2, 25});
      SkewCamera();

      EXPECT_TRUE(AlignTo(mesh));
      for (const Vec3 point : points) {
        // Equal depths make the face square to the view; 600 also puts it at the target's
        // distance.
        EXPECT_NEAR(CurrentDrawingMatrix().TransformPoint(point).z, 600, 5e-3);
      }
    }
  }
}

TEST_F(CameraMotionTest, AlignmentLeavesSquareAndDegenerateFacesAlone) {
  // It already lies in the target's plane, z = 0, facing the unskewed camera, so there is nothing
  // to turn.
  const ObjectId square = AddQuad(10, 10);
  GetSceneObject(square).matrix = Matrix4::Translation({20, 5, 0});
  const Matrix4 before = GetViewMatrix();
  for (const ObjectId mesh : {square, AddMesh({{0, 0, 0}, {1, 1, 1}}, {{0, 1}}),
                              AddMesh({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {{0, 1, 2}})}) {
    EXPECT_FALSE(AlignTo(mesh));
    EXPECT_THAT(GetViewMatrix(), IsNear(before));
  }
}

}  // namespace
}  // namespace loomcast
