// The wireframe views against the pinhole projection of the camera each view is drawn with, worked
// out by hand.
#include <gmock/gmock.h>

#include <cmath>
#include <vector>

#include "engine/authoring/authoring_system.h"
#include "engine/image/bitmap.h"
#include "engine/image/segment_clip.h"
#include "engine/render/frame_control.h"
#include "engine/render/view_layout.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/mesh_measures.h"
#include "engine/scene/light/light.h"
#include "engine/scene/object/object_bounds.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/selection/selection_set.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "tests/support/scene/camera_fixture.h"
#include "tests/support/scene/hand_worked_views.h"

namespace loomcast {
namespace {

double DistanceToSegment(ScreenPoint p, ScreenPoint a, ScreenPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  const double t =
      length2 == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

/// The twelve edges of a box, by the corner order of `GetBoxCorners`.
constexpr int kBoxEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                  {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

constexpr Pixel kRed = Pixel::FromRgb(255, 0, 0);
constexpr Pixel kGreen = Pixel::FromRgb(0, 255, 0);

class Wireframe : public CameraTest {
 protected:
  Wireframe() {
    SetViewportRect(Viewport::OfSize(640, 480));
    UpdateProjection();
    RenderSettings().background = {};
    RenderSettings().background.kind = BackgroundKind::Black;
    GetViewSettings().renderType = RenderType::Wireframe;
    SetWireframeRenderer(&authoring_.Wireframe());
    target_.AddFilterOutput(&frame_);
  }
  ~Wireframe() override {
    SetWireframeRenderer(nullptr);
    GetViewSettings().threeViewLayout = false;
  }

  ObjectId AddCube(const Box3& box, Pixel colour) {
    const ObjectId cube = AddBox(box);
    GetSceneObject(cube).colour = {colour.red, colour.green, colour.blue};
    return cube;
  }

  /// The pixels of `colour`, in screen pixels, y up.
  std::vector<PixelPoint> PixelsOf(Pixel colour) const {
    std::vector<PixelPoint> found;
    for (int row = 0; row < 480; ++row) {
      const auto pixels = AsPixels(const_cast<Bitmap&>(frame_).RowAddress(row));
      for (int x = 0; x < 640; ++x) {
        if (pixels[x].WithAlpha(0) == colour) found.push_back({x, 479 - row});
      }
    }
    return found;
  }

  /// The camera and the viewport of view `number`: the single view is the front camera's on the
  /// whole picture.
  struct ViewCamera {
    HandView view;
    Viewport viewport;
  };
  static ViewCamera CameraOfView(int number) {
    if (!GetViewSettings().threeViewLayout) return {HandView::Front, Viewport::OfSize(640, 480)};
    return {kLayoutViews[number - 1], QuadrantViewport(number).value()};
  }
  static ScreenPoint Project(const ViewCamera& camera, Vec3 world) {
    return HandProjection(camera.view, world, camera.viewport);
  }

  /// Every corner of the box is drawn, and every pixel of `colour` inside the view lies on one of
  /// its edges as the view's camera projects them.
  void ExpectOutline(const Box3& box, const Matrix4& objectToWorld, int view, Pixel colour) {
    SCOPED_TRACE(view);
    const ViewCamera camera = CameraOfView(view);
    std::vector<ScreenPoint> corners;
    for (Vec3 corner : GetBoxCorners(box)) {
      corners.push_back(Project(camera, objectToWorld.TransformPoint(corner)));
    }
    const PixelRect area{camera.viewport.x0, camera.viewport.y0, camera.viewport.x1 + 1,
                         camera.viewport.y1 + 1};
    const std::vector<PixelPoint> lit = PixelsOf(colour);
    int inside = 0;
    for (PixelPoint p : lit) {
      if (!area.Contains(p.x, p.y)) continue;
      ++inside;
      double nearest = 1e9;
      for (const auto& [a, b] : kBoxEdges) {
        nearest = std::min(nearest,
                           DistanceToSegment({double(p.x), double(p.y)}, corners[a], corners[b]));
      }
      // Half a pixel of rounding, and as much again where a clipped end is cut to a pixel.
      EXPECT_LE(nearest, 2.0) << p.x << ", " << p.y;
    }
    EXPECT_GT(inside, 100);
    for (ScreenPoint c : corners) {
      if (!area.Contains(int(std::floor(c.x)), int(std::floor(c.y)))) continue;
      const bool drawn = std::ranges::any_of(lit, [&](PixelPoint p) {
        return std::abs(p.x - c.x) <= 1.5 && std::abs(p.y - c.y) <= 1.5;
      });
      EXPECT_TRUE(drawn) << c.x << ", " << c.y;
    }
  }

  Bitmap frame_{{640, 480}, PixelCode::Argb32};
  ViewRenderTarget target_;
  AuthoringSystem authoring_;
};

const Box3 kCube{{-40, -30, -20}, {40, 30, 20}};

TEST_F(Wireframe, ACubeInTheSingleViewLandsOnItsProjectedCorners) {
  const ObjectId cube = AddCube(kCube, kRed);
  Matrix4 turn = Matrix4::RotationAboutLine(30, {}, {1, 2, 0.5});
  turn.Translate({20, -10, 50});
  GetSceneObject(cube).matrix = turn;
  ASSERT_EQ(target_.Render(), RedrawResult::Done);
  ExpectOutline(kCube, turn, 1, kRed);
}

TEST_F(Wireframe, ACubeInEachOfTheThreeViewsLandsOnItsProjectionClippedToTheView) {
  GetViewSettings().threeViewLayout = true;
  // Wider than the views show: its lines run out of every view and must stop at its edge.
  const Box3 wide{{-120, -25, -90}, {120, 25, 90}};
  const ObjectId cube = AddCube(wide, kRed);
  Matrix4 turn = Matrix4::RotationAboutLine(25, {}, {0.3, 1, 0.2});
  GetSceneObject(cube).matrix = turn;
  ASSERT_EQ(target_.Render(), RedrawResult::Done);
  for (int view : {1, 2, 3}) ExpectOutline(wide, turn, view, kRed);
  // Nothing red outside the three views.
  for (PixelPoint p : PixelsOf(kRed)) {
    const bool inView = std::ranges::any_of(std::array{1, 2, 3}, [&](int view) {
      const Viewport v = QuadrantViewport(view).value();
      return p.x >= v.x0 && p.x <= v.x1 && p.y >= v.y0 && p.y <= v.y1;
    });
    EXPECT_TRUE(inView) << p.x << ", " << p.y;
  }
}

TEST_F(Wireframe, ModelsOfSevenPolygonsOrMoreInBoxDisplayShowTheirBoundingBox) {
  const auto corners = GetBoxCorners(kCube);
  // Triangles between corners of the box, three of them across faces.
  const std::vector<std::vector<int>> seven{{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7},
                                            {0, 4, 5}, {3, 7, 6}, {1, 5, 6}};
  const ObjectId mesh = AddMesh({corners.begin(), corners.end()}, seven);
  GetSceneObject(mesh).colour = {255, 0, 0};
  GetSceneObject(mesh).flags.Set(ObjectFlag::BoxDisplay);
  ASSERT_EQ(target_.Render(), RedrawResult::Done);
  ExpectOutline(kCube, Matrix4(), 1, kRed);

  // Drawn polygon by polygon, the diagonals show.
  GetSceneObject(mesh).flags.Clear(ObjectFlag::BoxDisplay);
  ASSERT_EQ(target_.Render(), RedrawResult::Done);
  const ViewCamera camera = CameraOfView(1);
  std::vector<ScreenPoint> projected;
  for (Vec3 corner : corners) {
    projected.push_back(Project(camera, corner));
  }
  const auto offTheBox = std::ranges::count_if(PixelsOf(kRed), [&](PixelPoint p) {
    return std::ranges::all_of(kBoxEdges, [&](const int(&edge)[2]) {
      return DistanceToSegment({double(p.x), double(p.y)}, projected[edge[0]], projected[edge[1]]) >
             3;
    });
  });
  EXPECT_GT(offTheBox, 50);
}

TEST_F(Wireframe, LightIconsShowInEachViewAroundTheLight) {
  GetViewSettings().threeViewLayout = true;
  const ObjectId light = CreateLight(LightRecord{});
  ASSERT_TRUE(light);
  GetSceneObject(light).colour = {0, 255, 0};
  GetSceneObject(light).matrix = Matrix4::Translation({30, 20, 10});
  ASSERT_EQ(target_.Render(), RedrawResult::Done);
  const std::vector<PixelPoint> lit = PixelsOf(kGreen);
  for (int view : {1, 2, 3}) {
    SCOPED_TRACE(view);
    const ViewCamera camera = CameraOfView(view);
    const ScreenPoint centre = Project(camera, {30, 20, 10});
    const int near = static_cast<int>(std::ranges::count_if(
        lit, [&](PixelPoint p) { return std::hypot(p.x - centre.x, p.y - centre.y) < 40; }));
    EXPECT_GT(near, 20);
  }
  for (PixelPoint p : lit) {
    const bool inView = std::ranges::any_of(std::array{1, 2, 3}, [&](int view) {
      const Viewport v = QuadrantViewport(view).value();
      return p.x >= v.x0 && p.x <= v.x1 && p.y >= v.y0 && p.y <= v.y1;
    });
    EXPECT_TRUE(inView) << p.x << ", " << p.y;
  }
}

TEST_F(Wireframe, EdgesThatPassBehindTheEyeOrFarOffTheScreenAreCutWhereTheyLeave) {
  // The eye of the front view stands at z = 600 and its near plane 1.5 in front of it. The third
  // corner lies behind the eye, or in front of it but so near that its screen position does not fit
  // in 16 bits. Each edge to it is drawn up to the point where it crosses the near plane, or to the
  // corner itself, as the camera projects it worked out by hand.
  constexpr double kNearPlaneZ = kHandTargetDistance - 1.5;
  const Vec3 a{-50, -20, 0}, b{60, 30, 0};
  const ObjectId triangle = AddMesh({a, b, {}}, {{0, 1, 2}});
  GetSceneObject(triangle).colour = {255, 0, 0};
  const ModelId model = GetSceneObject(triangle).Model();
  for (const Vec3 third : {Vec3{0, 0, 900}, Vec3{100, 40, 598}}) {
    SCOPED_TRACE(third.z);
    EditModelVertices(model)[2] = third;
    ComputeModelBounds(model);
    ASSERT_EQ(target_.Render(), RedrawResult::Done);
    const ViewCamera camera = CameraOfView(1);
    const auto towardsThird = [&](Vec3 from) {
      if (third.z <= kNearPlaneZ) return Project(camera, third);
      const double t = (kNearPlaneZ - from.z) / (third.z - from.z);
      return Project(camera, from + (third - from) * t);
    };
    const ScreenPoint pa = Project(camera, a), pb = Project(camera, b);
    const std::pair<ScreenPoint, ScreenPoint> edges[] = {
        {pa, pb}, {pa, towardsThird(a)}, {pb, towardsThird(b)}};
    const std::vector<PixelPoint> lit = PixelsOf(kRed);
    for (PixelPoint p : lit) {
      double nearest = 1e9;
      for (const auto& [from, to] : edges) {
        nearest = std::min(nearest, DistanceToSegment({double(p.x), double(p.y)}, from, to));
      }
      EXPECT_LE(nearest, 1.5) << p.x << ", " << p.y;
    }
    // Every edge shows along its whole visible length.
    for (const auto& [from, to] : edges) {
      for (double t = 0; t <= 1; t += 1.0 / 4096) {
        const ScreenPoint q{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
        if (q.x < 2 || q.x > 637 || q.y < 2 || q.y > 477) continue;
        const bool drawn = std::ranges::any_of(lit, [&](PixelPoint p) {
          return std::abs(p.x - q.x) <= 1.5 && std::abs(p.y - q.y) <= 1.5;
        });
        ASSERT_TRUE(drawn) << q.x << ", " << q.y;
      }
    }
  }
}

TEST_F(Wireframe, ASelectedOnlyRedrawDrawsTheSelectionAndTheSubtreesOfSelectedGroups) {
  const ObjectId alone = AddCube({{-90, -20, 0}, {-50, 20, 10}}, kGreen);
  const ObjectId child = AddCube(kCube, kRed);
  const ObjectId group = AddGroup({child});
  Selection().SelectObject(group, SelectScope::Self);
  target_.requests.Set(RenderRequest::SelectedOnly);
  ASSERT_EQ(target_.Render(), RedrawResult::Done);
  EXPECT_THAT(PixelsOf(kGreen), testing::IsEmpty());
  ExpectOutline(kCube, Matrix4(), 1, kRed);

  // The same redraw of everything draws both.
  target_.requests = {};
  ASSERT_EQ(target_.Render(), RedrawResult::Done);
  EXPECT_THAT(PixelsOf(kGreen), testing::Not(testing::IsEmpty()));
  (void)alone;
}

TEST_F(Wireframe, ASelectedOnlyRedrawLeavesOutTheUnselectedParentOfASelectedChild) {
  const ObjectId parent = AddCube({{-90, -20, 0}, {-50, 20, 10}}, kGreen);
  const ObjectId child = AddCube(kCube, kRed);
  Reparent(parent, child);
  Selection().SelectObject(child, SelectScope::Self);
  target_.requests.Set(RenderRequest::SelectedOnly);
  ASSERT_EQ(target_.Render(), RedrawResult::Done);
  EXPECT_THAT(PixelsOf(kGreen), testing::IsEmpty());
  ExpectOutline(kCube, Matrix4(), 1, kRed);
}

TEST_F(Wireframe, ARegionRedrawChangesOnlyItsRegion) {
  AddCube(kCube, kRed);
  frame_.Clear(kGreen);
  // Target pixels, y down: the left half of the picture.
  target_.region = PixelRect{0, 0, 320, 480};
  ASSERT_EQ(target_.Render(), RedrawResult::Done);
  int outsideChanged = 0;
  for (int row = 0; row < 480; ++row) {
    const auto pixels = AsPixels(frame_.RowAddress(row));
    for (int x = 320; x < 640; ++x) outsideChanged += pixels[x].WithAlpha(0) != kGreen;
  }
  EXPECT_EQ(outsideChanged, 0);
  const std::vector<PixelPoint> lit = PixelsOf(kRed);
  EXPECT_GT(lit.size(), 50u);
  for (PixelPoint p : lit) EXPECT_LT(p.x, 320);
}

}  // namespace
}  // namespace loomcast
