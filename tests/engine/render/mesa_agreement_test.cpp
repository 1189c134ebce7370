// The software renderer against Mesa, through the OpenGL device: the same unlit scenes, drawn by
// both, must show the same silhouettes (but for a band one pixel wide along the edges) and the same
// colours inside them.
#include <gmock/gmock.h>

#include <random>
#include <string>
#include <vector>

#include "engine/image/bitmap.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/settings/view_settings.h"
#include "tests/support/device/device_fixture.h"

namespace loomcast {
namespace {

/// The most that an inside pixel may differ by, in levels of 255.
constexpr int kInteriorLevels = 4;

Frame RenderSoftware(PixelSize size, RenderType type) {
  Bitmap bitmap(size, PixelCode::Argb32);
  ViewRenderTarget target;
  target.AddFilterOutput(&bitmap);
  SetRenderType(type);
  EXPECT_EQ(target.Render(), RedrawResult::Done);
  const std::span<const Pixel> pixels = AsPixels(bitmap.GetPixelBuffer());
  return {size, {pixels.begin(), pixels.end()}};
}

/// Whether every neighbour of (x, y), and the pixel itself, has one colour in `frame`.
bool IsInterior(const Frame& frame, int x, int y) {
  const Pixel centre = frame.At(x, y);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      if (nx < 0 || ny < 0 || nx >= frame.size.width || ny >= frame.size.height) return false;
      if (ColourDistance(frame.At(nx, ny), centre) > 1) return false;
    }
  }
  return true;
}

struct Disagreement {
  int interiorPixels = 0;
  int differingInterior = 0;
  int worstLevels = 0;
};

Disagreement Compare(const Frame& mesa, const Frame& ours) {
  Disagreement d;
  for (int y = 0; y < mesa.size.height; ++y) {
    for (int x = 0; x < mesa.size.width; ++x) {
      if (!IsInterior(mesa, x, y)) continue;
      ++d.interiorPixels;
      const int levels = ColourDistance(mesa.At(x, y), ours.At(x, y));
      d.worstLevels = std::max(d.worstLevels, levels);
      if (levels > kInteriorLevels) ++d.differingInterior;
    }
  }
  return d;
}

/// Random panels, some with holes, some in a turned hierarchy, some beside or through the edges
/// of the view, all unlit and flat-coloured.
void BuildScene(uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> position(-110, 110);
  std::uniform_real_distribution<float> extent(8, 60);
  std::uniform_int_distribution<int> channel(30, 250);
  const auto colour = [&] {
    return ToSceneColour(Pixel::FromRgb(channel(random), channel(random), channel(random)));
  };
  std::vector<ObjectId> members;
  for (int i = 0; i < 6; ++i) {
    const Vec2 lower{position(random), position(random) * 0.7f};
    const Vec2 upper = lower + Vec2{extent(random), extent(random)};
    std::vector<Panel> panels{{lower, upper, colour()}};
    if (i % 2 == 0) {
      // A hole in the middle third.
      const Vec2 third = (upper - lower) / 3;
      panels.push_back({lower + third, upper - third, {}, {}, true});
    }
    const ObjectId object = AddPanels(panels, Pixel::FromRgb(channel(random), 90, 200));
    ObjectRecord& record = GetSceneObject(object);
    // Far enough apart in depth that no two blend within the depth tolerance.
    record.matrix.Translate(0, 0, static_cast<float>(i) * 120 - 300);
    if (i >= 3) members.push_back(object);
  }
  // The hierarchy turns its members about the view axis and moves them away.
  const ObjectId group = AddGroup(members);
  GetSceneObject(group).matrix.RotateZ(17);
  GetSceneObject(group).matrix.Translate(5, -3, -40);
}

struct AgreementCase {
  PixelSize size;
  bool perspective;
  RenderType type;
};

class MesaAgreement : public DeviceTest, public testing::WithParamInterface<AgreementCase> {};

TEST_P(MesaAgreement, SilhouettesAndInteriorsMatchMesa) {
  const AgreementCase& c = GetParam();
  for (uint32_t seed : {1u, 2u, 3u}) {
    SetUpStage();
    GetViewState().perspective = c.perspective;
    SetViewportRect(Viewport::OfSize(c.size.width, c.size.height));
    UpdateProjection();
    BuildScene(seed);
    AttachedDevice device(kOpenGLBitmap, {}, Guides::Off, c.size);
    const Frame mesa = device.BuildAndPaint();
    const Frame ours = RenderSoftware(c.size, c.type);
    const Disagreement d = Compare(mesa, ours);
    if (d.differingInterior != 0) {
      const std::string name = "render-" + std::to_string(c.size.width) + "-" +
                               std::to_string(static_cast<int>(c.type)) + "-" +
                               std::to_string(seed);
      KeepForInspection(mesa, name + "-mesa");
      KeepForInspection(ours, name + "-ours");
    }
    EXPECT_EQ(d.differingInterior, 0)
        << "seed " << seed << ": " << d.differingInterior << " of " << d.interiorPixels
        << " inside pixels differ, the worst by " << d.worstLevels;
    const PixelRect mesaBox = mesa.Silhouette(kBackdropColour);
    const PixelRect ourBox = ours.Silhouette(kBackdropColour);
    EXPECT_THAT(ourBox, IsWithinAPixelOf(mesaBox)) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(SizesProjectionsAndPaths, MesaAgreement,
                         testing::Values(AgreementCase{{200, 150}, true, RenderType::Shaded},
                                         AgreementCase{{200, 150}, true, RenderType::FullQuality},
                                         AgreementCase{{203, 151}, false, RenderType::Shaded},
                                         AgreementCase{{203, 151}, false, RenderType::FullQuality},
                                         AgreementCase{{97, 61}, true, RenderType::FullQuality}));

/// Faces turned away from the view axis that run from behind the eye far into the scene, so that
/// each crosses the near limit and one or more sides of the view: a wall on the left, a floor on
/// the right, and a panel turned part way that runs from behind the eye on the right to the upper
/// left, in front of the wall and never touching it.
void BuildCorridor() {
  const auto add = [](Vec2 lowerLeft, Vec2 upperRight, Pixel colour, double turnX, double turnY,
                      Vec3 at) {
    const ObjectId object = AddPanels({{lowerLeft, upperRight, ToSceneColour(colour)}}, colour);
    Matrix4& matrix = GetSceneObject(object).matrix;
    matrix.RotateX(turnX);
    matrix.RotateY(turnY);
    matrix.Translate(at);
  };
  add({-300, -120}, {300, 120}, Pixel::FromRgb(200, 60, 60), 0, 90, {-60, 0, 0});
  add({0, -300}, {150, 300}, Pixel::FromRgb(60, 180, 60), -90, 0, {0, -50, 0});
  add({0, 20}, {280, 100}, Pixel::FromRgb(230, 200, 40), 0, 120, {90, 0, 302});
}

TEST_F(DeviceTest, FacesThroughTheNearLimitAndTheSidesMatchMesa) {
  constexpr PixelSize kSize{203, 151};
  SetViewportRect(Viewport::OfSize(kSize.width, kSize.height));
  UpdateProjection();
  BuildCorridor();
  AttachedDevice device(kOpenGLBitmap, {}, Guides::Off, kSize);
  const Frame mesa = device.BuildAndPaint();
  for (RenderType type : {RenderType::Shaded, RenderType::FullQuality}) {
    const Frame ours = RenderSoftware(kSize, type);
    const Disagreement d = Compare(mesa, ours);
    if (d.differingInterior != 0) {
      const std::string name = "corridor-" + std::to_string(static_cast<int>(type));
      KeepForInspection(mesa, name + "-mesa");
      KeepForInspection(ours, name + "-ours");
    }
    EXPECT_GT(d.interiorPixels, kSize.width * kSize.height / 2);
    EXPECT_EQ(d.differingInterior, 0)
        << "type " << static_cast<int>(type) << ": " << d.differingInterior << " of "
        << d.interiorPixels << " inside pixels differ, the worst by " << d.worstLevels;
  }
}

TEST_F(DeviceTest, AOnePixelFrameShowsTheNearestPanel) {
  SetViewportRect(Viewport::OfSize(1, 1));
  UpdateProjection();
  (void)AddPanels({{{-500, -500}, {500, 500}, ToSceneColour(kRed)}}, kRed);
  for (RenderType type : {RenderType::Shaded, RenderType::FullQuality}) {
    const Frame ours = RenderSoftware({1, 1}, type);
    EXPECT_THAT(ours.At(0, 0), IsColour(kRed)) << static_cast<int>(type);
  }
}

}  // namespace
}  // namespace loomcast
