/*
 * Edits stored models and deletes objects, then checks that everything sharing the store still
 * fits together. Removing polygons drops unused vertices and renumbers corners, and a model that
 * loses its last polygon takes its object with it. Deleting a selection must spare protected
 * objects and models that another object shows, while the remaining indices shift down. Recorded
 * hook calls show which redraws and notices go out and in what order.
 */
#include "engine/scene/geometry/model_maintenance.h"

#include <gmock/gmock.h>

#include "engine/image/bitmap.h"
#include "engine/image/image_file.h"
#include "engine/image/image_registry.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/selection/selection_set.h"
#include "tests/support/scene/recording_hooks.h"
#include "tests/support/scene/scene_fixture.h"
#include "tests/support/scene/test_mesh.h"

namespace loomcast {
namespace {

using ModelMaintenanceTest = SceneTest;

TEST_F(ModelMaintenanceTest, CompactionKeepsSharedVerticesAndDeletesAnEmptiedModel) {
  const ObjectId box = AddBox();
  const ModelId model = GetSceneObject(box).Model();
  // The faces are kept as they were before any edit, to compare with what is left later.
  const TestMesh sides = ResolveMesh(model);
  GetModel(model).flags.Set(ModelFlag::NormalsValid);
  SetCurrentObject(box);
  RecordingHooks hooks;

  // The box has six faces and the range covers 2 to 5, so faces 0 and 1 remain. They have no
  // vertex in common, hence eight vertices.
  SetCurrentFaceRange({2, 5});
  ASSERT_TRUE(CompactModel());
  EXPECT_EQ(GetModel(model).vertexCount, 8);
  EXPECT_FALSE(GetModel(model).flags.Has(ModelFlag::NormalsValid));
  EXPECT_THAT(hooks.TakeCalls(), testing::ElementsAre("DrawMesh #1"));

  // Face 0 takes its four vertices along and the former face 1 moves to index 0. Index 1 is then
  // past the end and refused, and no redraw is sent.
  ASSERT_TRUE(RemoveModelPolygon(model, 0));
  EXPECT_EQ(GetModel(model).vertexCount, 4);
  EXPECT_TRUE(ResolveMesh(model) == TestMesh{sides[1]});
  EXPECT_THAT(hooks.TakeCalls(), testing::IsEmpty());
  EXPECT_FALSE(RemoveModelPolygon(model, 1));

  // The last polygon takes its own object along, not the current one.
  const ObjectId bystander = AddQuad();
  SetCurrentObject(bystander);
  ASSERT_TRUE(RemoveModelPolygon(model, 0));
  EXPECT_FALSE(IsObjectInUse(box));
  ASSERT_TRUE(IsObjectInUse(bystander));

  SetCurrentObject(bystander);
  // The quad loses its one polygon, so object and model both go and just the scratch model is
  // counted.
  ASSERT_TRUE(CompactModel());
  EXPECT_FALSE(IsObjectInUse(bystander) || IsModelCountNotOne());
}

TEST_F(ModelMaintenanceTest, CompactionSurvivesCornersWithoutAVertex) {
  // The second triangle names vertex 60000 where there are three. Once the first triangle goes,
  // vertices 1 and 2 are still used and become 0 and 1, so the corner that named 2 now names 1.
  // The wild index must not be followed while vertices are counted or moved.
  const ModelId model = GetSceneObject(AddMesh({{}, {}, {}}, {{0, 1, 2}, {2, 60000, 1}})).Model();
  ASSERT_TRUE(RemoveModelPolygon(model, 0));
  EXPECT_EQ(GetModel(model).vertexCount, 2);
  EXPECT_EQ(GetCorner(model, 0).vertex, 1);
  DeleteModel(model);
}

TEST_F(ModelMaintenanceTest, ColourFlagsGoWithTheLastPolygonThatDiffers) {
  const ObjectId box = AddBox();
  const ModelId model = GetSceneObject(box).Model();
  GetSceneObject(box).colour = {1, 2, 3, 4};
  Flags<ObjectFlag>& flags = GetSceneObject(box).flags;
  flags.Set({ObjectFlag::PolygonColours, ObjectFlag::PolygonTransparencies});
  // Against the object's {1, 2, 3, 4}, the first polygon differs in the third component, the
  // second in the fourth, and the third not at all.
  const SceneColour colours[] = {{1, 2, 9, 4}, {1, 2, 3, 9}, {1, 2, 3, 4}};
  for (int index = 0; index < 3; ++index) {
    WritePolygon(model, index,
                 {.cornerCount = 4, .colour = colours[index], .flags = PolygonFlag::OwnColour});
  }

  ASSERT_TRUE(RemoveModelPolygon(model, 0));
  EXPECT_FALSE(flags.Has(ObjectFlag::PolygonColours));
  EXPECT_TRUE(flags.Has(ObjectFlag::PolygonTransparencies));
  // The second polygon has moved to index 0. With it goes the last difference in the fourth
  // component, and so the transparency flag.
  ASSERT_TRUE(RemoveModelPolygon(model, 0));
  EXPECT_FALSE(flags.Has(ObjectFlag::PolygonTransparencies));
}

TEST_F(ModelMaintenanceTest, DeletingTheSelectionSparesWhatIsProtectedOrStillShown) {
  const ObjectId alone = AddQuad();
  const ObjectId sharing = AddBox();
  // A second object on the same model: deleting the first must leave the model in place.
  const ObjectId survivor = CreateSceneObject(GetSceneObject(sharing).typeIndex);
  const ObjectId guarded = AddQuad(5, 5);
  const ObjectId light = CreateLight({});
  const ObjectId keptLight = CreateLight({});
  GetSceneObject(guarded).options.Set(ObjectOption::Protected);
  GetSceneObject(survivor).flags.Set(ObjectFlag::MarkedForDeletion);  // A stale mark.
  // Just the group itself is selected, so its members have to be reached through it.
  Selection().SelectOnly(AddGroup({alone, sharing, guarded, light}), SelectScope::Self);

  DeleteSelectedObjects({});
  EXPECT_THAT(std::vector({alone, sharing, light}),
              testing::Each(testing::ResultOf(IsObjectInUse, false)));
  // The scratch model, the shared box and the protected quad remain; the model of the lone quad is
  // gone.
  EXPECT_EQ(ModelCount(), 3);
  EXPECT_EQ(ModelPolygons(GetSceneObject(survivor).Model()).size(), 6u);
  // The quad of size 5 is told from the others by its bounds, which shows that its object still
  // finds the right model after the models were renumbered.
  EXPECT_EQ(GetModel(GetSceneObject(guarded).Model()).maximum.x, 5);
  EXPECT_EQ(LightCount(), 1);
  // This light was number 1 and moves down into the place of the deleted one.
  EXPECT_EQ(GetSceneObject(keptLight).Light(), LightId(0));
  EXPECT_FALSE(Selection().HasSelection());
}

TEST_F(ModelMaintenanceTest, DeletionIsJournalledBeforeItHappens) {
  const ObjectId object = AddQuad();
  GetSceneObject(object).firstMotionRecord = MotionHandle(1);
  Selection().SelectOnly(object, SelectScope::Self);
  RecordingHooks hooks;
  hooks.scriptActive = hooks.deviceEnabled = true;

  DeleteSelectedObjects({.journal = true, .asGroup = true, .eraseFirst = true});
  // The begin and end of updates are left out, since their place in the sequence is not tested
  // here.
  std::erase_if(hooks.calls, [](const std::string& call) { return call.ends_with("Update"); });
  // Records 46 and 47 name no object and enclose the deletion. The object's own record, 20, has to
  // come before the notices that object and model are gone, while there is still something to
  // record.
  EXPECT_THAT(hooks.calls,
              testing::ElementsAre("DeviceDelete #1", "RecordEdit 46 none", "DeleteScript #1",
                                   "BuildPaths #1", "RecordEdit 20 #1", "ObjectDeleted #1",
                                   "ModelDeleted #1", "RecordEdit 47 none"));
  EXPECT_FALSE(hooks.scriptActive);
}

TEST_F(ModelMaintenanceTest, MarksARangeOfObjects) {
  for (int count = 0; count < 3; ++count)
    GetSceneObject(AddEmptyMesh()).flags.Set({ObjectFlag::InRegion, ObjectFlag::Selected});
  // The end of the range is exclusive: object 2 changes and object 3 does not. Selected is not
  // named in the call, so it must stay as it was.
  SetObjectFlagBits(1, 3, {.markedForDeletion = true, .inRegion = false});
  const Flags<ObjectFlag> marks{ObjectFlag::MarkedForDeletion, ObjectFlag::Selected,
                                ObjectFlag::InRegion};
  EXPECT_EQ(GetSceneObject(ObjectId(2)).flags & marks,
            Flags(ObjectFlag::MarkedForDeletion, ObjectFlag::Selected));
  EXPECT_EQ(GetSceneObject(ObjectId(3)).flags & marks,
            Flags(ObjectFlag::InRegion, ObjectFlag::Selected));
}

TEST_F(ModelMaintenanceTest, EnvironmentNamesSkipThoseTakenInAnyCase) {
  for (const char* name : {"Envrn#1", "ENVRN#2", "Envrn#4"}) {
    auto picture = std::make_unique<Bitmap>(name, ImageFileType{ImageFileTypeCode::NameOnly});
    ASSERT_EQ(picture->ReallocateBitmap({1, 1}, PixelFormat()), ImageStatus::Done);
    GetImageRegistry().RegisterImage(std::move(picture));
  }
  // Numbers 1, 2 and 4 are taken, the second in capitals. The lowest gap is used, not the number
  // after the highest.
  EXPECT_EQ(UniqueEnvironmentName(), "Envrn#3");
}

}  // namespace
}  // namespace loomcast
