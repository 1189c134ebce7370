#include "engine/raster/span_shader.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/raster/scan_fixture.h"

namespace loomcast {
namespace {

using test::Corner;
using test::ScanFixture;

/// A unit normal as the edges of a polygon lit per pixel carry it: each component + 8191.
std::array<uint16_t, 4> BiasedNormal(Vec3d n) {
  return {static_cast<uint16_t>(std::lround(n.x * 8191 + 8191)),
          static_cast<uint16_t>(std::lround(n.y * 8191 + 8191)),
          static_cast<uint16_t>(std::lround(n.z * 8191 + 8191)), 0};
}

TEST(SpanShader, LightsEachPixelByItsInterpolatedNormal) {
  for (const bool eyePoints : {false, true}) {
    // A quad whose normal turns from left to right, under one white distant light along the view
    // axis and no ambient light: each pixel shows its colour times the cosine between its
    // normalised normal and the light, Lambert's law.
    ScanFixture fixture(64, 8, true);
    fixture.frame.switches.eyePositionsNeeded = eyePoints;
    std::array<RenderLight, 2> lights{};
    lights[0].type = RenderLightType::Ambient;
    lights[0].colour = {0, 0, 0, 0};
    lights[1].type = RenderLightType::Distant;
    lights[1].colour = {255, 255, 255, 0};
    lights[1].pixelDirection = {0, 0, -8191};
    fixture.frame.lights = lights;

    const Vec3d left{-0.6, 0, -0.8}, right{0.6, 0, -0.8};
    ScanPolygon* polygon =
        fixture.AddPolygon({{.x = 0, .y = 0, .colour = BiasedNormal(left)},
                            {.x = 64, .y = 0, .colour = BiasedNormal(right)},
                            {.x = 64, .y = 8, .colour = BiasedNormal(right)},
                            {.x = 0, .y = 8, .colour = BiasedNormal(left)}},
                           {.flags = ScanPolygonFlag::PerPixelShading, .ownerId = 1});
    ASSERT_NE(polygon, nullptr);
    polygon->surfaceColour = {200, 120, 40, 0};
    ASSERT_EQ(fixture.Render(), RenderResult::Done);

    for (int32_t x = 0; x < 64; ++x) {
      // The steppers hold the values at each pixel's left boundary.
      const double f = x / 64.0;
      Vec3d n = left + (right - left) * f;
      n /= std::sqrt(Dot(n, n));
      const double cosine = -n.z;
      const uint32_t p = fixture.Pixel(x, 4);
      EXPECT_NEAR(LinePixelRed(p), 200 * cosine, 3) << x;
      EXPECT_NEAR(LinePixelGreen(p), 120 * cosine, 3) << x;
      EXPECT_NEAR(LinePixelBlue(p), 40 * cosine, 3) << x;
    }
  }
}

}  // namespace
}  // namespace loomcast

namespace loomcast {
namespace {

TEST(SpanShader, PointsEachPixelsLightFromItsOwnEyePoint) {
  // An orthographic frame in which eye x and y are pixels and the quad lies at eye depth 0.5,
  // facing a white point light at (32, 4, -10): Lambert's cosine from the light to each pixel's
  // eye point (the right boundary of the pixel, the middle of its line).
  ScanFixture fixture(64, 8, true);
  fixture.frame.switches.eyePositionsNeeded = true;
  fixture.frame.switches.perPixelPointLights = true;
  std::array<RenderLight, 2> lights{};
  lights[0].type = RenderLightType::Ambient;
  lights[0].colour = {0, 0, 0, 0};
  lights[1].type = RenderLightType::Point;
  lights[1].colour = {255, 255, 255, 0};
  lights[1].position = {32, 4, -10};
  fixture.frame.lights = lights;

  const auto facing = BiasedNormal({0, 0, 1});
  ScanPolygon* polygon = fixture.AddPolygon({{.x = 0, .y = 0, .colour = facing},
                                             {.x = 64, .y = 0, .colour = facing},
                                             {.x = 64, .y = 8, .colour = facing},
                                             {.x = 0, .y = 8, .colour = facing}},
                                            {.flags = ScanPolygonFlag::PerPixelShading});
  ASSERT_NE(polygon, nullptr);
  polygon->surfaceColour = {250, 250, 250, 0};
  ASSERT_EQ(fixture.Render(), RenderResult::Done);
  for (const int32_t y : {1, 4, 6}) {
    for (int32_t x = 0; x < 64; x += 3) {
      const Vec3d toPixel = Vec3d{x + 1.0, y + 0.5, 0.5} - Vec3d{32, 4, -10};
      const double cosine = toPixel.z / std::sqrt(Dot(toPixel, toPixel));
      EXPECT_NEAR(LinePixelRed(fixture.Pixel(x, y)), 250 * cosine, 3) << x << ", " << y;
    }
  }
}

TEST(SpanShader, WhileShadowsAreActiveLightsThePointUnderEachPixelsDepthCode) {
  // The quad of the test above under a light close to it. Without shadows each pixel is lit from
  // its eye point on the span (its right boundary, the middle of its line); while shadows are
  // active, from the point that its pixel record and depth code give back: (x, line, 0.5).
  for (const bool shadows : {false, true}) {
    ScanFixture fixture(64, 8, true);
    fixture.frame.switches.eyePositionsNeeded = true;
    fixture.frame.switches.perPixelPointLights = true;
    fixture.frame.switches.shadowsActive = shadows;
    std::array<RenderLight, 2> lights{};
    lights[0].type = RenderLightType::Ambient;
    lights[0].colour = {0, 0, 0, 0};
    lights[1].type = RenderLightType::Point;
    lights[1].colour = {255, 255, 255, 0};
    lights[1].position = {32, 4, -2};
    fixture.frame.lights = lights;
    const auto facing = BiasedNormal({0, 0, 1});
    ScanPolygon* polygon = fixture.AddPolygon({{.x = 0, .y = 0, .colour = facing},
                                               {.x = 64, .y = 0, .colour = facing},
                                               {.x = 64, .y = 8, .colour = facing},
                                               {.x = 0, .y = 8, .colour = facing}},
                                              {.flags = ScanPolygonFlag::PerPixelShading});
    ASSERT_NE(polygon, nullptr);
    polygon->surfaceColour = {250, 250, 250, 0};
    ASSERT_EQ(fixture.Render(), RenderResult::Done);
    for (const int32_t y : {1, 4, 6}) {
      for (int32_t x = 20; x < 44; x += 3) {
        const Vec3d eye = shadows ? Vec3d{x + 0.0, y + 0.0, 0.5} : Vec3d{x + 1.0, y + 0.5, 0.5};
        const Vec3d toPixel = eye - Vec3d{32, 4, -2};
        const double cosine = toPixel.z / std::sqrt(Dot(toPixel, toPixel));
        EXPECT_NEAR(LinePixelRed(fixture.Pixel(x, y)), 250 * cosine, 3)
            << shadows << " " << x << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace loomcast
