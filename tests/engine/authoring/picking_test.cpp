// Screen boxes against the analytic projection of a known camera, and picks against the table of
// situations and actions.
#include <gmock/gmock.h>

#include <cmath>

#include "engine/authoring/picking/picker.h"
#include "engine/authoring/picking/screen_boxes.h"
#include "engine/image/bitmap.h"
#include "engine/image/segment_clip.h"
#include "engine/render/view_layout.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/current_object.h"
#include "engine/scene/object/hierarchy.h"
#include "engine/scene/object/object_bounds.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/settings/view_settings.h"
#include "tests/support/scene/camera_fixture.h"
#include "tests/support/scene/hand_worked_views.h"

namespace loomcast {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// The camera of `CameraTest`, worked out by hand: the eye at (0, 0, eyeZ), looking at the origin,
/// sees 200 by 150 units at 600 from it on 640 by 480 pixels, y up from the bottom row. Its lens
/// keeps that angle at any distance.
int ScreenCoordinate(double world, double z, double halfExtent, double eyeZ = 600) {
  const double window = world * eyeZ / (eyeZ - z);
  const double half = halfExtent * eyeZ / 600;
  return static_cast<int>(std::floor((window + half) * (3.2 * 600 / eyeZ) + 0.5));
}

PixelRect AnalyticBox(const Box3& box, double eyeZ = 600) {
  PixelRect rect{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
  for (Vec3 corner : GetBoxCorners(box)) {
    const int x = ScreenCoordinate(corner.x, corner.z, 100, eyeZ);
    const int y = ScreenCoordinate(corner.y, corner.z, 75, eyeZ);
    rect = rect.Union({x, y, x, y});
  }
  return rect;
}

class Picking : public CameraTest {
 protected:
  Picking() { picker.SetViewportSize(640, 480); }

  /// The window point at the screen point.
  void Click(int x, int y, PickFlags flags = {}) { picker.SelectAtPoint(x, 480 - y, flags); }

  std::vector<ObjectId> Selected() const { return Selection().CopyFilteredList(IsSelected); }

  static std::vector<ObjectId> Flagged() {
    std::vector<ObjectId> flagged;
    for (ObjectId object : ObjectsInUse()) {
      if (GetSceneObject(object).flags.Has(ObjectFlag::Selected)) flagged.push_back(object);
    }
    return flagged;
  }

  Picker picker;
};

TEST_F(Picking, BoxesOfCubesAreTheirAnalyticProjection) {
  for (const Box3& box : {Box3{{-10, -10, -10}, {10, 10, 10}}, Box3{{20, -40, 5}, {55, -5, 90}},
                          Box3{{-90, 30, -200}, {-60, 70, -150}}}) {
    const ObjectId cube = AddBox(box);
    EXPECT_EQ(RefreshScreenBox(cube), AnalyticBox(box)) << box.minimum.x;
  }
  // Through a parent's matrix as well.
  const ObjectId inner = AddBox({{-5, -5, -5}, {5, 5, 5}});
  const ObjectId group = AddGroup({inner});
  GetSceneObject(group).matrix = Matrix4::Translation({30, 20, 10});
  EXPECT_EQ(RefreshScreenBox(group), AnalyticBox({{25, 15, 5}, {35, 25, 15}}));
  EXPECT_EQ(GetSceneObject(inner).screenBox, AnalyticBox({{25, 15, 5}, {35, 25, 15}}));
}

TEST_F(Picking, BoxesFollowTheCameraOnceMarkedStale) {
  const Box3 box{{-10, -10, -10}, {10, 10, 10}};
  const ObjectId cube = AddBox(box);
  RefreshScreenBox(cube);
  SetCameraEyeAndTarget({.eye = {0, 0, 300}, .target = {}});
  EXPECT_EQ(RefreshScreenBox(cube), AnalyticBox(box));  // Still cached.
  Selection().InvalidateAllScreenBoxes();
  EXPECT_EQ(RefreshScreenBox(cube), AnalyticBox(box, 300));
}

TEST_F(Picking, EmptyTinyAndFarMeshesGetSoundBoxes) {
  EXPECT_EQ(RefreshScreenBox(AddEmptyMesh()), PixelRect());
  // One pixel grows to six, more of it below.
  const ObjectId dot = AddMesh({{0, 0, 0}}, {});
  const int centre = ScreenCoordinate(0, 0, 100);
  EXPECT_EQ(RefreshScreenBox(dot).left, centre - 3);
  EXPECT_EQ(RefreshScreenBox(dot).right, centre + 3);
  // Far off to the right, a vertex stays on the right: it does not wrap to the left edge.
  const ObjectId far = AddMesh({{0, 0, 0}, {1e7f, 0, 0}}, {});
  EXPECT_EQ(RefreshScreenBox(far).left, centre);
  EXPECT_EQ(RefreshScreenBox(far).right, 32767);
}

TEST_F(Picking, HiddenLightIconsGiveLightsAZeroBoxThatAPickAtTheOriginHits) {
  const ObjectId light = CreateLight(LightRecord{.localTarget = {0, 10, 0}});
  EXPECT_FALSE(RefreshScreenBox(light).IsEmpty());
  GetViewSettings().authoringView = false;
  Selection().InvalidateAllScreenBoxes();
  EXPECT_EQ(RefreshScreenBox(light), PixelRect());
  Click(0, 0);
  EXPECT_THAT(Selected(), ElementsAre(light));
}

TEST_F(Picking, SituationsGiveTheirActions) {
  const ObjectId left = AddBox({{-60, -10, -10}, {-40, 10, 10}});
  const Box3 rightBox{{40, -10, -10}, {60, 10, 10}};
  const ObjectId right = AddBox(rightBox);
  const ObjectId under = AddBox({{-60, -10, -10}, {-40, 10, 10}});
  const int leftX = ScreenCoordinate(-50, 0, 100), rightX = ScreenCoordinate(50, 0, 100);
  const int middleY = ScreenCoordinate(0, 0, 75);

  // Nothing hit, outside: deselect all; with extend nothing.
  Selection().SelectObject(right, SelectScope::Hierarchy);
  EXPECT_EQ(picker.ClassifyPick({5, 5, 5, 5}, false), PickSituation::Outside);
  Click(5, 5, PickFlag::Extend);
  EXPECT_THAT(Selected(), ElementsAre(right));
  Click(5, 5);
  EXPECT_THAT(Selected(), IsEmpty());

  // A hit outside: the first hit only; with extend, added.
  Click(leftX, middleY);
  EXPECT_THAT(Selected(), ElementsAre(left));
  Click(rightX, middleY, PickFlag::Extend);
  EXPECT_THAT(Selected(), ElementsAre(left, right));

  // Nothing hit inside the selection rectangle: nothing happens.
  EXPECT_EQ(picker.ClassifyPick({320, middleY, 320, middleY}, false), PickSituation::Inside);
  Click(320, middleY);
  EXPECT_THAT(Selected(), ElementsAre(left, right));

  // A hit inside: the next overlapping hit alone, round and round.
  EXPECT_EQ(picker.ClassifyPick({leftX, middleY, leftX, middleY}, false), PickSituation::HitInside);
  Click(leftX, middleY);
  EXPECT_THAT(Selected(), ElementsAre(under));
  Click(leftX, middleY);
  EXPECT_THAT(Selected(), ElementsAre(left));
  // With extend the selected hit gives way to the next.
  Click(leftX, middleY, PickFlag::Extend);
  EXPECT_THAT(Selected(), ElementsAre(under));

  // A rectangle takes only what lies wholly inside it, edges included.
  const PixelRect box = AnalyticBox(rightBox);
  picker.SelectInRect({box.left, 480 - box.bottom, box.right, 480 - box.top}, {});
  EXPECT_THAT(Selected(), ElementsAre(right));
  // Inside the selection rectangle a rectangle that hits nothing changes nothing; outside it, it
  // deselects all.
  picker.SelectInRect({box.left + 1, 480 - box.bottom, box.right, 480 - box.top}, {});
  EXPECT_THAT(Selected(), ElementsAre(right));
  Selection().DeselectAll();
  Selection().SelectObject(left, SelectScope::Hierarchy);
  picker.SelectInRect({box.left + 1, 480 - box.bottom, box.right, 480 - box.top}, {});
  EXPECT_THAT(Selected(), IsEmpty());
}

TEST_F(Picking, RepeatedSelfClicksClimbThePartsHierarchy) {
  const ObjectId part = AddBox({{-10, -10, -10}, {10, 10, 10}});
  const ObjectId parent = AddGroup({part});
  const ObjectId top = AddGroup({parent});
  const int x = ScreenCoordinate(0, 0, 100), y = ScreenCoordinate(0, 0, 75);

  // A plain click takes the top ancestor, which flags only it.
  Click(x, y);
  EXPECT_THAT(Flagged(), ElementsAre(top));
  EXPECT_EQ(Selection().FilteredCount(AcceptAnyObject), 3);
  Selection().DeselectAll();

  std::vector<ObjectId> chosen;
  for (int i = 0; i < 7; ++i) {
    Click(x, y, PickFlag::Self);
    ASSERT_EQ(Flagged().size(), 1u);
    chosen.push_back(Flagged()[0]);
  }
  EXPECT_THAT(chosen, ElementsAre(part, part, parent, top, part, parent, top));
}

TEST_F(Picking, WindowRectanglesFlipAboutTheViewportBottom) {
  const Box3 cubeBox{{-10, -10, -10}, {10, 10, 10}};
  const ObjectId cube = AddBox(cubeBox);
  Selection().SelectObject(cube, SelectScope::Hierarchy);
  const PixelRect box = AnalyticBox(cubeBox);
  EXPECT_EQ(picker.SelectionScreenRect(2),
            (PixelRect{box.left - 2, 480 - box.bottom - 2, box.right + 2, 480 - box.top + 2}));
  EXPECT_EQ(picker.ObjectScreenRect(cube, 0), picker.SelectionScreenRect(0));
  EXPECT_TRUE(picker.PointInSelectionRect(box.left, 480 - box.top));
  EXPECT_FALSE(picker.PointInSelectionRect(box.right, 480 - box.top));

  picker.SetViewportSize(640, 400);
  EXPECT_EQ(picker.ObjectScreenRect(cube, 0).top, 400 - box.bottom);
  Selection().DeselectAll();
  EXPECT_EQ(picker.SelectionScreenRect(0), (PixelRect{0, 400, 0, 400}));
}

TEST_F(Picking, ObjectsUnderAPointComeNearestFirst) {
  const ObjectId back = AddBox({{-10, -10, -50}, {10, 10, -30}});
  const ObjectId front = AddBox({{-10, -10, 30}, {10, 10, 50}});
  const ObjectId level = AddBox({{-10, -10, -50}, {10, 10, -30}});
  AddBox({{80, 60, 0}, {90, 70, 10}});
  const int x = ScreenCoordinate(0, 0, 100), y = ScreenCoordinate(0, 0, 75);
  // Depth is the model's least z: the back boxes tie and keep their order.
  EXPECT_THAT(picker.ObjectsUnderPoint(x, 480 - y), ElementsAre(back, level, front));
}

TEST_F(Picking, AGroupedChildsCentreIsThatOfItsOwnSubtree) {
  const ObjectId child = AddBox({{10, 10, 10}, {20, 20, 20}});
  const ObjectId sibling = AddBox({{-90, -90, -90}, {-80, -80, -80}});
  AddGroup({child, sibling});
  SetCurrentObject(child);
  EXPECT_EQ(GetCurrentObjectCentre(), (Vec3{15, 15, 15}));
}

TEST_F(Picking, EachOfTheThreeViewsPicksWithTheCameraItWasDrawnWith) {
  // Off every axis, so that each view shows it somewhere else.
  const ObjectId cube = AddBox({{35, 15, -75}, {45, 25, -65}});
  const Vec3 centre{40, 20, -70};
  GetViewSettings().threeViewLayout = true;
  Bitmap frame{{640, 480}, PixelCode::Argb32};
  ViewRenderTarget target;
  target.AddFilterOutput(&frame);
  ASSERT_EQ(target.Render(), RedrawResult::Done);

  // Where each view shows the centre, by the cameras worked out by hand.
  std::array<PixelPoint, 3> shown;
  for (int v = 0; v < 3; ++v) {
    const ScreenPoint screen =
        HandProjection(kLayoutViews[v], centre, QuadrantViewport(v + 1).value());
    shown[v] = {static_cast<int>(screen.x), static_cast<int>(screen.y)};
  }
  ASSERT_NE(shown[0], shown[1]);
  ASSERT_NE(shown[1], shown[2]);

  // The camera is the front one again; a pick in view n finds the cube where view n shows it, and
  // only there.
  for (int v = 0; v < 3; ++v) {
    SCOPED_TRACE(v);
    GetViewLayoutState().currentViewNumber = v + 1;
    SetQuadrantClip(v + 1);
    Selection().InvalidateAllScreenBoxes();
    for (int w = 0; w < 3; ++w) {
      Selection().DeselectAll();
      Click(shown[w].x, shown[w].y);
      EXPECT_EQ(Selected(), w == v ? std::vector{cube} : std::vector<ObjectId>{})
          << "where view " << w;
    }
  }
  GetViewSettings().threeViewLayout = false;
}

}  // namespace
}  // namespace loomcast
