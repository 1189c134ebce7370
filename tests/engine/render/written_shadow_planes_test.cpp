// The shadow wall and floor of a scene file, under each kind of light, in whole frames: where the
// box's outline, carried from the light onto the plane by hand, says the plane is in shadow the
// frame is black, and elsewhere it shows the backdrop.
#include <gmock/gmock.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "engine/scene/camera/projection.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/shadow_planes.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/render/shadow_scene.h"
#include "tests/support/render/software_frame.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {
namespace {

namespace sw = scene_writer;

constexpr PixelSize kFrameSize{320, 240};
constexpr float kFloorY = -60;
/// Over the floor, well below the eye, so that its shadow lies apart from its image.
constexpr Box3 kFloorBox{{-10, -45, 10}, {10, -25, 30}};

enum class Plane { Wall, Floor };

struct PlaneCase {
  const char* name;
  Plane plane;
  sw::Light::Kind kind;
  Vec3 position;
  Vec3 target;
  /// About one and a half texels of the light's map, on the plane.
  double margin;
};

/// A quad of the plane, which the file only names: its position is all the settings keep.
sw::Mesh PlaneMesh(Plane plane) {
  constexpr float x = 100, y = 75;
  sw::Mesh mesh;
  if (plane == Plane::Wall) {
    mesh.vertices = {{-x, -y, kWallZ}, {x, -y, kWallZ}, {x, y, kWallZ}, {-x, y, kWallZ}};
  } else {
    mesh.vertices = {{-x, kFloorY, x}, {x, kFloorY, x}, {x, kFloorY, -x}, {-x, kFloorY, -x}};
  }
  mesh.faces = {{.corners = {{.vertex = 0}, {.vertex = 1}, {.vertex = 2}, {.vertex = 3}}}};
  return mesh;
}

class WrittenShadowPlanes : public DeviceTest, public testing::WithParamInterface<PlaneCase> {
 protected:
  ~WrittenShadowPlanes() override { SetRenderType(RenderType::Wireframe); }

  /// Opens the scene of the case on an empty stage, with the file's shadow settings, and renders
  /// it.
  SoftwareFrame Render(const sw::Settings::Shadows& shadows = {}) {
    SetUpStage();
    const PlaneCase& c = GetParam();
    sw::Scene scene;
    scene.settings.shadows = shadows;
    scene.settings.ambient = {0, 0, 0};
    scene.settings.background = {kBackdropColour.red, kBackdropColour.green, kBackdropColour.blue};
    const bool wall = c.plane == Plane::Wall;
    scene.AddMesh(std::string(wall ? kShadowWallName : kShadowFloorName), PlaneMesh(c.plane));
    const Box3& box = Caster();
    const Vec3 size = box.Extent();
    scene.AddMesh("Box", sw::Box(size.x, size.y, size.z)).At(box.Centre());
    scene.AddLight("Light", {.kind = c.kind,
                             .position = c.position,
                             .target = c.target,
                             .coneAngle = static_cast<float>(ToRadians(40)),
                             .castsShadows = true});
    EXPECT_TRUE(OpenScene(scene));
    SetViewportRect(Viewport::OfSize(kFrameSize.width, kFrameSize.height));
    UpdateProjection();
    return RenderSoftwareFrame(kFrameSize, RenderType::FullQuality);
  }

  const Box3& Caster() const { return GetParam().plane == Plane::Wall ? kShadowBox : kFloorBox; }

  /// Where the ray from the eye through a point of the frame (in pixels from its top left corner)
  /// meets the plane, if it does.
  std::optional<Vec3d> PlanePoint(double x, double y) const {
    const Vec3d eye{0, 0, sw::kEyeDistance};
    const Vec3d onWindow{x * sw::kSlideWidth / kFrameSize.width - sw::kSlideWidth / 2,
                         sw::kSlideHeight / 2 - y * sw::kSlideHeight / kFrameSize.height, 0};
    const Vec3d d = onWindow - eye;
    const double t = GetParam().plane == Plane::Wall ? (kWallZ - eye.z) / d.z : kFloorY / d.y;
    if (!(t > 0)) return std::nullopt;
    return eye + d * t;
  }

  /// The light's end of the segment from a point of the plane.
  Vec3d LightEnd(Vec3d p) const {
    const PlaneCase& c = GetParam();
    if (c.kind != sw::Light::Kind::Distant) return c.position.As<double>();
    return p + Normalized(c.position - c.target).As<double>() * 2000.0;
  }

  bool InShadow(Vec3d p) const { return BoxShadows(p, LightEnd(p), Caster()); }
};

TEST_P(WrittenShadowPlanes, ThePlaneIsBlackJustWhereTheBoxsOutlineFallsFromTheLight) {
  const SoftwareFrame frame = Render();
  ASSERT_EQ(frame.report.result, RenderResult::Done);
  EXPECT_FALSE(FindObjectByName(kShadowWallName));
  EXPECT_FALSE(FindObjectByName(kShadowFloorName));

  const PlaneCase& c = GetParam();
  const Vec3d eye{0, 0, sw::kEyeDistance};
  // The box, and the pixels at its edge.
  const Box3 hidden{Caster().minimum - Vec3{1, 1, 1}, Caster().maximum + Vec3{1, 1, 1}};
  // Two directions in the plane.
  const Vec3d across{1, 0, 0};
  const Vec3d up = c.plane == Plane::Wall ? Vec3d{0, 1, 0} : Vec3d{0, 0, 1};
  int inShadow = 0, outside = 0;
  for (int row = 0; row < kFrameSize.height; ++row) {
    for (int column = 0; column < kFrameSize.width; ++column) {
      const std::optional<Vec3d> p = PlanePoint(column + 0.5, row + 0.5);
      if (!p || BoxShadows(*p, eye, hidden)) continue;
      // Only pixels whose corners, and the points a margin away along the plane, all agree: the
      // margin takes the map's texels and the soft edge.
      const bool shadow = InShadow(*p);
      bool clear = true;
      for (const auto& [dx, dy] :
           {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}}) {
        const std::optional<Vec3d> corner =
            PlanePoint(column + 0.5 + dx / 2.0, row + 0.5 + dy / 2.0);
        clear = clear && corner && InShadow(*corner) == shadow &&
                InShadow(*p + (across * dx + up * dy) * c.margin) == shadow;
      }
      if (!clear) continue;
      ++(shadow ? inShadow : outside);
      ASSERT_THAT(frame.picture.At(column, row),
                  IsColour(shadow ? Pixel::FromRgb(0, 0, 0) : kBackdropColour, 2))
          << column << ", " << row;
    }
  }
  EXPECT_GT(inShadow, 250);
  EXPECT_GT(outside, 30000);
}

TEST_P(WrittenShadowPlanes, WithTheFilesShadowsOffThePlaneShowsTheBackdropEverywhere) {
  // The same scene, its file's shadow switch off: no light casts a shadow, and the plane, which
  // shows only shadows, shows the backdrop wherever the box does not hide it.
  const SoftwareFrame frame = Render({.enabled = false});
  ASSERT_EQ(frame.report.result, RenderResult::Done);
  EXPECT_FALSE(
      FindObjectByName(GetParam().plane == Plane::Wall ? kShadowWallName : kShadowFloorName));
  const Vec3d eye{0, 0, sw::kEyeDistance};
  const Box3 hidden{Caster().minimum - Vec3{1, 1, 1}, Caster().maximum + Vec3{1, 1, 1}};
  int wasShadow = 0;
  for (int row = 0; row < kFrameSize.height; ++row) {
    for (int column = 0; column < kFrameSize.width; ++column) {
      const std::optional<Vec3d> p = PlanePoint(column + 0.5, row + 0.5);
      if (!p || BoxShadows(*p, eye, hidden)) continue;
      wasShadow += InShadow(*p);
      ASSERT_THAT(frame.picture.At(column, row), IsColour(kBackdropColour, 2))
          << column << ", " << row;
    }
  }
  EXPECT_GT(wasShadow, 250);
}

/// The shades of a colour in `pixels`, each counted once.
size_t ShadesAmong(std::vector<Pixel> pixels) {
  std::ranges::sort(pixels, {}, [](Pixel p) { return std::tuple(p.red, p.green, p.blue); });
  return static_cast<size_t>(
      std::ranges::distance(pixels.begin(), std::ranges::unique(pixels).begin()));
}

TEST_P(WrittenShadowPlanes, TheFilesSoftnessWidensAShadowsEdgeAndItsSampleCountShadesIt) {
  // A shadow's edge is grey where the test's window of samples round a point lies partly in
  // shadow. The window is 2 to the power of the file's softness exponent wide in the light's map,
  // so two steps more make it four times as wide, and the grey edge wider with it. The test takes
  // 2^(n - 1) x 2^(n - 1) samples, n the file's sample exponent: with 2 x 2 a point is lit by 0 to
  // 4 quarters, so under a distant light, which lights the plane alike all over, the edge takes
  // the three shades between black and the backdrop alone; 8 x 8 samples give it many.
  const auto edge = [&](const sw::Settings::Shadows& shadows) {
    const SoftwareFrame frame = Render(shadows);
    EXPECT_EQ(frame.report.result, RenderResult::Done);
    const Vec3d eye{0, 0, sw::kEyeDistance};
    const Box3 hidden{Caster().minimum - Vec3{1, 1, 1}, Caster().maximum + Vec3{1, 1, 1}};
    std::vector<Pixel> grey;
    for (int row = 0; row < kFrameSize.height; ++row) {
      for (int column = 0; column < kFrameSize.width; ++column) {
        const std::optional<Vec3d> p = PlanePoint(column + 0.5, row + 0.5);
        if (!p || BoxShadows(*p, eye, hidden)) continue;
        const Pixel seen = frame.picture.At(column, row);
        if (ColourDistance(seen, Pixel::FromRgb(0, 0, 0)) > 3 &&
            ColourDistance(seen, kBackdropColour) > 3) {
          grey.push_back(seen);
        }
      }
    }
    return grey;
  };
  const std::vector<Pixel> sharp = edge({.softnessExponent = 1});
  const std::vector<Pixel> soft = edge({.softnessExponent = 3});
  EXPECT_GT(sharp.size(), 0u);
  EXPECT_GT(soft.size(), sharp.size() * 3 / 2);
  if (GetParam().kind != sw::Light::Kind::Distant) return;
  EXPECT_LE(ShadesAmong(edge({.sampleExponent = 2, .softnessExponent = 3})), 3u);
  EXPECT_GT(ShadesAmong(soft), 3u);
}

using Kind = sw::Light::Kind;
constexpr Vec3 kAboveTheBox{0, 60, 20};

INSTANTIATE_TEST_SUITE_P(
    Lights, WrittenShadowPlanes,
    testing::Values(
        PlaneCase{"PointOnTheWall", Plane::Wall, Kind::Bulb, {-50, 30, 160}, {}, 1.2},
        PlaneCase{"SpotOnTheWall", Plane::Wall, Kind::Spot, {60, 40, 220}, {0, 0, kWallZ}, 1.8},
        // The map spans the box alone, not the wall: a texel is about 0.2 units there.
        PlaneCase{"DistantOnTheWall", Plane::Wall, Kind::Distant, {150, 120, 200}, {}, 0.4},
        PlaneCase{"PointOnTheFloor", Plane::Floor, Kind::Bulb, kAboveTheBox, {}, 1.2},
        PlaneCase{"SpotOnTheFloor", Plane::Floor, Kind::Spot, kAboveTheBox, {0, kFloorY, 20}, 0.8},
        // Straight down, with a texel of about 0.12 units: not the thousands of units of the
        // floor, whose shadow would be a blur.
        PlaneCase{"DistantOnTheFloor", Plane::Floor, Kind::Distant, {0, 200, 20}, {0, 0, 20}, 0.3}),
    [](const testing::TestParamInfo<PlaneCase>& param) { return param.param.name; });

}  // namespace
}  // namespace loomcast
