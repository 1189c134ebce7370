// From script text to pose, against geometry worked out by hand.
#include <gmock/gmock.h>

#include <cmath>

#include "engine/core/numeric.h"
#include "engine/scene/camera/camera_motion.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/script/edit/recording.h"
#include "engine/script/motion/motion_chain.h"
#include "engine/script/new_scene.h"
#include "engine/script/normalise/normalisation.h"
#include "engine/script/playback/evaluation.h"
#include "engine/script/playback/transforms.h"
#include "engine/script/state/script_state.h"
#include "engine/script/state/snapshots.h"
#include "tests/support/core/matchers.h"
#include "tests/support/scene/recording_hooks.h"
#include "tests/support/script/script_fixture.h"

namespace loomcast {
namespace {

// The box's centre is (2, 3, 4), which the tests count on where a stretch needs a pivot and none
// is set. The target distance is noted before a test moves the camera.
class Playback : public ScriptTest {
 protected:
  static void ExpectMaps(const Matrix4& matrix, Vec3 point, Vec3 expected) {
    EXPECT_THAT(matrix.TransformPoint(point), IsNear(expected, 1e-3));
  }

  ObjectRecord& Box() const { return GetSceneObject(box); }

  ObjectId box = Named("Box", AddBox({{1, 1, 1}, {3, 5, 7}}));
  const float distance = CurrentCamera().targetDistance;
};

TEST_F(Playback, TurnsAboutAnObliqueAxisOffTheOrigin) {
  // A third of a turn about a space diagonal takes x to y, y to z and z to x.
  ASSERT_TRUE(Animate("Box", {"Rotate|POINT1 10 20 30|POINT2 11 21 31|ANGLE 240"}));
  // An interval lasts 30 frames, so frame 15 shows half of the 240 degrees: one third of a turn,
  // against two thirds at frame 30.
  PoseAt(15);
  ExpectMaps(Box().matrix, {12, 20, 30}, {10, 22, 30});
  ExpectMaps(Box().matrix, {10, 20, 35}, {15, 20, 30});
  PoseAt(30);
  ExpectMaps(Box().matrix, {12, 20, 30}, {10, 20, 32});
}

TEST_F(Playback, TurnsInItsOwnSpaceAndMovesInItsParents) {
  const ObjectId parent = Named("Parent", AddGroup({box}));
  Box().matrix =
      Matrix4::Translation({5, 0, 0}) * Matrix4::RotationX(90) * Matrix4::Scaling({2, 1, 1});
  ASSERT_TRUE(ReadScriptText(
      ObjectBlock("Box", {"Rotate|POINT1 0 0 0|POINT2 0 1 0|ANGLE 90|Move|DELTA 1 2 3"}) +
      ObjectBlock("Parent", {"Rotate|POINT1 0 0 0|POINT2 0 0 1|ANGLE 180"})));
  // Traced for (1, 0, 0): the scale makes it (2, 0, 0), the turn about its own y takes it to (0,
  // 0, -2), the earlier turn about x to (0, 2, 0), and the offset and the move together add (6, 2,
  // 3).
  PoseAt(30);
  // The box's y axis is its parent's z, and it stays twice as long along its own x.
  ExpectMaps(Box().matrix, {1, 0, 0}, {6, 4, 3});
  ExpectMaps(GetWorldMatrix(box), {1, 0, 0}, {-6, -4, 3});
  ExpectMaps(GetWorldMatrix(parent), {1, 0, 0}, {-1, 0, 0});
}

TEST_F(Playback, StretchesAlongItsOwnAxesAboutThePivotOrElseTheCentre) {
  const Matrix4 start = Box().matrix = Matrix4::RotationZ(90);
  const std::vector<std::string> script = {"SclX|SCALE 300|SclZ|SCALE 50"};
  ASSERT_TRUE(Animate("Box", script));
  PoseAt(30);
  // With no pivot set, the centre becomes the pivot and stays in place: x goes from 3 to 2 + 3 * 1
  // = 5, z from 8 to 4 + 4 / 2 = 6. The quarter turn about z then makes (5, 5, 6) into (-5, 5, 6).
  EXPECT_EQ(Box().pivot, (Vec3{2, 3, 4}));
  ExpectMaps(Box().matrix, {3, 5, 8}, {-5, 5, 6});

  Box().matrix = start;
  Box().pivot = {1, 0, 0};
  ASSERT_TRUE(Animate("Box", script));
  PoseAt(30);
  ExpectMaps(Box().matrix, {3, 5, 8}, {-5, 7, 4});
}

TEST_F(Playback, ScalesAlongTheAxesOfATurnedViewAndKeepsThePivot) {
  GetSceneObject(AddGroup({box})).matrix = Matrix4::Translation({9, 8, 7}) * Matrix4::RotationY(25);
  Box().matrix = Matrix4::Translation({4, -2, 1}) * Matrix4::RotationZ(40);
  Box().pivot = {1, 2, 3};
  RotateViewAboutMappedAxis(50, {3, 0, 0}, {4, 2, 1});
  RotateCameraAimAboutLine(15, {}, {0, 0, 1});
  const auto inView = [this](Vec3 point) {
    return (GetViewMatrix() * GetWorldMatrix(box)).TransformPoint(point);
  };
  // Both are measured before the script plays, because inView reads the matrices as they stand at
  // each call. The scale must double the arm along the view's x and halve it along y, whatever
  // turns lie between view and box.
  const Vec3 pivot = inView(Box().pivot);
  const Vec3 arm = inView({6, -5, 4}) - pivot;

  ASSERT_TRUE(Animate("Box", {"Scale|SCALE 200 50 100"}));
  PoseAt(30);
  EXPECT_THAT(inView(Box().pivot), IsNear(pivot, 1e-3));
  EXPECT_THAT(inView({6, -5, 4}) - pivot, IsNear(Vec3{arm.x * 2, arm.y / 2, arm.z}, 1e-3));
}

TEST_F(Playback, StretchesAlongAnObliqueAxis) {
  ASSERT_TRUE(ReadScriptText("OBJECT \"Box\"\nKEYFRAME\n"));
  Script().editFrame = 31;
  // The axis runs from (1, 0, 0) along (1, 1, 1). The point (2, 1, 1) lies on it, one step out,
  // and goes to three steps; (2, -1, 0) lies at a right angle to it and must not move.
  NoteSceneChange(MotionCommandCode::AxisStretch, box, 3, {{1, 0, 0}, {2, 1, 1}});
  PoseAt(30);
  ExpectMaps(Box().matrix, {2, 1, 1}, {4, 3, 3});
  ExpectMaps(Box().matrix, {2, -1, 0}, {2, -1, 0});
}

TEST_F(Playback, TurnsAboutALineOfTheParentAndKeepsTheAxisOfATinyObject) {
  SetCurrentObject(box);
  // So small a scale shrinks a mapped axis to a millionth of its length, which must not pass for
  // having no direction. The point (1e6, 0, 0) is then 1 unit from the object's origin.
  Box().matrix = Matrix4::Translation({1000, 0, 0}) * Matrix4::Scaling({1e-6f, 1e-6f, 1e-6f});
  RotateObjectAboutLocalAxis(90, {{}, {0, 0, 1}});
  ExpectMaps(Box().matrix, {1e6, 0, 0}, {1000, 1, 0});
  RotateCurrentObjectAboutLine(90, {{}, {0, 1, 0}});
  ExpectMaps(Box().matrix, {}, {0, 0, -1000});
  RotateCurrentObjectAboutLine(90, {});
  ExpectMaps(Box().matrix, {}, {0, -1000, 0});
}

TEST_F(Playback, ColourHighlightAndConeStopAtTheirLimitsAndComeBackFromThere) {
  const ObjectId lamp = Named("Lamp", AddSpotlight(1));
  Box().colour = {200, 10, 0, 0};
  Box().highlightStrength = 0.8f;
  Box().highlightSize = 5;
  ASSERT_TRUE(
      ReadScriptText(ObjectBlock("Box", {"color|DELTA 100 -100 0.3 90|highlight|DELTA 50 200", "",
                                         "ColR|DELTA -20|HShn|DELTA -25|HRgh|DELTA 92"}) +
                     ObjectBlock("Lamp", {"CAng|DELTA 2", "", "CAng|DELTA -0.5"})));
  const auto cone = [lamp] { return ReadLight(GetSceneObject(lamp).Light())->coneAngle; };

  PoseAt(15);
  // The change is cut to what the limits allow before it is spread over the interval: red can rise
  // by 55, not 100, so halfway it is 227.5, stored as 227. Cutting at each frame instead would
  // give 250.
  EXPECT_EQ(Box().colour, (SceneColour{227, 5, 0, 45}));
  PoseAt(60);
  EXPECT_EQ(Box().colour, (SceneColour{255, 0, 0, 90}));
  EXPECT_FLOAT_EQ(Box().highlightStrength, 1);
  EXPECT_NEAR(Box().highlightSize, 0.1, 1e-6);
  EXPECT_NEAR(cone(), ToRadians(87.5), 1e-6);
  PoseAt(90);
  // The next change starts from the limit, not from the sum that overshot it: red goes down by 20
  // percent of 255, from 255 to 204.
  EXPECT_EQ(Box().colour.red, 204);
  EXPECT_FLOAT_EQ(Box().highlightStrength, 0.75);
  EXPECT_NEAR(Box().highlightSize, 2.1, 1e-6);
  EXPECT_NEAR(cone(), ToRadians(87.5) - 0.5, 1e-6);
}

TEST_F(Playback, ShowsAndHidesOneFrameIntoTheInterval) {
  ASSERT_TRUE(Animate("Box", {"", "Hide", "", "Show"}));
  // Hide belongs to the interval that starts at 30 and Show to the one that starts at 90; each
  // takes hold a frame later. The frames jump back and forth, so going backwards is tried too.
  for (const auto& [frame, visible] :
       {std::pair{90, false}, {30, true}, {91, true}, {31, false}, {500, true}, {0, true}}) {
    PoseAt(frame);
    EXPECT_EQ(Box().IsVisible(), visible) << frame;
  }
}

TEST_F(Playback, MovesAndZoomsTheCamera) {
  const double lens = GetCameraLens();
  ASSERT_TRUE(Animate("Camera", {"Track|DELTA 3 4 5", "Zoom|SCALE 200", "Prsp|DELTA 100"}));
  PoseAt(30);
  ExpectMaps(GetViewMatrix(), {}, {-3, -4, distance + 5});
  PoseAt(60);
  EXPECT_NEAR(GetCameraLens(), lens * 2, 1e-6);
  PoseAt(90);
  ExpectMaps(GetViewMatrix(), {}, {-3, -4, distance - 95});
  EXPECT_NEAR(GetCameraLens(), lens * 2 * (distance - 100) / distance, 1e-6);
}

TEST_F(Playback, RevolvesAndPansTheCamera) {
  ASSERT_TRUE(Animate("Camera", {"Revolve|POINT1 10 0 0|POINT2 10 1 0|ANGLE 90",
                                 "Pan|POINT1 0 0 0|POINT2 0 0 1|ANGLE 90"}));
  // The view's z is the world's mirrored, so the world is seen to turn the other way.
  PoseAt(30);
  ExpectMaps(GetViewMatrix(), {10, 7, 0}, {10, 7, distance});
  ExpectMaps(GetViewMatrix(), {12, 0, 0}, {10, 0, distance - 2});
  PoseAt(60);
  ExpectMaps(GetViewMatrix(), {10, 7, 0}, {-7, 10, distance});
}

TEST_F(Playback, AnOldPanOrTiltTurnsAboutTheEye) {
  ASSERT_TRUE(ReadScriptText(
      ObjectBlock("Camera", {"Pan|ANGLE 0 180", "Pan|ANGLE 0 -180|Tilt|ANGLE 90 0"})));
  // Half of 180 degrees puts the origin beside the eye instead of ahead of it. In the second
  // interval the -180 cancels the first pan, so frame 60 shows the tilt alone.
  PoseAt(15);
  ExpectMaps(GetViewMatrix(), {}, {distance, 0, 0});
  PoseAt(60);
  ExpectMaps(GetViewMatrix(), {}, {0, -distance, 0});
}

TEST_F(Playback, EachVersionHasItsOwnFrameForTheAxesAndTracksOfATurnedCamera) {
  // The camera looks down the world's x axis, and sees `point` at (12, 7, distance).
  SetCameraMatrix(Matrix4::RotationY(90));
  const Vec3 point{0, 7, -12};
  const std::string turn = "|POINT1 10 0 5|POINT2 10 1 5|ANGLE 180";
  // Version 7 takes a Revolve line in world space and a Rev Axis line in the camera's axes,
  // measured from the target. Versions 4 and 3 read Revolve in the camera's axes with z mirrored,
  // from the eye and from the target respectively. TrkX follows the camera's x in version 7 but
  // the world's x in version 4, which here changes only the depth, by 3 of the 6 at frame 15.
  const std::tuple<int, std::string, Vec3> cases[] = {
      {7, "Revolve" + turn, {5, 7, distance - 27}},  {7, "Rev Axis" + turn, {5, 7, distance + 3}},
      {4, "Revolve" + turn, {15 + distance, 7, -7}}, {3, "Revolve" + turn, {15, 7, distance - 7}},
      {7, "TrkX|DELTA 6", {9, 7, distance}},         {4, "TrkX|DELTA 6", {12, 7, distance + 3}},
      {4, "TrkY|DELTA 6", {12, 4, distance}},        {4, "Doly|DELTA 6", {15, 7, distance}}};
  for (const auto& [version, body, halfWay] : cases) {
    SCOPED_TRACE(testing::Message() << body << " in version " << version);
    ASSERT_TRUE(ReadScriptText("ScriptVersion " + std::to_string(version) + '\n' +
                               ObjectBlock("Camera", {body})));
    PoseAt(15);
    ExpectMaps(GetViewMatrix(), point, halfWay);
    // Takes the motion back, so that the next case starts from the same camera.
    PoseAt(0);
  }
}

TEST_F(Playback, AnyObjectMayWorkTheLensOfTheMainCamera) {
  const CameraRecord start = CurrentCamera();
  ASSERT_TRUE(Animate("Box", {"Zoom|SCALE 200", "", "", "Prsp|DELTA 100", ""}));
  NormalizeAllScripts();
  EXPECT_EQ(CurrentCamera(), start);

  for (const int frame : {150, 30, 120, 90, 0}) {
    PoseAt(frame);
    const double remaining = frame >= 120 ? distance - 100 : distance;
    EXPECT_NEAR(CurrentCamera().targetDistance, remaining, 1e-3) << frame;
    EXPECT_NEAR(GetCameraLens(), start.lens * (frame > 0 ? 2 : 1) * remaining / distance, 1e-6);
  }
}

TEST_F(Playback, EachCameraFollowsItsOwnScriptAndNoOther) {
  const ObjectId second = Named("Second", AllocateCameraSlot(CameraName::None));
  const ObjectId third = Named("Third", AllocateCameraSlot(CameraName::None));
  const ObjectId lamp = AddSpotlight(0.5);
  const CameraTable before = Cameras();
  const std::vector<std::string> body(2, "Zoom|SCALE 50|TrkX|DELTA 8|CAng|DELTA 0.1");
  // Index 0 also names a camera slot, and the box's tracks must not reach that camera through it.
  Box().typeIndex = 0;
  ASSERT_TRUE(ReadScriptText(ObjectBlock("Box", {"TrkX|DELTA 8|CAng|DELTA 0.1"}) +
                             ObjectBlock("Second", body) + ObjectBlock("Third", body)));
  PoseAt(60);
  PoseAt(45);

  EXPECT_EQ(CurrentCameraObject(), before.currentCamera);
  EXPECT_EQ(CurrentCamera(), before.records[0]);
  EXPECT_FLOAT_EQ(CameraRecordAt(GetSceneObject(second).Camera()).eye.x, 12);
  EXPECT_EQ(CameraRecordAt(GetSceneObject(third).Camera()), before.records[2]);
  EXPECT_EQ(ReadLight(GetSceneObject(lamp).Light())->coneAngle, 0.5);
}

TEST_F(Playback, WhatCannotBeUndoneIsPlayedFromTheStart) {
  const std::vector<std::string> wait(3, "");
  const auto ending = [&](std::string last) {
    std::vector<std::string> intervals = wait;
    intervals.push_back(last);
    return intervals;
  };
  // A scale by 0 flattens x onto the centre's 2 and has no inverse, so an earlier frame cannot be
  // reached by undoing it.
  ASSERT_TRUE(ReadScriptText(ObjectBlock("Box", ending("SclX|SCALE 0")) +
                             ObjectBlock("Camera", ending("Prsp|DELTA 9999"))));
  PoseAt(120);
  ExpectMaps(Box().matrix, {3, 5, 7}, {2, 5, 7});
  PoseAt(90);
  EXPECT_THAT(Box().matrix, IsNear(Matrix4()));
  EXPECT_FLOAT_EQ(CurrentCamera().targetDistance, distance);
}

TEST_F(Playback, HugeValuesLeaveMatricesFinite) {
  const std::vector<std::string> body(
      3,
      "MovX|DELTA 3e38|MovX|DELTA 3e38|SclY|SCALE 1e38|spline -1e30 1e30 1e30|Prsp|DELTA -3e38|"
      "Rev|POINT1 3e38 0 0|POINT2 -3e38 1 0|ANGLE 1e38|Rot|POINT1 3e38 0 0|POINT2 0 0 1|ANGLE 90");
  // Two moves of 3e38 already add up to more than a float can hold.
  ASSERT_TRUE(ReadScriptText(ObjectBlock("Box", body) + ObjectBlock("Camera", body)));
  for (int frame = 0; frame <= 90; frame += 7) {
    PoseAt(frame);
    EXPECT_TRUE((GetViewMatrix() * Box().matrix).IsFinite()) << frame;
  }
}

TEST_F(Playback, NoFramesAtAllShowTheEnd) {
  ASSERT_TRUE(Animate("Box", {"MovX|DELTA 4|Hide"}));
  // With no frames to play, the whole move shows at once, yet Hide in the same interval leaves the
  // box visible.
  EvaluateAllObjects(0, {0, -1});
  EXPECT_EQ(Box().matrix.GetTranslation().x, 4);
  EXPECT_TRUE(Box().IsVisible());
}

TEST_F(Playback, PosesOnlyWhatIsAskedFor) {
  const ObjectId outside = Named("Outside", AddBox());
  const ObjectId root = Named("Root", AddGroup({AddGroup({box})}));
  const std::vector<std::string> move = {"MovX|DELTA 4|TrkX|DELTA 2"};
  ASSERT_TRUE(ReadScriptText(ObjectBlock("Box", move) + ObjectBlock("Root", move) +
                             ObjectBlock("Outside", move) + ObjectBlock("Camera", move)));
  EvaluateSubtreeAtFrame(root, 30, {100, 30});
  EXPECT_EQ(GetWorldMatrix(box).GetTranslation().x, 8);
  EXPECT_EQ(CurrentObject(), root);

  Options().capabilities.Set(Capability::AnimateCamerasOnly);
  PoseAt(30);
  // Other objects carry the same track, but only the camera's own 2 may count.
  EXPECT_EQ(CurrentCamera().eye.x, 2);
  EXPECT_TRUE(GetSceneObject(outside).matrix.IsIdentity());
}

TEST_F(Playback, RedrawsOnRequestAndANewSceneEndsTheScript) {
  RecordingHooks hooks;
  ASSERT_TRUE(Animate("Box", {"MovX|DELTA 4"}));
  // Drops the calls made so far, so that the single redraw expected below can only come from the
  // evaluation that asks for it.
  hooks.TakeCalls();
  EvaluateAllObjects(1, {100, 30});
  EvaluateAllObjects(2, {100, 30}, Redraw::AllViews);
  EXPECT_THAT(hooks.TakeCalls(), testing::ElementsAre("RenderAllViews"));

  ASSERT_TRUE(NewScene());
  EXPECT_EQ(hooks.calls.back(), "RenderAllViews");
  EXPECT_FALSE(Script().active);
  EXPECT_EQ(MotionRecordsInUse(), 0);
  EXPECT_EQ(ObjectCount(), 2);
  EXPECT_FLOAT_EQ(GetCameraLens(), 0.2886f);
}

}  // namespace
}  // namespace loomcast
