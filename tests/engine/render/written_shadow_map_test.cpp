// The shadow map's size and depth bias of a scene file, in whole frames: a slab in front of the
// shadow wall under a slanting distant light, with a small far box high above it. The far box
// alone sets the map's reach along the light's x axis, which is the scene's y axis, so a texel is
// many pixels tall on the wall and the slab's shadow ends on the map's texel grid.
#include <gmock/gmock.h>

#include <cmath>
#include <optional>
#include <utility>

#include "engine/scene/camera/projection.h"
#include "engine/scene/settings/shadow_planes.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/render/shadow_scene.h"
#include "tests/support/render/software_frame.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {
namespace {

namespace sw = scene_writer;

constexpr PixelSize kFrameSize{320, 240};
/// From the left and in front: the slab's shadow falls on the wall to the right of its image.
constexpr Vec3 kLightPosition{-150, 0, 180};
constexpr Box3 kSlab{{-80, -55, -1}, {-40, 40.2f, 1}};
constexpr Box3 kFarBox{{-2, 2398, -2}, {2, 2402, 2}};
/// The largest |y| of any caster: the map spans -kReach..kReach along the light's x.
constexpr double kReach = 2402;

/// Opens the scene with the file's shadow settings and renders it, as a host would.
Frame RenderSlabScene(const sw::Settings::Shadows& shadows) {
  SetUpStage();
  sw::Scene scene;
  scene.settings.shadows = shadows;
  scene.settings.ambient = {0, 0, 0};
  scene.settings.background = {kBackdropColour.red, kBackdropColour.green, kBackdropColour.blue};
  // The wall's plane is all that the settings keep of it, and it is taken from the corners.
  sw::Mesh wall = sw::Quad(200, 150);
  for (Vec3& corner : wall.vertices) corner.z = kWallZ;
  scene.AddMesh(std::string(kShadowWallName), std::move(wall));
  for (const auto& [name, box] : {std::pair{"Slab", kSlab}, {"FarBox", kFarBox}}) {
    const Vec3 size = box.Extent();
    scene.AddMesh(name, sw::Box(size.x, size.y, size.z)).At(box.Centre());
  }
  scene.AddLight("Sun", {.kind = sw::Light::Kind::Distant,
                         .position = kLightPosition,
                         .target = {},
                         .castsShadows = true});
  EXPECT_TRUE(OpenScene(scene));
  SetViewportRect(Viewport::OfSize(kFrameSize.width, kFrameSize.height));
  UpdateProjection();
  SoftwareFrame frame = RenderSoftwareFrame(kFrameSize, RenderType::FullQuality);
  EXPECT_EQ(frame.report.result, RenderResult::Done);
  return std::move(frame.picture);
}

/// The wall's height `y` as a row of the frame, counted down from the centre of row 0.
double RowOfWallHeight(double y) {
  const double onWindow = y * sw::kEyeDistance / (sw::kEyeDistance - kWallZ);
  return (sw::kSlideHeight / 2 - onWindow) * kFrameSize.height / sw::kSlideHeight - 0.5;
}

/// Where the wall's point seen through the centre of the pixel lies.
Vec3d WallPointAt(int column, int row) {
  const Vec3d eye{0, 0, sw::kEyeDistance};
  const Vec3d onWindow{(column + 0.5) * sw::kSlideWidth / kFrameSize.width - sw::kSlideWidth / 2,
                       sw::kSlideHeight / 2 - (row + 0.5) * sw::kSlideHeight / kFrameSize.height,
                       0};
  const Vec3d d = onWindow - eye;
  return eye + d * ((kWallZ - eye.z) / d.z);
}

/// Down a column, the row at which the blue of the wall crosses half the backdrop's, between the
/// rows `from` and `to`, read to a fraction of a row.
double HalfLitRow(const Frame& frame, int column, int from, int to) {
  const double half = kBackdropColour.blue / 2.0;
  const int step = to > from ? 1 : -1;
  for (int row = from; row != to; row += step) {
    const double a = frame.At(column, row).blue, b = frame.At(column, row + step).blue;
    if ((a - half) * (b - half) <= 0 && a != b) return row + step * (a - half) / (a - b);
  }
  ADD_FAILURE() << "no edge in column " << column << " from row " << from << " to " << to;
  return 0;
}

TEST_F(DeviceTest, TheFilesMapSizeSetsTheTexelGridOnWhichAShadowEnds) {
  // The frame's larger side, 320, shifted left by the file's size bits less 9, picks a map of
  // 512 texels below 768, 1024 below 1536 and 2048 above: bits 9 and 10 both give 512.
  // With b the map's bits, a distant light's map scale is S = (2^b - 1)/2 - (2^(b-1)/256 + 1)
  // at the default softness, and height y lies at map column U = 2^(b-1) + S y / (1 + reach).
  // The map holds the columns from round(U) of the slab's lower side to round(U) of its upper
  // side less one. The shadow test's 8 x 8 jittered samples spread evenly over a window from
  // U - 2^(b-9) + s/2 to U + 2^(b-9) + s/2 texels, s = 2^(b-11) their spacing in texels, so a
  // wall point is half lit where U + s/2 meets the edge of the drawn columns.
  // Each edge is read to a tenth of a row, averaged over 20 columns. Where a row of the wall lies
  // is known to a row, so each frame's edges are also compared with the first frame's: the
  // moves between map sizes are the texel grid's alone.
  struct Case {
    int sizeBits, mapBits;
  };
  struct Edges {
    double top, bottom;
  };
  std::optional<std::pair<Edges, Edges>> first;  // Predicted and seen, at 9 bits.
  for (const Case c : {Case{9, 9}, {10, 9}, {11, 10}, {12, 11}}) {
    const int b = c.mapBits;
    const double half = std::ldexp(1.0, b - 1), spacing = std::ldexp(1.0, b - 11);
    const double scale = (std::ldexp(1.0, b) - 1) / 2 - (std::ldexp(1.0, b - 1 - 8) + 1);
    const auto column = [&](double y) { return half + scale * y / (1 + kReach); };
    const auto height = [&](double u) { return (u - half) * (1 + kReach) / scale; };
    const double drawnFrom = std::floor(column(kSlab.minimum.y) + 0.5);
    const double drawnTo = std::floor(column(kSlab.maximum.y) - 0.5) + 1;
    const Edges predicted{RowOfWallHeight(height(drawnTo - spacing / 2)),
                          RowOfWallHeight(height(drawnFrom - spacing / 2))};

    const Frame frame = RenderSlabScene({.mapSizeBits = c.sizeBits});
    Edges seen{0, 0};
    constexpr int kFirstColumn = 136, kColumns = 20;
    for (int x = kFirstColumn; x < kFirstColumn + kColumns; ++x) {
      seen.top += HalfLitRow(frame, x, 30, 130) / kColumns;
      seen.bottom += HalfLitRow(frame, x, 210, 130) / kColumns;
    }
    SCOPED_TRACE(testing::Message() << "size bits " << c.sizeBits);
    EXPECT_NEAR(seen.top, predicted.top, 1.25);
    EXPECT_NEAR(seen.bottom, predicted.bottom, 1.25);
    if (!first) first = {predicted, seen};
    const auto& [firstPredicted, firstSeen] = *first;
    EXPECT_NEAR(seen.top - firstSeen.top, predicted.top - firstPredicted.top, 0.3);
    EXPECT_NEAR(seen.bottom - firstSeen.bottom, predicted.bottom - firstPredicted.bottom, 0.3);
  }
}

TEST_F(DeviceTest, TheFilesDepthBiasDecidesWhetherTheWallBehindTheSlabIsInShadow) {
  // The map keeps, per texel, the midpoint of the slab's two faces, and a wall point is shadowed
  // when that lies below the point's own depth less the bias, four times the file's value, in
  // 1/65535 of the depth range. The depth range is 1.3 times the map's reach, so the wall lies
  // 65535 / (1.3 reach) x 60 / cos(light's slant) depth units behind the slab's middle: 1639,
  // which a file's bias of 409.7 just matches. A texel holds the depth at its own column, where
  // the slab's and the wall's depths differ by the same amount as anywhere else, so the margin
  // need only take a few units of rounding.
  const Vec3d towardLight = Normalized(kLightPosition.As<double>());
  const double gap = 65535 / (1.3 * kReach) * -kWallZ / towardLight.z;
  const double matched = gap / 4;
  ASSERT_NEAR(matched, 409.7, 0.1);

  const Box3 hidden{kSlab.minimum - Vec3{1, 1, 1}, kSlab.maximum + Vec3{1, 1, 1}};
  const Vec3d eye{0, 0, sw::kEyeDistance};
  for (const double bias : {0.93 * matched, 1.07 * matched}) {
    const bool shadowed = bias < matched;
    const Frame frame = RenderSlabScene({.depthBias = static_cast<float>(bias)});
    int black = 0;
    for (int row = 0; row < kFrameSize.height; ++row) {
      for (int column = 0; column < kFrameSize.width; ++column) {
        const Vec3d p = WallPointAt(column, row);
        if (std::abs(p.x) > 100 || std::abs(p.y) > 75 || BoxShadows(p, eye, hidden)) continue;
        // Three texels short of the shadow's outline, or wherever when nothing shadows.
        const Vec3d toLight = towardLight * 2000.0;
        bool inside = true;
        for (const double dy : {-15.0, 0.0, 15.0}) {
          for (const double dx : {-1.0, 0.0, 1.0}) {
            inside = inside && BoxShadows(p + Vec3d{dx, dy, 0}, p + toLight, kSlab);
          }
        }
        if (shadowed && !inside) continue;
        black += shadowed;
        ASSERT_THAT(frame.At(column, row),
                    IsColour(shadowed ? Pixel::FromRgb(0, 0, 0) : kBackdropColour, 2))
            << "bias " << bias << " at " << column << ", " << row;
      }
    }
    if (shadowed) {
      EXPECT_GT(black, 1000);
    }
  }
}

}  // namespace
}  // namespace loomcast
