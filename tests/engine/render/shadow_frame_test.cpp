// Shadows in whole frames: a box in front of a shadow-catching wall, under a spot light, a distant
// light and a point light. The wall shows only the shadow, whose outline is that of the box seen
// from the light; the box itself is lit as without shadows.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/render/frame_control.h"
#include "engine/scene/camera/camera.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/geometry/model_table.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/shadow/shadow_map.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/render/shadow_scene.h"
#include "tests/support/render/software_frame.h"

namespace loomcast {
namespace {

struct LightCase {
  const char* name;
  LightKind kind;
  Vec3 position;
  Vec3 target;
  double texel;  ///< Of the map, on the wall, in units.
};

class ShadowFrame : public DeviceTest, public testing::WithParamInterface<LightCase> {
 protected:
  ShadowFrame() {
    RenderSettings().shadows.everyObjectReceives = true;
    wall_ = MakeMatte(AddQuad(400, 300));
    GetSceneObject(wall_).matrix.Translate(0, 0, kWallZ);
    (void)MakeMatte(AddBox(kShadowBox));
    const LightCase& c = GetParam();
    (void)AddLight({.localPosition = c.position,
                    .localTarget = c.target,
                    .coneAngle = static_cast<float>(ToRadians(40)),
                    .flags = LightFlag::CastsShadow,
                    .kind = c.kind});
  }
  ~ShadowFrame() override { EngineStopFlag::Clear(); }

  /// The light's end of the segment from a wall point.
  Vec3d LightEnd(Vec3d p) const {
    const LightCase& c = GetParam();
    if (c.kind != LightKind::Distant) return c.position.As<double>();
    return p + Normalized(c.position - c.target).As<double>() * 2000.0;
  }

  /// The frame with shadows against the frame without them.
  void ExpectTheBoxsShadowOnTheWall(bool catcher);

  ObjectId wall_;
};

TEST_P(ShadowFrame, TheWallShowsOnlyTheBoxsShadowAndTheBoxIsLitAsWithout) {
  // Every object receives shadows: the wall takes the box's shadow whether it is a shadow catcher
  // or not. A catcher shows the backdrop where it is lit; any other wall is lit as it is, and
  // casts onto itself as every caster does, so that only its shadow is compared.
  for (const bool catcher : {true, false}) {
    SCOPED_TRACE(catcher ? "catcher" : "no catcher");
    GetModel(GetSceneObject(wall_).Model()).flags.Set(ModelFlag::ShadowCatcher, catcher);
    RenderSettings().shadows.enabled = true;
    ExpectTheBoxsShadowOnTheWall(catcher);
  }
}

void ShadowFrame::ExpectTheBoxsShadowOnTheWall(bool catcher) {
  const SoftwareFrame shadowed = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
  ASSERT_EQ(shadowed.report.result, RenderResult::Done);
  RenderSettings().shadows.enabled = false;
  const SoftwareFrame plain = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);

  // A pixel of the wall, plus a texel of the map and the soft edge's texel. A wall that casts too
  // lies in a map that spans it, 512 texels over some 500 units.
  const double texel = catcher ? GetParam().texel : std::max(GetParam().texel, 1.0);
  const double kMargin = 1.3 + 2 * texel;
  int inShadow = 0, outside = 0;
  for (int row = 0; row < kTargetSize.height; ++row) {
    for (int column = 0; column < kTargetSize.width; ++column) {
      const Pixel seen = shadowed.picture.At(column, row);
      if (InsideBoxImage(column, row, -2)) {
        ASSERT_THAT(seen, IsColour(plain.picture.At(column, row), 2)) << column << ", " << row;
        continue;
      }
      // Where the box meets its shadow.
      if (InsideBoxImage(column, row, 2)) continue;
      const Vec3d p = WallPointOf(column, row);
      const bool shadow = BoxShadows(p, LightEnd(p));
      bool clear = true;
      for (const auto& [dx, dy] :
           {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}}) {
        const Vec3d q = p + Vec3d{dx * kMargin, dy * kMargin, 0};
        clear = clear && BoxShadows(q, LightEnd(q)) == shadow;
      }
      if (!clear) continue;
      if (shadow) {
        ++inShadow;
        // A black shadow: no light but the ambient's, which is black.
        ASSERT_THAT(seen, IsColour(Pixel::FromRgb(0, 0, 0), 2)) << column << ", " << row;
      } else {
        ++outside;
        if (catcher) {
          ASSERT_THAT(seen, IsColour(kBackdropColour, 1)) << column << ", " << row;
        }
      }
    }
  }
  EXPECT_GT(inShadow, 200);
  EXPECT_GT(outside, 5000);
}

INSTANTIATE_TEST_SUITE_P(
    Lights, ShadowFrame,
    testing::Values(LightCase{"Spot", LightKind::Spot, {60, 40, 220}, {0, 0, kWallZ}, 1.0},
                    // The map spans the box, not the wall that only catches its shadow.
                    LightCase{"Distant", LightKind::Distant, {150, 120, 200}, {0, 0, 0}, 0.3},
                    LightCase{"Point", LightKind::Bulb, {-50, 30, 160}, {}, 0.9}),
    [](const testing::TestParamInfo<LightCase>& param) { return param.param.name; });

TEST_F(DeviceTest, TheShadowFloorOfTheSettingsCatchesTheShadowAndGoesAfterTheFrame) {
  constexpr double kFloorY = -60;
  RenderSettings().shadowPlanes.floorOn = true;
  RenderSettings().shadowPlanes.floorHeight = kFloorY;
  (void)MakeMatte(AddBox(kShadowBox));
  const Vec3d light{30, 140, 10};
  (void)AddLight({.localPosition = light.As<float>(), .flags = LightFlag::CastsShadow});
  const SoftwareFrame shadowed = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);
  ASSERT_EQ(shadowed.report.result, RenderResult::Done);
  EXPECT_FALSE(FindObjectByName(kShadowFloorName));
  RenderSettings().shadows.enabled = false;
  const SoftwareFrame plain = RenderSoftwareFrame(kTargetSize, RenderType::FullQuality);

  // Where the pixel's ray meets the floor, if it does.
  const double eye = kDefaultTargetDistance;
  const auto floorPoint = [&](int column, int row) -> std::optional<Vec3d> {
    const Vec3d d{column + 0.5 - kTargetSize.width / 2.0, kTargetSize.height / 2.0 - (row + 0.5),
                  -eye};
    if (d.y >= -1) return std::nullopt;
    return Vec3d{0, 0, eye} + d * (kFloorY / d.y);
  };
  // A texel of the map on the floor below the light is about 0.6 units.
  constexpr double kMargin = 2;
  int inShadow = 0, outside = 0;
  for (int row = 0; row < kTargetSize.height; ++row) {
    for (int column = 0; column < kTargetSize.width; ++column) {
      const Pixel seen = shadowed.picture.At(column, row);
      if (InsideBoxImage(column, row, -2)) {
        ASSERT_THAT(seen, IsColour(plain.picture.At(column, row), 2)) << column << ", " << row;
        continue;
      }
      const std::optional<Vec3d> p = floorPoint(column, row);
      if (InsideBoxImage(column, row, 2) || !p) continue;
      const bool shadow = BoxShadows(*p, light);
      bool clear = true;
      for (const auto& [dx, dy] :
           {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -1}, {-1, 1}}) {
        const Vec3d q = *p + Vec3d{dx * kMargin, 0, dy * kMargin};
        const std::optional<Vec3d> next = floorPoint(column + 2 * dx, row + 2 * dy);
        clear =
            clear && BoxShadows(q, light) == shadow && next && BoxShadows(*next, light) == shadow;
      }
      if (!clear) continue;
      ++(shadow ? inShadow : outside);
      ASSERT_THAT(seen, IsColour(shadow ? Pixel::FromRgb(0, 0, 0) : kBackdropColour, 2))
          << column << ", " << row;
    }
  }
  EXPECT_GT(inShadow, 100);
  EXPECT_GT(outside, 2000);
}

TEST_F(DeviceTest, ShadowMapsTakeTheirSizeFromTheFrameNotTheViewport) {
  RenderSettings().shadows.enabled = true;
  const auto mapBits = [] {
    FrameArena arena;
    ScanlineFrame frame{arena};
    frame.view = ViewOfCurrentCamera(true);
    frame.switches.aBuffer = true;
    PrepareShadowFrame(frame);
    return frame.shadow.mapBits;
  };
  // A wide viewport fits a 4 x 3 frame of 533 x 400 pixels: maps of 512 texels, not the 2048
  // that the viewport's 1600 pixels would ask for.
  SetViewportRect(Viewport::OfSize(1600, 400));
  UpdateProjection();
  ASSERT_EQ(GetFrameSize(), (PixelSize{533, 400}));
  EXPECT_EQ(mapBits(), 9);
  // Zoomed, the frame is 4 x 3 times the zoom, past a small viewport.
  const ScopeGuard restoreProjection(UpdateProjection);
  const ScopedValue restoreView(GetViewState());
  SetViewportRect(Viewport::OfSize(400, 300));
  GetViewState().frameSizeMode = FrameSizeMode::Zoomed;
  SetViewZoom(400);
  ASSERT_EQ(GetFrameSize(), (PixelSize{1600, 1200}));
  EXPECT_EQ(mapBits(), 11);
}

}  // namespace
}  // namespace loomcast
