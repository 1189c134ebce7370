// The wireframe views against the pinhole projection of the camera each view is drawn with, worked
// out by hand.
#include <gmock/gmock.h>

#include <cmath>
#include <optional>
#include <span>
#include <utility>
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

  /// The part of the world edge from `from` to `to` in front of the single view's near plane, 1.5
  /// in front of its eye at z = 600, on the screen; nothing when it lies wholly behind.
  static std::optional<std::pair<ScreenPoint, ScreenPoint>> VisibleEdge(Vec3 from, Vec3 to) {
    constexpr double kNearPlaneZ = kHandTargetDistance - 1.5;
    if (from.z > kNearPlaneZ && to.z > kNearPlaneZ) return std::nullopt;
    if (from.z > kNearPlaneZ) std::swap(from, to);
    if (to.z > kNearPlaneZ)
      to = from + (to - from) * float((kNearPlaneZ - from.z) / (to.z - from.z));
    const ViewCamera camera = CameraOfView(1);
    return std::pair{Project(camera, from), Project(camera, to)};
  }

  /// Every pixel of `colour` lies on one of the screen segments `edges`, and each segment shows
  /// along the whole of its length that lies on the picture.
  void ExpectDrawnAlong(std::span<const std::pair<ScreenPoint, ScreenPoint>> edges,
                        Pixel colour) const {
    const std::vector<PixelPoint> lit = PixelsOf(colour);
    for (PixelPoint p : lit) {
      double nearest = 1e9;
      for (const auto& [from, to] : edges) {
        nearest = std::min(nearest, DistanceToSegment({double(p.x), double(p.y)}, from, to));
      }
      EXPECT_LE(nearest, 1.5) << p.x << ", " << p.y;
    }
    std::vector<bool> isLit(640 * 480);
    for (PixelPoint p : lit) isLit[size_t(p.y) * 640 + size_t(p.x)] = true;
    for (const auto& [from, to] : edges) {
      for (double t = 0; t <= 1; t += 1.0 / 4096) {
        const ScreenPoint q{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
        if (q.x < 2 || q.x > 637 || q.y < 2 || q.y > 477) continue;
        // A lit pixel within one and a half pixels of the point, in both directions.
        bool drawn = false;
        for (int y = int(std::ceil(q.y - 1.5)); y <= int(std::floor(q.y + 1.5)); ++y) {
          for (int x = int(std::ceil(q.x - 1.5)); x <= int(std::floor(q.x + 1.5)); ++x) {
            drawn = drawn || isLit[size_t(y) * 640 + size_t(x)];
          }
        }
        ASSERT_TRUE(drawn) << q.x << ", " << q.y;
      }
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
  // A triangle whose corners lie behind the eye, between the eye and the near plane, or in front
  // of it but so near or so far to the side that their screen positions do not fit in 16 bits (or
  // in 32). Each edge shows up to where it crosses the near plane, as the camera projects it
  // worked out by hand; an edge wholly behind the eye shows nothing, not even where its line meets
  // the near plane on the screen.
  const Vec3 a{-50, -20, 0};
  struct Case {
    Vec3 b, c;
  };
  const Case cases[] = {
      {{60, 30, 0}, {0, 0, 900}},             // behind the eye
      {{60, 30, 0}, {100, 40, 598}},          // in front, off the 16-bit screen
      {{60, 30, 0}, {0.05f, 0.05f, 599.5f}},  // in front of the eye, behind the near plane
      {{5, 5, 700}, {10, 10, 800}},    // b to c lies behind; its line meets the plane on screen
      {{60, 30, 0}, {1e9f, 4e8f, 0}},  // in front, far off the side
  };
  const ObjectId triangle = AddMesh({a, cases[0].b, cases[0].c}, {{0, 1, 2}});
  GetSceneObject(triangle).colour = {255, 0, 0};
  const ModelId model = GetSceneObject(triangle).Model();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c.x);
    EditModelVertices(model)[1] = c.b;
    EditModelVertices(model)[2] = c.c;
    ComputeModelBounds(model);
    ASSERT_EQ(target_.Render(), RedrawResult::Done);
    std::vector<std::pair<ScreenPoint, ScreenPoint>> edges;
    for (const auto& [from, to] : {std::pair{a, c.b}, std::pair{c.b, c.c}, std::pair{c.c, a}}) {
      if (const auto edge = VisibleEdge(from, to)) edges.push_back(*edge);
    }
    ExpectDrawnAlong(edges, kRed);
  }
}

TEST_F(Wireframe, AFloorThatRunsPastTheEyeShowsEachEdgeUpToTheNearPlane) {
  // A floor of 8 by 8 squares 10 below the eye, from far ahead to far behind it. Each edge shows
  // from its far end to where it crosses the near plane, 1.5 in front of the eye; the edges across
  // the floor behind the eye show nothing.
  constexpr int kSide = 9;
  std::vector<Vec3> corners;
  for (int row = 0; row < kSide; ++row) {
    for (int column = 0; column < kSide; ++column) {
      corners.push_back({float(-400 + 100 * column), -10, float(-1000 + 250 * row)});
    }
  }
  std::vector<std::vector<int>> squares;
  for (int row = 0; row + 1 < kSide; ++row) {
    for (int column = 0; column + 1 < kSide; ++column) {
      const int k = row * kSide + column;
      squares.push_back({k, k + 1, k + 1 + kSide, k + kSide});
    }
  }
  const ObjectId floor = AddMesh(corners, squares);
  GetSceneObject(floor).colour = {255, 0, 0};
  ASSERT_EQ(target_.Render(), RedrawResult::Done);

  std::vector<std::pair<ScreenPoint, ScreenPoint>> edges;
  for (const std::vector<int>& square : squares) {
    for (size_t k = 0; k < square.size(); ++k) {
      const auto edge = VisibleEdge(corners[square[k]], corners[square[(k + 1) % square.size()]]);
      if (edge) edges.push_back(*edge);
    }
  }
  ExpectDrawnAlong(edges, kRed);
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
