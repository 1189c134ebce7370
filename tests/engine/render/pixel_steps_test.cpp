// The surface steps per pixel that bump layers take as their tangents: moving along the step
// across must move the point one pixel right on the screen and keep it on its plane, the step up
// one pixel up, both by the same factor (the packing keeps only their directions and ratio).
#include <gmock/gmock.h>

#include <cmath>

#include "engine/render/pipeline/pixel_steps.h"

namespace loomcast {
namespace {

constexpr ProjectionWindow kWindow{-1.5, 1.5, -1, 1};
constexpr double kDistance = 600;
constexpr ScreenMapping kScreen{.centreX = 160, .centreY = 120, .scaleX = 160, .scaleY = 120};

/// The screen position of a view-space point, written out from the projection's definition.
Vec2d ToScreen(Vec3d p, bool perspective) {
  const double x = 2 * p.x / kWindow.Width(), y = 2 * p.y / kWindow.Height();
  const double z = perspective ? p.z / kDistance : 1;
  return {x / z * kScreen.scaleX + kScreen.centreX, y / z * kScreen.scaleY + kScreen.centreY};
}

Vec3d Unpacked(Vector16 v) { return Vec3d{v.x - 8191.0, v.y - 8191.0, v.z - 8191.0} / 8191.0; }

/// The factor by which `step` must be taken from `p` to move the point one pixel along `axis`.
double FactorForOnePixel(Vec3d p, Vec3d step, int axis, bool perspective) {
  const auto moved = [&](double c) {
    const Vec2d s = ToScreen(p + step * c, perspective) - ToScreen(p, perspective);
    return axis == 0 ? s.x : s.y;
  };
  double low = 0, high = 1;
  while (moved(high) < 1 && high < 1e9) high *= 2;
  for (int i = 0; i < 100; ++i) (moved((low + high) / 2) < 1 ? low : high) = (low + high) / 2;
  return (low + high) / 2;
}

TEST(PixelSteps, MoveAPointOnePixelAcrossOrUpAlongItsPlane) {
  struct Case {
    Vec3d point;
    Vec3d normal;
    bool perspective;
    const char* name;
  };
  const Vec3d tilted = Normalized(Vec3d{0.5, -0.3, -1});
  for (const Case c :
       {Case{{0, 0, 900}, {0, 0, -1}, true, "facing"}, Case{{40, -25, 800}, tilted, true, "tilted"},
        Case{{-70, 30, 1200}, Normalized(Vec3d{-0.8, 0, -0.6}), true, "steep"},
        Case{{40, -25, 800}, tilted, false, "orthographic"}}) {
    const RenderMatrices matrices = MakeRenderMatrices(Matrix4(), kWindow, kDistance);
    const PixelSteps steps = SurfacePixelSteps({matrices, kScreen, c.perspective},
                                               c.point.As<float>(), c.normal.As<float>());
    const Vec3d across = Unpacked(steps[0]), up = Unpacked(steps[1]);
    for (const Vec3d step : {across, up}) {
      EXPECT_NEAR(Dot(step, c.normal), 0, 1e-3) << c.name << ": off its plane";
    }
    const double a = FactorForOnePixel(c.point, across, 0, c.perspective);
    const double b = FactorForOnePixel(c.point, up, 1, c.perspective);
    EXPECT_NEAR(a / b, 1, 0.01) << c.name;
    // Across keeps the line, up keeps the column.
    EXPECT_NEAR(ToScreen(c.point + across * a, c.perspective).y, ToScreen(c.point, c.perspective).y,
                0.01)
        << c.name;
    EXPECT_NEAR(ToScreen(c.point + up * b, c.perspective).x, ToScreen(c.point, c.perspective).x,
                0.01)
        << c.name;
  }
}

}  // namespace
}  // namespace loomcast
