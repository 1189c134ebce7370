// A panorama rendered from inside a cube is held against the analytic equirectangular picture of
// the cube, seam and poles included, and small markers land at their longitude and latitude.
#include <gmock/gmock.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/image/bitmap.h"
#include "engine/render/environment/panoramic_edges.h"
#include "engine/render/environment/picture_lines.h"
#include "engine/render/environment/reflection_coordinates.h"
#include "engine/render/environment/scanline_nested_frames.h"
#include "engine/render/frame_control.h"
#include "engine/render/pipeline/clipper.h"
#include "engine/render/pipeline/pixel_steps.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/material/material_store.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/render/coloured_room.h"

namespace loomcast {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr PixelSize kPanoramaSize{128, 64};
constexpr float kCubeHalf = 100;

/// A small square facing the eye, `distance` away along the direction of `longitude`, `latitude`.
void AddMarker(double longitude, double latitude, Pixel colour) {
  const Vec3d d = PanoramaDirection(longitude, latitude);
  const Vec3d u = Normalized(Cross(d, std::abs(d.y) < 0.9 ? Vec3d{0, 1, 0} : Vec3d{1, 0, 0}));
  const Vec3d w = Cross(d, u);
  const Vec3d centre = d * 80.0;
  constexpr double kHalf = 12;
  std::vector<Vec3> corners;
  for (const auto& [a, b] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
    corners.push_back((centre + u * (a * kHalf) + w * (b * kHalf)).As<float>());
  }
  AddUnlitMesh(corners, {{0, 1, 2, 3}}, {colour});
}

class Panorama : public DeviceTest, public testing::WithParamInterface<RenderType> {
 protected:
  Panorama() { SetNestedFrameRenderer(&nestedFrames); }
  ~Panorama() override { SetNestedFrameRenderer(nullptr); }

  /// The panorama from the origin, world axes as they are.
  std::vector<Pixel> Render() {
    const bool aBuffer = GetParam() == RenderType::FullQuality;
    View view;
    view.perspective = true;
    view.lens = 1;
    view.projectionDistance = 100;
    view.viewport = {0, 0, kPanoramaSize.width - 1, kPanoramaSize.height - 1};
    view.renderRect = view.viewport;
    view.screen = FrameScreenMapping(view.viewport, view.lens, aBuffer);
    view.panorama = true;
    Bitmap picture(kPanoramaSize, PixelCode::Argb32);
    PictureLines lines(picture, view.viewport);
    EXPECT_EQ(nestedFrames.RenderNestedFrame(view, aBuffer, lines), RenderResult::Done);
    const std::span<const Pixel> pixels = AsPixels(picture.GetPixelBuffer());
    std::vector<Pixel> result(pixels.begin(), pixels.end());
    for (Pixel& p : result) p.alpha = Pixel::FromRgb(0, 0, 0).alpha;
    return result;
  }

  /// Longitude and latitude of a pixel's centre.
  static std::pair<double, double> AnglesOf(int column, int row) {
    const int line = kPanoramaSize.height - 1 - row;
    return {(column + 0.5) / kPanoramaSize.width * 2 * kPi,
            (line + 0.5) / kPanoramaSize.height * kPi};
  }

  ScanlineNestedFrames nestedFrames;
};

TEST_P(Panorama, InsideACubeItIsTheEquirectangularPictureWithoutHoles) {
  AddColouredRoom(kCubeHalf);
  const std::vector<Pixel> picture = Render();
  const int w = kPanoramaSize.width, h = kPanoramaSize.height;
  const auto expected = [&](int column, int row) {
    const auto [longitude, latitude] = AnglesOf((column + w) % w, std::clamp(row, 0, h - 1));
    return kRoomColours[WallSeenAlong(PanoramaDirection(longitude, latitude))];
  };
  const bool aBuffer = GetParam() == RenderType::FullQuality;
  int wrong = 0;
  for (int row = 0; row < h; ++row) {
    for (int column = 0; column < w; ++column) {
      const Pixel got = picture[static_cast<size_t>(row * w + column)];
      // No hole at the seam, at the poles or anywhere else: the background is black.
      ASSERT_NE(got, Pixel::FromRgb(0, 0, 0)) << column << ", " << row;
      if (got == expected(column, row)) continue;
      ++wrong;
      // Only next to an edge of the cube, across the seam too: where the A-buffer mixes faces, or
      // where the plain path shows one of the faces that meet there.
      std::vector<Pixel> around;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) around.push_back(expected(column + dx, row + dy));
      }
      const bool nearEdge = std::ranges::count(around, around[0]) != 9;
      EXPECT_TRUE(nearEdge && (aBuffer || std::ranges::count(around, got) > 0))
          << column << ", " << row;
    }
  }
  EXPECT_LT(wrong, w * h / 25);
}

TEST_P(Panorama, MarkersLandAtTheirLongitudeAndLatitude) {
  AddColouredRoom(kCubeHalf);
  struct Marker {
    double longitude, latitude;
    Pixel colour;
  };
  const Marker markers[] = {
      {0.0, kPi / 2, Pixel::FromRgb(255, 255, 255)},            // on the seam
      {2 * kPi - 0.06, 0.45 * kPi, Pixel::FromRgb(128, 0, 0)},  // just left of it
      {kPi / 2, kPi / 2, Pixel::FromRgb(0, 128, 0)},
      {kPi, 0.3 * kPi, Pixel::FromRgb(0, 0, 128)},
      {1.5 * kPi, 0.75 * kPi, Pixel::FromRgb(128, 128, 0)},
      {kPi / 4, 0.2 * kPi, Pixel::FromRgb(0, 128, 128)},
  };
  for (const Marker& m : markers) AddMarker(m.longitude, m.latitude, m.colour);
  const std::vector<Pixel> picture = Render();
  const int w = kPanoramaSize.width;
  for (const Marker& m : markers) {
    // The mean direction of the marker's pixels, which knows nothing of the seam.
    Vec3d sum;
    int count = 0;
    for (size_t i = 0; i < picture.size(); ++i) {
      if (picture[i] != m.colour) continue;
      const auto [longitude, latitude] = AnglesOf(static_cast<int>(i) % w, static_cast<int>(i) / w);
      sum = sum + PanoramaDirection(longitude, latitude);
      ++count;
    }
    ASSERT_GT(count, 8) << m.longitude;
    const Vec3d mean = Normalized(sum);
    const Vec3d expected = PanoramaDirection(m.longitude, m.latitude);
    // Within about a pixel, 2.8 degrees.
    EXPECT_GT(Dot(mean, expected), std::cos(2 * kPi / w)) << m.longitude << " " << m.latitude;
  }
}

// A textured panel straight ahead shows its picture where the pixels' directions meet it: its four
// quarters, each wherever a pixel's direction meets it well inside that quarter.
TEST_P(Panorama, ATexturedPanelShowsItsPictureAtTheDirectionsThatMeetIt) {
  RenderSettings().flags.Set(SceneRenderFlag::Materials);
  RenderSettings().flags.Set(SceneRenderFlag::Textures);
  constexpr float kHalfWidth = 60, kHalfHeight = 40, kDistance = 50;
  const ObjectId panel = AddPanels({{{-kHalfWidth, -kHalfHeight},
                                     {kHalfWidth, kHalfHeight},
                                     ToSceneColour(kWhite),
                                     AddPicture()}});
  ObjectRecord& record = GetSceneObject(panel);
  for (const MaterialSlot slot : ModelMesh(record.Model()).slots) {
    MaterialRecordAt(slot)->tileWindow = {0, 0, 0xFFFF, 0xFFFF};
  }
  record.matrix = Matrix4::Translation({0, 0, -kDistance});
  const std::vector<Pixel> picture = Render();
  constexpr double kMargin = 4;  // Units from a quarter's sides.
  int checked = 0, wrong = 0;
  for (int row = 0; row < kPanoramaSize.height; ++row) {
    for (int column = 0; column < kPanoramaSize.width; ++column) {
      const auto [longitude, latitude] = AnglesOf(column, row);
      const Vec3d d = PanoramaDirection(longitude, latitude);
      if (d.z >= 0) continue;
      const Vec3d p = d * (-kDistance / d.z);
      const double x = std::abs(p.x), y = std::abs(p.y);
      if (x < kMargin || y < kMargin || x > kHalfWidth - kMargin || y > kHalfHeight - kMargin) {
        continue;
      }
      ++checked;
      // Upper left, upper right, lower left, lower right, seen from the eye.
      const Pixel expected = kFourColours[(p.y < 0 ? 2 : 0) + (p.x > 0 ? 1 : 0)];
      const Pixel got = picture[static_cast<size_t>(row * kPanoramaSize.width + column)];
      if (ColourDistance(got, expected) > 2 && wrong++ < 5) {
        ADD_FAILURE() << column << ", " << row << ": " << testing::PrintToString(got);
      }
    }
  }
  EXPECT_GT(checked, 200);
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, Panorama,
                         testing::Values(RenderType::Shaded, RenderType::FullQuality));

/// Hands back every edge, in screen units.
class RecordingEdges final : public EdgeSink {
 public:
  void AddEdge(const ScreenCorner& current, const ScreenCorner& previous) override {
    edges.push_back({current, previous});
  }
  bool OutOfMemory() const override { return false; }
  std::vector<std::pair<ScreenCorner, ScreenCorner>> edges;
};

TEST(PanoramicEdges, SplitsEdgesToTheAngleStepAndJoinsSeamCrossingsAlongTheBorders) {
  const PanoramaScreen screen{.width = 360, .height = 180, .fractional = true};
  RecordingEdges sink;
  PanoramicEdges edges(screen, sink);
  // A quarter turn along the equator, from straight ahead to the left: no seam.
  edges.BeginPolygon();
  edges.AddCorner({.position = {0, 0, 10}});
  edges.AddCorner({.position = {-10, 0, 0}});
  const size_t quarter = sink.edges.size();
  EXPECT_GE(quarter, 37u / 4);
  for (const auto& [a, b] : sink.edges) {
    EXPECT_LE(std::abs(a.x - b.x) / 65536.0, 180.0 / 37 + 0.01);
  }
  // A piece across the seam ends on both borders.
  sink.edges.clear();
  edges.BeginPolygon();
  edges.AddCorner({.position = {0.2f, 0, 10}});
  edges.AddCorner({.position = {-0.2f, 0, 10}});
  ASSERT_EQ(sink.edges.size(), 2u);
  const auto xs = {sink.edges[0].second.x / 65536.0, sink.edges[1].second.x / 65536.0};
  EXPECT_THAT(xs, testing::UnorderedElementsAre(0.0, 360.0));
}

// Texture coordinates and surface steps go on through the panorama: a corner's own, and those of
// the points that the splits and the seam make, at their place along the edge.
TEST(PanoramicEdges, CarryTextureCoordinatesAndSurfaceStepsToThePointsTheyMake) {
  const PanoramaScreen screen{.width = 360, .height = 180, .fractional = true};
  RecordingEdges sink;
  FrameArena arena;
  const ClipSettings settings;
  PolygonClipper clipper(settings, {}, sink);
  clipper.SetAttributeArena(&arena);
  PanoramicEdges edges(screen, sink);
  edges.SetAttributeSource(&clipper);
  constexpr int32_t kEndS = 360 << 16;
  AttributeRecord atA, atB;
  atB.s.value = kEndS;
  atB.t.value = 1000;
  const PixelSteps steps{Vector16{8191, 0, 0}, Vector16{0, 8191, 0}};
  const PixelSteps tilted{Vector16{0, 0, 8191}, Vector16{0, 8191, 0}};

  // A quarter turn along the equator from A straight ahead to B on the left: a point of the chord
  // at parameter p is seen at longitude atan(p / (1 - p)).
  const auto parameterAt = [](double x) {
    const double tangent = std::tan(x / 65536 * kPi / 180);
    return tangent / (1 + tangent);
  };
  edges.BeginPolygon();
  edges.AddCorner({.position = {0, 0, 10}, .attributes = &atA, .pixelSteps = steps});
  edges.AddCorner({.position = {-10, 0, 0}, .attributes = &atB, .pixelSteps = tilted});
  ASSERT_GE(sink.edges.size(), 4u);
  for (const auto& [current, previous] : sink.edges) {
    for (const ScreenCorner* end : {&current, &previous}) {
      ASSERT_NE(end->attributes, nullptr);
      const double p = parameterAt(end->x);
      EXPECT_NEAR(end->attributes->s.value, p * kEndS, kEndS * 1e-5) << end->x / 65536.0;
      // Points made from made points round a little at every level of the split.
      EXPECT_NEAR(end->attributes->t.value, p * 1000, 4);
      EXPECT_NEAR(end->pixelSteps[0].x, (1 - p) * 8191, 4);
      EXPECT_NEAR(end->pixelSteps[0].z, p * 8191, 4);
      EXPECT_EQ(end->pixelSteps[1], steps[1]);
    }
  }
  EXPECT_EQ(sink.edges.front().second.attributes, &atA);
  EXPECT_EQ(sink.edges.back().first.attributes, &atB);
  EXPECT_EQ(clipper.MadeAttributes().size(), sink.edges.size() - 1);

  // Across the seam both border ends get the coordinates of the crossing, halfway here.
  sink.edges.clear();
  edges.BeginPolygon();
  edges.AddCorner({.position = {0.2f, 0, 10}, .attributes = &atA, .pixelSteps = steps});
  edges.AddCorner({.position = {-0.2f, 0, 10}, .attributes = &atB, .pixelSteps = steps});
  ASSERT_EQ(sink.edges.size(), 2u);
  for (const auto& [vertex, border] : sink.edges) {
    ASSERT_NE(border.attributes, nullptr);
    EXPECT_NEAR(border.attributes->s.value, kEndS / 2, kEndS * 1e-6);
    EXPECT_EQ(border.pixelSteps, steps);
  }
  clipper.ReleaseMadeAttributes();
}

// A panorama's surface steps follow its own projection: the point one step away on the surface is
// seen one screen unit across, or up, from the corner.
TEST(PanoramicEdges, SurfaceStepsMoveTheSeenPointOneScreenUnit) {
  const PanoramaScreen screen{.width = 4 * 360, .height = 4 * 180};
  const auto seenAt = [&](const Vec3d& p) {
    const PanoramaAngles a = SphericalAngles(p);
    return Vec2d{a.longitude / (2 * kPi) * screen.width, a.latitude / kPi * screen.height};
  };
  struct Case {
    Vec3 point, normal;
  };
  for (const Case c : {Case{{0, 0, -50}, {0, 0, 1}}, Case{{30, -20, -50}, {0, 0, 1}},
                       Case{{-40, 10, 20}, Normalized(Vec3{1, -0.2f, -0.5f})}}) {
    const PixelSteps steps = PanoramaPixelSteps(screen, c.point, c.normal);
    // Unpacked, the steps keep their directions and the ratio of their lengths; one of them is the
    // true length once the other's ratio fixes the scale.
    const Vec3d across =
        UnpackNormal({uint16_t(steps[0].x), uint16_t(steps[0].y), uint16_t(steps[0].z), 0})
            .As<double>();
    const Vec3d up =
        UnpackNormal({uint16_t(steps[1].x), uint16_t(steps[1].y), uint16_t(steps[1].z), 0})
            .As<double>();
    const Vec3d p = c.point.As<double>();
    // Both lie in the plane.
    EXPECT_NEAR(Dot(across, c.normal.As<double>()), 0, 2e-3);
    EXPECT_NEAR(Dot(up, c.normal.As<double>()), 0, 2e-3);
    // Scaled to move the seen point one unit across, the across step leaves it on its row; the up
    // step, scaled to move it one unit up, leaves it in its column.
    const Vec2d from = seenAt(p);
    const auto unitScale = [&](const Vec3d& step, int axis) {
      const Vec2d to = seenAt(p + step * 1e-3);
      return 1e-3 / (axis == 0 ? to.x - from.x : to.y - from.y);
    };
    const Vec2d a = seenAt(p + across * unitScale(across, 0));
    const Vec2d b = seenAt(p + up * unitScale(up, 1));
    EXPECT_NEAR(a.y - from.y, 0, 0.02);
    EXPECT_NEAR(b.x - from.x, 0, 0.02);
  }
}

}  // namespace
}  // namespace loomcast
