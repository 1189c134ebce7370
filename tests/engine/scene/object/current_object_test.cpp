/*
 * Tests the functions that work on one current object, which is shared state and not an argument.
 * SetCurrentObject chooses it and starts the walks over its hierarchy, faces and corners, and each
 * Next call then moves that state on. The bounds and redraw tests also check that a function which
 * visits other objects leaves the current object, and where it matters the selection, as it found
 * them. Drawing is observed through hooks that record calls as text.
 */
#include "engine/scene/object/current_object.h"

#include "engine/core/stop_flag.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/model_builder.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_bounds.h"
#include "engine/scene/object/object_redraw.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/scene.h"
#include "engine/scene/selection/selection_set.h"
#include "tests/support/core/matchers.h"
#include "tests/support/scene/recording_hooks.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

using testing::ElementsAre;
using CurrentObjectTest = SceneTest;
using ObjectBoundsTest = SceneTest;

/// The corners of the current face that are still to come. A face of these tests has a handful,
/// so a walk that never ends gives a long list rather than a hang.
std::vector<int> RestOfFace() {
  std::vector<int> vertices;
  while (vertices.size() < 100) {
    const auto vertex = NextFaceVertex();
    if (!vertex) break;
    // The position has to be the one stored under the index that comes with it, whichever face is
    // being walked.
    EXPECT_EQ(vertex->position, GetVertex(CurrentModel(), vertex->index));
    vertices.push_back(vertex->index);
  }
  return vertices;
}

TEST_F(CurrentObjectTest, BringsItsModelAndDrawingMatrix) {
  ASSERT_TRUE(ResetCamera());
  const ObjectId box = AddBox(), group = AddGroup({box});
  GetSceneObject(group).matrix.RotateZ(90);
  GetSceneObject(box).matrix.Translate(5, 0, 0);

  SetCurrentObject(box);
  EXPECT_EQ(CurrentModel(), GetSceneObject(box).Model());
  // The box's own matrix applies first, then the group's, then the view: the origin moves to (5,
  // 0, 0), and the quarter turn about z takes it to (0, 5, 0).
  EXPECT_THAT(CurrentDrawingMatrix().TransformPoint(Vec3()),
              IsNear(GetViewMatrix().TransformPoint(Vec3{0, 5, 0})));

  SetCurrentObject(group);
  EXPECT_FALSE(CurrentModel());
  // Choosing an id that is not in use leaves no current object, and the walk then ends at once.
  SetCurrentObject(ObjectId(99));
  EXPECT_FALSE(CurrentObject());
  EXPECT_FALSE(NextHierarchyObject());
}

TEST_F(CurrentObjectTest, HierarchyWalkTakesLaterSiblingsFirst) {
  const ObjectId a = AddEmptyMesh(), b1 = AddEmptyMesh(), b2 = AddEmptyMesh(), c = AddEmptyMesh();
  const ObjectId b = AddGroup({b1, b2}), root = AddGroup({a, b, c});
  const auto walk = [](ObjectId from) {
    std::vector<ObjectId> visited;
    // The first step yields the starting object itself, and the step that fails makes it current
    // again. The size limit ends the loop if the walk should run in circles.
    for (SetCurrentObject(from); std::ssize(visited) < kMaxObjects && NextHierarchyObject();) {
      visited.push_back(CurrentObject());
    }
    EXPECT_EQ(CurrentObject(), from);
    return visited;
  };

  EXPECT_THAT(walk(root), ElementsAre(root, c, b, b2, b1, a));
  EXPECT_THAT(walk(b), ElementsAre(b, b2, b1));
  EXPECT_THAT(walk(c), ElementsAre(c));
}

TEST_F(CurrentObjectTest, FaceWalkRewindsAndDoesNotDependOnVerticesBeingRead) {
  AddBox();
  SetCurrentObject(
      AddMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {3, 2, 1, 0}, {1, 3, 2}}));
  EditModelPolygons(CurrentModel())[1].flags.Set(PolygonFlag::FurtherContour);
  // The first face can be read before NextFace is called. The first call in the loop still returns
  // that face, so reading corners uses up no face.
  EXPECT_THAT(RestOfFace(), ElementsAre(0, 1, 2));

  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(NextFace(), FaceKind::Outline);
    EXPECT_THAT(RestOfFace(), ElementsAre(0, 1, 2));
    EXPECT_EQ(NextFace(), FaceKind::FurtherContour);
    EXPECT_EQ(NextFace(), FaceKind::Outline);
    EXPECT_THAT(RestOfFace(), ElementsAre(1, 3, 2));
    // The call that reports the end also rewinds, and the second round relies on this to see the
    // same faces again.
    EXPECT_FALSE(NextFace());
  }

  // The range leaves face 1 alone, and its corners can be read although it is a further contour.
  SetCurrentFaceRange({1, 1});
  EXPECT_TRUE(NextFace());
  EXPECT_THAT(RestOfFace(), ElementsAre(3, 2, 1, 0));
  EXPECT_FALSE(NextFace());
}

TEST_F(CurrentObjectTest, ObjectsWithoutPolygonsHaveNoFaces) {
  for (ObjectId object : {AddEmptyMesh(), AddGroup()}) {
    SetCurrentObject(object);
    EXPECT_FALSE(NextFace());
    EXPECT_FALSE(NextFaceVertex());
  }
}

TEST_F(ObjectBoundsTest, CentreOfAGroupedObjectIsItsOwnAndInItsOwnSpace) {
  const ObjectId part = AddBox({{1, 1, 1}, {3, 3, 3}}), other = AddBox();
  const ObjectId group = AddGroup({part, other});
  GetSceneObject(part).matrix.RotateZ(90);
  GetSceneObject(group).matrix.Translate(100, 0, 0);
  Selection().SelectOnly(other, SelectScope::Self);

  SetCurrentObject(part);
  EXPECT_THAT(GetCurrentObjectCentre(), IsNear(Vec3{2, 2, 2}));
  SetCurrentObject(group);
  // In the group's space the turned part spans x from -3 to -1 and y and z from 1 to 3. Together
  // with the other box, from -1 to 1, that gives x from -3 to 1 and y and z from -1 to 3. The
  // group's own shift by 100 does not count, and hidden members do not either.
  EXPECT_THAT(GetCurrentObjectCentre(), IsNear(Vec3{-1, 1, 1}));
  HideObject(other);
  EXPECT_THAT(GetCurrentObjectCentre(), IsNear(Vec3{-2, 2, 2}));

  EXPECT_EQ(CurrentObject(), group);
  EXPECT_THAT(Selection().SaveSnapshot(), ElementsAre(other));
}

TEST_F(ObjectBoundsTest, CentreOfTheSelection) {
  EXPECT_EQ(GetSelectionBoundsCentre(BoundsSpace::World), Vec3());
  const ObjectId box = AddBox(), light = CreateLight({.localPosition = {0, 9, 0}});
  GetSceneObject(box).matrix.Translate(11, 0, 0);

  Selection().SelectObject(box, SelectScope::Self);
  EXPECT_THAT(GetSelectionBoundsCentre(BoundsSpace::World), IsNear(Vec3{11, 0, 0}));
  EXPECT_THAT(GetSelectionBoundsCentre(BoundsSpace::Object), IsNear(Vec3{0, 0, 0}));
  Selection().SelectObject(light, SelectScope::Self);
  // The light counts as a point. In the world x runs from 0 to 12 and y from -1 to 9, which gives
  // (6, 4, 0). In object space the box's shift by 11 drops out, so x is centred on 0.
  EXPECT_THAT(GetSelectionBoundsCentre(BoundsSpace::World), IsNear(Vec3{6, 4, 0}));
  EXPECT_THAT(GetSelectionBoundsCentre(BoundsSpace::Object), IsNear(Vec3{0, 4, 0}));
}

class ObjectRedrawTest : public SceneTest {
 protected:
  ObjectRedrawTest() {
    HideObject(hiddenGroup_);
    hooks_.calls.clear();
  }

  // The order of these members matters. The hooks come first, and the objects after them are
  // numbered as they are created, which the expected texts rely on: box 1, light 2, camera 3, and
  // 4 for the box in the hidden group.
  RecordingHooks hooks_;
  const ObjectId box_ = AddBox();
  const ObjectId light_ = CreateLight({});
  const ObjectId camera_ = AllocateCameraSlot(CameraName::None);
  const ObjectId hiddenGroup_ = AddGroup({AddBox()});
  const ObjectId group_ = AddGroup({box_, hiddenGroup_, light_, camera_});
};

TEST_F(ObjectRedrawTest, GroupDrawsItsVisibleMembersThatTheDeviceDoesNot) {
  EngineStopFlag::Raise();
  GetSceneObject(group_).options.Set(ObjectOption::ScreenBoxValid);
  DrawObjectInViews(group_);
  // Mesh 4 is missing because its group is hidden. The redraw also has to clear the raised stop
  // flag and the group's valid screen box.
  EXPECT_THAT(hooks_.TakeCalls(), ElementsAre("DrawMesh #1", "DrawLight #2", "DrawCamera #3"));
  EXPECT_FALSE(EngineStopFlag::IsRaised());
  EXPECT_FALSE(GetSceneObject(group_).options.Has(ObjectOption::ScreenBoxValid));

  hooks_.deviceEnabled = true;
  DrawObjectInViews(group_);
  // With the device enabled, meshes and lights are left to it and only the camera is still drawn
  // here.
  EXPECT_THAT(hooks_.TakeCalls(), ElementsAre("DrawCamera #3"));
}

TEST_F(ObjectRedrawTest, SubtreeDrawingIgnoresDeviceAndVisibility) {
  hooks_.deviceEnabled = true;
  SetCurrentObject(group_);
  DrawCurrentSubtree();
  // This path draws the hidden mesh 4 too, and leaves out the camera.
  EXPECT_THAT(hooks_.calls, ElementsAre("DrawMesh #1", "DrawMesh #4", "DrawLight #2"));
  EXPECT_EQ(CurrentObject(), group_);
}

TEST_F(ObjectRedrawTest, FinishingABuildRedrawsOnlyChangedGeometry) {
  SetCurrentObject(box_);
  for (bool changed : {false, true}) {
    ASSERT_TRUE(BeginModelBuild());
    // The flag is set after the build has begun and read when it finishes. The lock has to be
    // released in both cases, or the second round could not begin.
    GetSceneStatus().geometryChanged = changed;
    FinishBuildAndRedraw(true);
    EXPECT_EQ(hooks_.TakeCalls().size(), changed ? 1u : 0u);
    EXPECT_FALSE(IsBuilderLocked());
  }
}

}  // namespace
}  // namespace loomcast
