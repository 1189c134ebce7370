/*
 * Fills a scene with objects, models, materials, lights and spline shapes, then resets or purges
 * it and counts what is left. FillScene and ExpectNothingLeftOfTheScene are a pair, used both for
 * a plain reset and for one that runs short of memory. The remaining tests cover the removal of
 * marked objects and the clearing of pictures.
 */
#include "engine/scene/scene.h"

#include "engine/image/bitmap.h"
#include "engine/image/image_registry.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/model_builder.h"
#include "engine/scene/light/light.h"
#include "engine/scene/material/material_slots.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/spline/spline_shape.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/scene/recording_hooks.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

// The shape is begun, written to the scratch slot and then committed, in that order. Box and shape
// refer to each other, and the purge test checks both directions.
ObjectId AddShapedBox() {
  const ObjectId box = AddBox();
  EXPECT_TRUE(BeginSplineShapeBuild());
  EXPECT_TRUE(WriteSplineShape(kScratchShape, {.owner = box}));
  GetSceneObject(box).splineShape = CommitSplineShape();
  return box;
}

void FillScene() {
  ResetWholeScene();
  const ObjectId box = AddShapedBox();
  ASSERT_TRUE(AppendModelMaterialSlot(GetSceneObject(box).Model(), AddMaterial(box)));
  AddGroup({box, CreateLight({})});
  // The build is left open on purpose, so that a reset has to release the builder lock as well.
  ASSERT_TRUE(BeginModelBuild());
}

void ExpectNothingLeftOfTheScene() {
  EXPECT_TRUE(SceneTree().empty());
  // The first object made after a reset is named "1", so this checks that the name lookup was
  // emptied along with the table.
  EXPECT_FALSE(FindObjectByName("1"));
  EXPECT_FALSE(CurrentObject());
  EXPECT_EQ(GetGeometryCounts().polygons + GetGeometryCounts().materialSlots, 0u);
  EXPECT_EQ(MaterialCount() + LightCount() + SplineShapeCount(), 0);
  EXPECT_FALSE(IsBuilderLocked());
}

TEST_F(SceneTest, ResetLeavesOnlyTheReservedRecords) {
  FillScene();
  RecordingHooks hooks;
  ASSERT_TRUE(ResetSceneDatabase());

  ExpectNothingLeftOfTheScene();
  EXPECT_EQ(ObjectCount(), 1);
  // One model and one vertex remain as reserved records, so an empty scene does not count zero of
  // them.
  EXPECT_EQ(GetGeometryCounts(), (GeometryCounts{.models = 1, .vertices = 1}));
  EXPECT_EQ(GetSceneObject(kAmbientObject).colour, (SceneColour{80, 80, 80}));
  EXPECT_EQ(hooks.calls, std::vector<std::string>{"SceneReset"});
}

TEST_F(SceneTest, ResetWithoutMemoryStillEmptiesEveryTableAndCanBeRepeated) {
  const int failures = FailEachAllocation(FillScene, ResetSceneDatabase, [](bool done) {
    ExpectNothingLeftOfTheScene();
    // A reset may report failure but must have emptied everything by then, and a second call must
    // finish the work.
    EXPECT_TRUE(done || ResetSceneDatabase());
    EXPECT_EQ(FindSceneFault(), "");
  });
  EXPECT_GT(failures, 0);
}

TEST_F(SceneTest, PurgeTakesMarkedObjectsModelsAndShapesAndRenumbersTheRest) {
  const ObjectId doomed = AddShapedBox(), kept = AddShapedBox();
  GetSceneObject(doomed).flags.Set(ObjectFlag::MarkedForDeletion);
  // Object, model and shape carry separate marks, so all three are set for doomed to go
  // completely.
  GetModel(GetSceneObject(doomed).Model()).flags.Set(ModelFlag::MarkedForDeletion);
  GetSplineShape(GetSceneObject(doomed).splineShape).flags.Set(ShapeFlag::MarkedForDeletion);

  PurgeMarkedObjects();

  EXPECT_EQ(CollectWalk(SceneTree()), std::vector{kept});
  EXPECT_EQ(ModelCount(), 2);
  // The model of kept moves down into the place of the doomed one, and its object must follow. The
  // count of 2 includes the reserved model.
  EXPECT_EQ(GetSceneObject(kept).Model(), ModelId(1));
  EXPECT_EQ(SplineShapeCount(), 1);
  EXPECT_EQ(GetSplineShape(GetSceneObject(kept).splineShape).owner, kept);
}

TEST_F(SceneTest, ClearingThePicturesTakesTheBackgroundToo) {
  const ImageHandle picture = GetImageRegistry().RegisterImage(std::make_unique<Bitmap>());
  SetBackgroundPicture(picture);

  ClearImagesAndBackground();

  EXPECT_EQ(ResolveImageHandle(picture), nullptr);
  // A background still set to the picture would refer to an image that no longer exists.
  EXPECT_EQ(RenderSettings().background.kind, BackgroundKind::Colour);
}

}  // namespace
}  // namespace loomcast
