/*
 * Checks the table of eight camera slots, the scene objects that own them, and the projection that
 * follows the current camera. A camera is a pair: the object's typeIndex names its slot, and the
 * slot's record and owner entry name the object. The tests build or break such pairs, then look at
 * both sides after allocation, reset, rebinding and switching. The fixture's main camera already
 * holds slot 0, so the first slot allocated here is 1.
 */
#include "engine/scene/camera/camera.h"

#include <tuple>

#include "engine/scene/camera/projection.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/core/matchers.h"
#include "tests/support/platform/quiet_fault.h"
#include "tests/support/scene/attribute_cases.h"
#include "tests/support/scene/camera_fixture.h"
#include "tests/support/scene/recording_hooks.h"

namespace loomcast {
namespace {

using testing::ElementsAre;

TEST_F(CameraTest, EachAttributeCodeHasItsOwnField) {
  // Static, so that the lambdas below can use it without a capture.
  static const Matrix4 m = Matrix4::RotationX(30);
  // Each row gives a code, a value and the edit to the record that stands for writing it. 0x8001
  // would turn negative in a signed 16-bit number, while the kind is truly signed.
  ExpectAttributes<CameraAttribute, CameraRecord>(
      CameraId(0), CurrentCamera(), GetCameraAttribute, SetCameraAttribute,
      {{701, 0x8001, [](auto& c) { c.object = ObjectId(0x8001); }},
       {702, m, [](auto& c) { c.placement = m; }},
       {703, m, [](auto& c) { c.orientation = m; }},
       {704, Vec3{1, 2, 3},
        [](auto& c) {
          c.eye = Vec3{1, 2, 3};
        }},
       {705, 2.f, [](auto& c) { c.targetDistance = 2; }},
       {706, 2.f, [](auto& c) { c.lens = 2; }},
       {707, 2.f, [](auto& c) { c.iconScale = 2; }},
       {708, -32764, [](auto& c) { c.kind = CameraKind{-32764}; }}});

  // An unused slot, one past the last slot (7), and the empty handle: reads give a default record
  // and writes are refused.
  for (const CameraId bad : {CameraId(1), CameraId(8), CameraId()}) {
    EXPECT_FALSE(GetCameraAttribute(bad, CameraAttribute::Lens));
    EXPECT_FALSE(WriteCamera(bad, {}));
    EXPECT_EQ(CameraRecordAt(bad), CameraRecord());
  }
  // Writing through the empty handle is harmless; through a stale one it is a mistake.
  CameraRecordAt(CameraId()).lens = 5;
  // The 5 written above was not kept: the next read through the empty handle starts from a default
  // record.
  EXPECT_EQ(CameraRecordAt(CameraId()).lens, 0);
  // The write must end the process only in debug builds; with NDEBUG the statement simply runs.
  EXPECT_DEBUG_DEATH(
      {
        EndQuietlyOnFault();
        CameraRecordAt(CameraId(1)).lens = 5;
      },
      "");
}

TEST_F(CameraTest, ANewSceneLooksAtTheOriginThroughItsOwnCamera) {
  // Everything a reset must undo is disturbed first: the view, the viewport, a second slot and the
  // look-through mode.
  SkewCamera();
  SetViewportRect({0, 0, 99, 99});
  ASSERT_TRUE(AllocateCameraSlot(CameraName::None));
  GetViewState().lookThrough = LookThroughMode::SpotLight;

  ASSERT_TRUE(ResetCamera());
  EXPECT_EQ(Cameras().mainCamera, CurrentCameraObject());
  EXPECT_FALSE(ReadCamera(CameraId(1)));
  EXPECT_EQ(GetViewState().lookThrough, LookThroughMode::MainCamera);
  // Lens over distance is 1/600 again: 0.377977 x 600 = 226.786, the eye's height above the
  // origin.
  EXPECT_NEAR(GetCameraLens(), 0.377977, 1e-6);
  EXPECT_THAT(GetCameraEyeAndTarget().eye, IsNear(Vec3{0, 0, 226.7862f}, 1e-3));
  // Depends on lens, distance and viewport together, so one left stale shifts the point.
  EXPECT_THAT(ProjectViewPointToScreenFloat(GetViewMatrix().TransformPoint(Vec3{100, 75, 0})),
              IsNear(Vec2{640, 480}, 1e-3));
}

TEST_F(CameraTest, SlotsRunOutAfterEight) {
  RecordingHooks hooks;
  const ObjectId second = AllocateCameraSlot(CameraName::DcCamera);
  EXPECT_THAT(hooks.calls, ElementsAre("Created #2", "Renamed #2"));
  EXPECT_EQ(FindObjectByName("DCCamera"), second);
  EXPECT_EQ(GetSceneObject(second).Camera(), CameraId(1));
  EXPECT_EQ(CameraRecordAt(CameraId(1)).object, second);

  // Once the scene makes it its second special camera, starting it afresh keeps it special.
  Cameras().secondCamera = second;
  // Looks at Cameras().secondCamera, so that must be set first; otherwise the object would not
  // come out as special. The name survives.
  InitCameraObject(second);
  EXPECT_EQ(GetSceneObject(second).type, ObjectType::SpecialCamera);
  EXPECT_EQ(GetSceneObject(second).name, "DCCamera");
  EXPECT_EQ(CameraRecordAt(CameraId(1)).kind, CameraKind::Special);

  EXPECT_EQ(GetSceneObject(AllocateCameraSlot(CameraName::None)).name, "");
  // Slots 0 to 2 are taken, so these five calls fill 3 to 7 and the next one must return the empty
  // handle.
  for (int slot = 3; slot < 8; ++slot) ASSERT_TRUE(AllocateCameraSlot(CameraName::None));
  EXPECT_FALSE(AllocateCameraSlot(CameraName::None));
  EXPECT_EQ(ObjectCount(), 9);
}

TEST_F(CameraTest, ACameraWithoutAnObjectTakesNoSlot) {
  while (ObjectCount() < 100) ASSERT_TRUE(AddEmptyMesh());
  const CameraTable before = Cameras();
  // Makes the allocations inside the call fail in turn. After each failure the camera table must
  // equal the copy and the scene must still be consistent, so a half-made camera has to be rolled
  // back.
  const int failures =
      FailEachAllocation([] {}, [] { return AllocateCameraSlot(CameraName::LightCam); },
                         [&](ObjectId camera) {
                           EXPECT_FALSE(camera);
                           EXPECT_TRUE(Cameras() == before);
                           EXPECT_EQ(FindSceneFault(), "");
                         });
  // Without at least one failure the checks above would never have run.
  EXPECT_GE(failures, 1);
}

TEST_F(CameraTest, RebindingFollowsTheObjects) {
  // Makes an object that claims a slot by its typeIndex alone; the table learns of it only on
  // rebinding.
  const auto addCamera = [](uint16_t slot) {
    const ObjectId object = AddEmptyMesh();
    GetSceneObject(object).type = ObjectType::Camera;
    GetSceneObject(object).typeIndex = slot;
    return object;
  };
  const ObjectId deleted = AllocateCameraSlot(CameraName::None);
  const ObjectId outbid = addCamera(3);
  const ObjectId winner = addCamera(3);
  // Past the last slot, 7: this claim is dropped, and the object is not given a free slot either.
  addCamera(9);
  const ObjectId homeless = addCamera(ObjectRecord::kNoTypeIndex);
  // The main camera holds its slot through the first pass; a later claimant takes it after all.
  const ObjectId usurper = addCamera(0);
  // Frees slot 1, the lowest free one, which the camera without an index then receives.
  DeleteSceneObject(deleted);

  RebindCameraSlots();
  const ObjectId none;
  EXPECT_THAT(Cameras().owners,
              ElementsAre(usurper, homeless, none, winner, none, none, none, none));
  EXPECT_EQ(GetSceneObject(homeless).Camera(), CameraId(1));
  // The loser keeps its index although the table names the winner, so a typeIndex alone does not
  // prove ownership.
  EXPECT_EQ(GetSceneObject(outbid).Camera(), CameraId(3));
}

TEST_F(CameraTest, SwitchingCamerasSwitchesTheProjectionAndWearsNeither) {
  SkewCamera();
  const ObjectId first = CurrentCameraObject();
  const ObjectId second = AllocateCameraSlot(CameraName::None);
  // Copied after the allocation, so that the comparison below covers both cameras' records.
  const CameraTable before = Cameras();
  HideObject(second);

  // Also shows the hidden object again, and loads the projection from its record: the default
  // distance, not the first camera's 600.
  MakeCameraCurrent(second);
  EXPECT_EQ(CameraTargetDistance(), kDefaultTargetDistance);
  EXPECT_TRUE(GetSceneObject(second).IsVisible());
  MakeCameraCurrent(first);
  EXPECT_EQ(CameraTargetDistance(), 600);
  EXPECT_TRUE(Cameras() == before);

  // A distance stored behind the eye is taken as the same distance ahead of it.
  CameraRecordAt(GetSceneObject(second).Camera()).targetDistance = -450;
  MakeCameraCurrent(second);
  EXPECT_EQ(CameraTargetDistance(), 450);
}

}  // namespace
}  // namespace loomcast
