/*
 * Creates, names, changes and deletes lights, and checks the tie between a light record and the
 * scene object that stands for it. The object holds the light's index, so when a record goes, the
 * objects of later lights must be renumbered while meshes with the same number stay as they are.
 * Other tests cover refusals, failed allocations, and world positions that follow the parent
 * group.
 */
#include "engine/scene/light/light.h"

#include "engine/core/numeric.h"
#include "engine/scene/scene.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/core/matchers.h"
#include "tests/support/core/recording_host.h"
#include "tests/support/scene/attribute_cases.h"
#include "tests/support/scene/recording_hooks.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

using testing::ElementsAre;

using LightTest = SceneTest;

std::string NameOfNewLight(LightKind kind) {
  return std::string(GetSceneObject(CreateLight({.kind = kind})).name);
}

TEST_F(LightTest, EachAttributeCodeHasItsOwnField) {
  // Starts with a flag and a count that no row below names, so a setter that overwrites its
  // neighbours shows up.
  const LightId light = AppendLightRecord({.flags = LightFlag::NoDiffuse, .extraRepeats = 2});
  static constexpr Vec3 v{1, 2, 3};
  // Each row gives a code, a value, and the same change made directly to a record, so a code tied
  // to the wrong field is noticed.
  ExpectAttributes<LightAttribute, LightRecord>(
      light, *LightRecordAt(light), GetLightAttribute, SetLightAttribute,
      {{1001, v, [](auto& l) { l.localPosition = v; }},
       {1002, v, [](auto& l) { l.worldPosition = v; }},
       {1003, v, [](auto& l) { l.localTarget = v; }},
       {1004, v, [](auto& l) { l.worldTarget = v; }},
       {1005, 2.f, [](auto& l) { l.coneAngle = 2; }},
       {1006, 2.f, [](auto& l) { l.hotSpotFalloff = 2; }},
       {1007, 2.f, [](auto& l) { l.hotSpotSize = 2; }},
       {1008, 1, [](auto& l) { l.flags.Set(LightFlag::CastsShadow); }},
       {1009, 1, [](auto& l) { l.flags.Set(LightFlag::ShowCrown); }},
       {1010, 1, [](auto& l) { l.flags.Set(LightFlag::Attenuates); }},
       {1011, 2, [](auto& l) { l.kind = LightKind::Spot; }},
       {1012, 2.f, [](auto& l) { l.highlightSize = 2; }},
       {1013, 2.f, [](auto& l) { l.attenuationDistance = 2; }}});
}

TEST_F(LightTest, RefusalsAreReportedAndChangeNothing) {
  RecordingHost host;
  // No light exists yet, so index 0 is out of range, and the refused write must not mark the scene
  // as modified.
  EXPECT_FALSE(WriteLight(LightId(0), {}));
  EXPECT_FALSE(GetSceneStatus().modified);

  ASSERT_TRUE(GrowLightPool(0xFFFF));
  EXPECT_FALSE(GrowLightPool(1));
  // 1014 is one past the last code in the table of the test above.
  EXPECT_FALSE(GetLightAttribute(LightId(0), LightAttribute{1014}));
  EXPECT_FALSE(CreateLight({}));
  // The full light table must not leave behind an object without a light.
  EXPECT_EQ(ObjectCount(), 1);
  // A mesh's type index is no light, even when there is a light of that number.
  EXPECT_FALSE(DeleteLight(AddBox()));
  EXPECT_EQ(LightCount(), 0xFFFF);
  // Five calls are refused but four warnings arrive, so at least one refusal is silent.
  EXPECT_THAT(host.warnings, ElementsAre(EngineWarning::BadLight, EngineWarning::Refused,
                                         EngineWarning::LightTableFull, EngineWarning::BadLight));
}

TEST_F(LightTest, NamesSkipThoseInUseUntilTheNumbersGetLarge) {
  for (const char* taken : {"SpotLt1", "SpotLt2", "LtBulb997", "LtBulb998"}) {
    SetObjectName(AddEmptyMesh(), taken);
  }
  // Numbers 1 and 2 are taken, so the first light gets 3. The next goes on with 4 although DistLt1
  // is free: the number runs on across kinds. A kind without a prefix of its own is named as a
  // bulb.
  EXPECT_EQ(NameOfNewLight(LightKind::Spot), "SpotLt3");
  EXPECT_EQ(NameOfNewLight(LightKind::Distant), "DistLt4");
  EXPECT_EQ(NameOfNewLight(LightKind{9}), "LtBulb5");
  for (int number = 6; number < 997; ++number) ASSERT_TRUE(CreateLight({}));
  // After the loop 997 comes next and is passed over as taken. The search ends at 998, which is
  // given out although a mesh already has that name.
  EXPECT_EQ(NameOfNewLight(LightKind::Bulb), "LtBulb998");
}

TEST_F(LightTest, DeletionLeavesEveryOtherObjectWithItsOwnLight) {
  // The box is object 1 and shows model 1, the same number as the second light's index.
  // Renumbering the lights must not change it.
  const ObjectId box = AddBox();
  std::vector<ObjectId> objects;
  // The cone angle equals the position in the list, so each record can be recognised after it
  // moves.
  for (float angle : {0, 1, 2, 3}) objects.push_back(CreateLight({.coneAngle = angle}));
  const LightTableSnapshot before = SaveLightTable();

  RecordingHooks hooks;
  ASSERT_TRUE(DeleteLight(objects[0]));
  EXPECT_THAT(hooks.calls, ElementsAre("LightDeleted #2"));
  // DeleteLight removed the record; the object is deleted in a step of its own.
  DeleteSceneObject(objects[0]);
  for (int i = 1; i < 4; ++i) {
    // With light 0 gone, lights 1 to 3 become 0 to 2, and each object has to follow its own
    // record.
    EXPECT_EQ(FindLightObject(LightId(i - 1)), objects[i]);
    EXPECT_EQ(ReadLight(LightId(i - 1))->coneAngle, i);
  }
  EXPECT_FALSE(FindLightObject(LightId(3)));
  EXPECT_EQ(GetSceneObject(box).Model(), ModelId(1));

  RestoreLightTable(before);
  EXPECT_TRUE(SaveLightTable() == before);
}

TEST_F(LightTest, ALightWithoutAnObjectIsNotKept) {
  // A hundred objects use up the pool's first room, so that the new light's object needs an
  // allocation as well.
  const auto fillObjectPool = [] {
    ResetWholeScene();
    while (ObjectCount() < 100) ASSERT_TRUE(AddEmptyMesh());
  };
  const int failures = FailEachAllocation(
      fillObjectPool, [] { return CreateLight({}); },
      [](ObjectId light) {
        EXPECT_FALSE(light);
        EXPECT_EQ(LightCount(), 0);
        EXPECT_EQ(FindSceneFault(), "");
      });
  // A single failure would leave part of the creation untried, since both a record and an object
  // are made.
  EXPECT_GE(failures, 2);
}

TEST_F(LightTest, DefaultLightsFollowTheirParentsIntoTheWorld) {
  ASSERT_TRUE(CreateDefaultLights());
  const ObjectId bulb = FindObjectByName("LtBulb1");
  EXPECT_EQ(GetSceneObject(bulb).colour, (SceneColour{255, 255, 255}));
  EXPECT_EQ(GetSceneObject(bulb).pivot, (Vec3{48, 48, 48}));
  EXPECT_EQ(FindObjectByName("Ambient"), kAmbientObject);
  EXPECT_EQ(GetSceneObject(kAmbientObject).type, ObjectType::AmbientLight);
  EXPECT_EQ(GetSceneObject(kAmbientObject).colour, (SceneColour{38, 38, 38}));

  const ObjectId group = AddGroup({bulb});
  GetSceneObject(group).matrix = Matrix4::RotationZ(90);
  // Carries the rotated group's matrix into the stored world position and target, so it has to run
  // before the record is copied below.
  UpdateLightPositions();
  AdjustSpotlightAngle(bulb, kPi / 12);
  const LightRecord light = *ReadLight(LightId(0));
  EXPECT_THAT(light.worldPosition, IsNear(Vec3{-80.93f, 102.1295f, 83.7725f}));
  EXPECT_THAT(light.worldTarget, IsNear(Vec3{-40.93f, 102.1295f, 83.7725f}));
  // The cone ends up at twice the amount that was passed.
  EXPECT_FLOAT_EQ(light.coneAngle, kPi / 6);
}

}  // namespace
}  // namespace loomcast
