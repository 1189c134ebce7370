/*
 * Tests the changes of viewpoint: front, top and side views, the view through a spotlight, and the
 * redraws that follow an edit. Most tests switch the view and then send known points through the
 * current view matrix, where the eye is the origin and z grows into the scene. Drawing is observed
 * through hooks that record calls as text, so those tests depend on the order of the calls. The
 * camera table and the view state are shared, and the tests check that failed switches and
 * refreshes leave them as they were.
 */
#include "engine/scene/camera/view_switching.h"

#include <cstdio>

#include "engine/scene/camera/camera.h"
#include "engine/scene/camera/camera_motion.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view_refresh.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/settings/view_settings.h"
#include "tests/support/core/matchers.h"
#include "tests/support/scene/camera_fixture.h"
#include "tests/support/scene/recording_hooks.h"

namespace loomcast {
namespace {

using testing::ElementsAre;
using enum OrthoView;

Vec3 InView(Vec3 world) { return GetViewMatrix().TransformPoint(world); }

// The cone angle is in radians, since the cone test below applies std::tan to it directly.
ObjectId AddSpot(Vec3 position, Vec3 target, float coneAngle = 0.5f) {
  return CreateLight({.localPosition = position,
                      .localTarget = target,
                      .coneAngle = coneAngle,
                      .kind = LightKind::Spot});
}

using ViewSwitchingTest = CameraTest;

TEST_F(ViewSwitchingTest, OrthoViewsShowTheTopAndTheRightSide) {
  SkewCamera();
  const Matrix4 front = GetViewMatrix();
  // Both points are 10 units from the target, which lies at depth 600. Seen from the top, the
  // upper one is 10 nearer, at 590; seen from the side, the right one is.
  const Vec3 above = ViewToWorld({0, 10, 600}), right = ViewToWorld({10, 0, 600});

  // The caller names the view it leaves as well as the one it wants, because the old turn has to
  // be undone first.
  EXPECT_TRUE(SwitchOrthoView(Front, Top));
  EXPECT_THAT(InView(above), IsNear(Vec3{0, 0, 590}, 1e-3));
  EXPECT_THAT(InView(right), IsNear(Vec3{10, 0, 600}, 1e-3));
  EXPECT_TRUE(SwitchOrthoView(Top, Side));
  EXPECT_THAT(InView(above), IsNear(Vec3{0, 10, 600}, 1e-3));
  EXPECT_THAT(InView(right), IsNear(Vec3{0, 0, 590}, 1e-3));

  // Switching a copy leaves the current camera alone, so the view is still from the side when the
  // calls further down start.
  CameraRecord copy = CurrentCamera();
  EXPECT_FALSE(SwitchOrthoViewOfCamera(copy, OrthoView{5}, OrthoView{7}));
  EXPECT_TRUE(SwitchOrthoViewOfCamera(copy, Side, Front));
  EXPECT_THAT(BuildWorldToViewMatrix(copy), IsNear(front, 1e-3));

  EXPECT_FALSE(SwitchOrthoView(OrthoView{4}, Top));
  // The call fails on its unknown destination, yet it has already left the side view, so the
  // camera ends at the front.
  EXPECT_FALSE(SwitchOrthoView(Side, OrthoView{4}));
  EXPECT_THAT(GetViewMatrix(), IsNear(front, 1e-3));
}

TEST_F(ViewSwitchingTest, TheLightCameraLooksAlongItsLightUpright) {
  const Vec3 position{5, 6, 7};
  const Matrix4 toWorld = Matrix4::RotationAboutLine(50, {9, 9, 0}, {8, 7, 3});
  for (const Matrix4& matrix : {Matrix4(), toWorld}) {
    // The last aim points straight down, where the Y axis cannot serve as the upward direction.
    for (const Vec3 aim : {Vec3{0, 0, -9}, {0, 0, 9}, {9, 0, 0}, {-3, 4, 5}, {0, -9, 0}}) {
      const ObjectId spot = AddSpot(position, position + aim);
      GetSceneObject(spot).matrix = matrix;
      ASSERT_TRUE(ViewThroughSpotlight(spot));

      const auto seen = [&](Vec3 offset) {
        return InView(matrix.TransformPoint(position + offset));
      };
      EXPECT_THAT(seen({}), IsNear(Vec3()));
      EXPECT_THAT(seen(aim), IsNear(MakeVec3(0, 0, Length(aim))));
      // For the downward aim the light's X axis takes the place of up. Otherwise a step along Y
      // must appear above the centre, with no sideways lean.
      const Vec3 up = seen(aim.y == -9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0});
      EXPECT_NEAR(up.x, 0, 1e-4);
      EXPECT_GT(up.y, 0.5);
    }
  }
  // The cone of 0.5 radians then has a radius of tan(0.5) * 6 * 0.2280 * 320 = 239 pixels, which
  // just fits the half height of 240.
  EXPECT_NEAR(GetCameraLens(), 0.2280, 5e-5);
  SetOneThirdZoom(true);
  ASSERT_TRUE(ViewThroughSpotlight(AddSpot(position, position + Vec3{0, 0, 9})));
  EXPECT_NEAR(GetCameraLens(), 0.2280 / 3, 2e-5);
  EXPECT_EQ(CurrentCameraObject(), FindObjectByName("LightCam"));
  EXPECT_EQ(CurrentCamera().kind, CameraKind::Special);
  // Eleven lights have been looked through by now, and all shared one camera slot, so the third
  // slot is still free.
  EXPECT_FALSE(Cameras().owners[2]);
}

TEST_F(ViewSwitchingTest, ALightWithoutDirectionOrConeStillGivesAView) {
  // Position and target coincide and the cone is zero, so there is neither a direction to
  // normalize nor a tangent to divide by. The lens stops at its maximum, and drawing the cone must
  // simply return.
  ASSERT_TRUE(ViewThroughSpotlight(AddSpot({1, 2, 3}, {1, 2, 3}, 0)));
  EXPECT_TRUE(GetViewMatrix().Invert());
  EXPECT_EQ(GetCameraLens(), kMaxLens);
  DrawSpotlightCone();
}

TEST_F(ViewSwitchingTest, TheViewStaysWhenThereIsNoLightOrNoCamera) {
  const ObjectId spot = AddSpot({}, {0, 0, 1});
  const ObjectId box = AddBox();
  // Uses up the camera slots until none is left. The assertion ends the loop if allocation never
  // fails.
  for (int slot = 0; AllocateCameraSlot(CameraName::None); ++slot) {
    ASSERT_LT(slot, kCameraSlots);
  }
  const CameraTable before = Cameras();
  // The box is not a light, the spot finds no free camera slot, and the last handle names no
  // object.
  for (const ObjectId object : {box, spot, ObjectId()}) EXPECT_FALSE(ViewThroughSpotlight(object));
  EXPECT_TRUE(Cameras() == before);
  EXPECT_EQ(GetViewState().lookThrough, LookThroughMode::MainCamera);
}

TEST_F(ViewSwitchingTest, TheViewFollowsItsLightEvenAfterLosingItsCamera) {
  const ObjectId spot = AddSpot({}, {0, 0, 1});
  ASSERT_TRUE(ViewThroughSpotlight(spot));
  DeleteSceneObject(Cameras().lightCamera);
  // The new box takes over the handle of the deleted camera. Following the light must notice this
  // and not treat the box as its camera.
  const ObjectId heirOfItsHandle = AddBox();

  GetSceneObject(spot).matrix = Matrix4::Translation({4, 5, 6});
  ViewThroughSpotlightIfNeeded();
  EXPECT_THAT(InView({4, 5, 6}), IsNear(Vec3()));
  EXPECT_EQ(GetSceneObject(heirOfItsHandle).type, ObjectType::Mesh);
  EXPECT_EQ(CurrentCameraSlot(), CameraId(1));
}

TEST_F(ViewSwitchingTest, TheConeIsAClosedCircleAroundTheViewsCentre) {
  const ObjectId spot = AddSpot({5, 6, 7}, {-3, 9, 12}, 0.3f);
  GetSceneObject(spot).matrix = Matrix4::RotationX(25);
  RecordingHooks hooks;
  // Nothing is drawn until the view looks through a light.
  DrawSpotlightCone();
  EXPECT_TRUE(hooks.calls.empty());

  ASSERT_TRUE(ViewThroughSpotlight(spot));
  hooks.calls.clear();
  DrawSpotlightCone();
  ASSERT_EQ(hooks.calls.size(), 22u);
  // Dropping four letters from the last "LineTo x y" leaves "To x y", so this compares the start
  // with the final point: the outline is closed.
  EXPECT_EQ(hooks.calls[1], "Move" + hooks.calls.back().substr(4));
  for (const std::string& call : std::span(hooks.calls).subspan(2)) {
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(call.c_str(), "LineTo %d %d", &x, &y), 2);
    // One pixel of tolerance covers the rounding of the recorded coordinates.
    EXPECT_NEAR(Hypot(x - 320, y - 240), std::tan(0.3) * 6 * GetCameraLens() * 320, 1);
  }
}

TEST_F(ViewSwitchingTest, RefreshesDrawFromTheFrontAndPutTheViewBack) {
  struct Hooks : RecordingHooks {
    Matrix4 toView;
    bool erased = false;
    void DrawObjectWithMatrix(ObjectId, const Matrix4& matrix) override {
      toView = matrix;
      erased = GetViewSettings().eraseDrawing;
      // Disturbs the view state in the middle of a refresh, so the comparison below fails unless
      // the refresh restores it.
      SetViewportRect({1, 2, 3, 4});
    }
  };
  SkewCamera();
  const Matrix4 front = GetViewMatrix();
  const ObjectId box = AddBox();

  for (const OrthoView view : {Top, Side}) {
    // The exchange stores the new view and hands back the old one, which the switch needs as its
    // starting point.
    SwitchOrthoView(std::exchange(GetViewState().orthoView, view), view);
    SetCurrentObject(box);
    const ViewState before = GetViewState();
    Hooks hooks;
    RefreshViewsAfterEdit();
    EXPECT_TRUE(hooks.erased);
    // The box has no transform of its own, so the matrix it is drawn with is the view matrix
    // itself.
    EXPECT_THAT(hooks.toView, IsNear(front, 1e-3));
    RefreshObjectAfterEdit(DeviceData::Keep);
    EXPECT_FALSE(hooks.erased);
    EXPECT_TRUE(GetViewState() == before);
  }
}

TEST_F(ViewSwitchingTest, WhatIsDrawnDependsOnTheCodeAndTheDevice) {
  const ObjectId light = AddSpot({}, {});
  Reparent(light, AddBox());
  SetCurrentObject(light);
  RecordingHooks hooks;

  RedrawForUpdate(UpdateCode::Object);
  EXPECT_THAT(hooks.TakeCalls(),
              ElementsAre("BeginUpdate", "DrawLight #2", "DrawHierarchy #3", "EndUpdate"));
  // Without the authoring view the light's symbol is left out, while the hierarchy above it is
  // still drawn.
  GetViewSettings().authoringView = false;
  RedrawForUpdate(UpdateCode::ObjectGeometry);
  // An unlisted code draws nothing but still opens and closes the update.
  RedrawForUpdate(UpdateCode{10});
  EXPECT_THAT(hooks.TakeCalls(), ElementsAre("BeginUpdate", "DrawHierarchy #3", "EndUpdate",
                                             "BeginUpdate", "EndUpdate"));

  hooks.deviceEnabled = true;
  RefreshViewsAfterEdit();
  RefreshObjectAfterEdit(DeviceData::Keep);
  RefreshObjectAfterEdit(DeviceData::Rebuild);
  // With a device enabled, three refreshes lead to just two device calls, and none of the drawing
  // calls above appear.
  EXPECT_THAT(hooks.TakeCalls(), ElementsAre("DeviceRedraw #2", "DeviceRebuild #2"));
}

}  // namespace
}  // namespace loomcast
