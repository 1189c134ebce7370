// Per-pixel lighting against a double-precision evaluation of the lighting law: the ambient term,
// then each light moving the colour toward the base colour by its colour and the cosine.

#include <gmock/gmock.h>

#include <cmath>

#include "engine/scene/settings/render_settings.h"
#include "engine/shading/light/pixel_lighting.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

/// Eight-bit arithmetic that truncates at every step stays within this of the exact law.
constexpr int kLevels = 4;

class PixelLightingTest : public SceneTest {
 protected:
  PixelLightingTest() {
    RenderSettings().softEdgeSpread = 0;
    frame.view.perspective = false;
    frame.view.viewport = {0, 0, 63, 47};
    frame.switches.aBuffer = true;
    frame.switches.specularMode = 0;
  }

  void SetLights(std::vector<RenderLight> table) {
    lights = std::move(table);
    frame.lights = lights;
  }

  static RenderLight Ambient(uint8_t level) {
    RenderLight light;
    light.type = RenderLightType::Ambient;
    light.colour = {level, level, level, 0};
    return light;
  }
  /// Shining along `direction`, from the light to the surface.
  static RenderLight Distant(Vec3 direction, uint8_t level) {
    RenderLight light;
    light.type = RenderLightType::Distant;
    light.colour = {level, level, level, 0};
    const Vec3 unit = Normalized(direction);
    light.distantDirection = unit;
    light.pixelDirection = ToVector16(unit.x, unit.y, unit.z);
    return light;
  }

  PixelLight Light(Vec3 normal, uint8_t base, bool reversed = false) {
    ScanPolygon polygon;
    polygon.flags.Set(ScanPolygonFlag::NormalReversed, reversed);
    const Vec3 n = Normalized(reversed ? -normal : normal);
    PixelLightRequest request{.pixel = {10, 10, 0x6000},
                              .normal = ToVector16(n.x, n.y, n.z),
                              .base = {base, base, base, 0}};
    return LightPixel(frame, polygon, request);
  }

  FrameArena arena;
  ScanlineFrame frame{arena};
  std::vector<RenderLight> lights;
};

/// The law in doubles: the ambient share of the base, then each light's cosine share of the rest.
double Expected(double base, double ambient, const std::vector<std::pair<double, double>>& lit) {
  double d = base * ambient / 255;
  for (const auto& [level, cosine] : lit) {
    if (cosine > 0) d += (base - d) * level / 255 * cosine;
  }
  return d;
}

TEST_F(PixelLightingTest, DiffuseFollowsTheCosineOnASphere) {
  const Vec3 towardLight = Normalized(Vec3{0.3f, -0.5f, -0.8f});
  SetLights({Ambient(40), Distant(towardLight, 230)});
  for (int i = 0; i < 24; ++i) {
    const double theta = i * 0.26, phi = i * 0.7;
    const Vec3 normal =
        MakeVec3(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
    // The pixel direction is stored as the direction the normal is compared with.
    const double cosine = Dot(normal, towardLight);
    const PixelLight lit = Light(normal, 200);
    EXPECT_NEAR(lit.diffuse[0], Expected(200, 40, {{230, cosine}}), kLevels) << i;
    EXPECT_EQ(lit.highlight[0], 0);
  }
}

TEST_F(PixelLightingTest, AReversedFaceIsLitFromItsOtherSide) {
  SetLights({Ambient(30), Distant({0, 0, 1}, 255)});
  const Vec3 normal{0, 0.6f, 0.8f};
  const PixelLight front = Light(normal, 180);
  const PixelLight back = Light(normal, 180, true);
  EXPECT_EQ(front.diffuse, back.diffuse);
  EXPECT_NEAR(front.diffuse[1], Expected(180, 30, {{255, 0.8}}), kLevels);
  const PixelLight away = Light(-normal, 180);
  EXPECT_NEAR(away.diffuse[1], Expected(180, 30, {}), kLevels);
}

TEST_F(PixelLightingTest, WithoutAmbientLightOnlyTheLightsCount) {
  SetLights({Distant({0, 0, 1}, 255), Distant({1, 0, 0}, 128)});
  const Vec3 normal = Normalized(Vec3{0.5f, 0, 0.5f});
  const PixelLight lit = Light(normal, 220);
  EXPECT_NEAR(lit.diffuse[2], Expected(220, 0, {{255, 0.7071}, {128, 0.7071}}), kLevels);
}

TEST_F(PixelLightingTest, SpotConesAndAttenuationLimitTheLight) {
  RenderLight spot;
  spot.type = RenderLightType::Spot;
  spot.colour = {255, 255, 255, 0};
  LightRecord record;
  record.coneAngle = 0.4f;
  spot.axis = {0, 0, 1};
  spot.axis16 = ToVector16(0, 0, 1);
  SetupSpotCone(record, spot);
  frame.switches.perPixelPointLights = true;
  SetLights({spot});
  // The span shader leaves the direction from the light to the pixel in 2.29 fixed point.
  const auto lightAlong = [&](Vec3 direction) {
    const Vec3 unit = Normalized(direction);
    for (int c = 0; c < 3; ++c)
      lights[0].spanDirection[c] = Truncate<int32_t>(unit[c] * 8191 * 65536);
    return Light({0, 0, 1}, 200).diffuse[0];
  };
  EXPECT_NEAR(lightAlong({0, 0, 1}), 200, kLevels);
  EXPECT_EQ(lightAlong({1, 0, 1}), 0);  // 45 degrees lies outside the cone.
  const double inner = spot.innerCosine, outer = spot.outerCosine;
  const double c = (inner + outer) / 2;
  const double factor = (c - outer) * spot.falloffFactor;
  EXPECT_NEAR(lightAlong(MakeVec3(std::sqrt(1 - c * c), 0, c)), 200 * factor * c, 2 * kLevels);

  RenderLight point;
  point.type = RenderLightType::Point;
  point.attenuates = true;
  point.attenuationCoefficient = static_cast<float>(AttenuationCoefficient(100));
  for (double d : {10.0, 50.0, 90.0, 150.0}) {
    const int step = LightAttenuationAt(frame, MakeVec3(0, 0, d), point, 0);
    EXPECT_NEAR(step, 255 * std::exp(-std::log(510.0) * std::pow(d / 100, 2.5)), 1.0) << d;
  }
}

TEST_F(PixelLightingTest, TheHighlightPeaksAtTheMirrorDirectionWithinTheRoomLeft) {
  // Orthographic: the view looks along +z. A light along the view reflects straight back off a
  // surface facing it, whose pixel direction and normal are then equal.
  ScanPolygon polygon;
  polygon.highlightExponent = 8;
  const auto shine = [&](double tilt, uint16_t level) {
    SetLights({Ambient(60), Distant({0, 0, 1}, 255)});
    const Vec3 n = MakeVec3(std::sin(tilt), 0, std::cos(tilt));
    PixelLightRequest request{.pixel = {10, 10, 0x6000},
                              .normal = ToVector16(n.x, n.y, n.z),
                              .base = {150, 150, 150, 0},
                              .specularLevel = level};
    return LightPixel(frame, polygon, request);
  };
  EXPECT_EQ(shine(0, 0).highlight[0], 0);
  int previous = 256;
  for (double tilt : {0.0, 0.1, 0.2, 0.3, 0.5}) {
    const PixelLight lit = shine(tilt, 255);
    EXPECT_LE(lit.highlight[0], previous) << tilt;
    EXPECT_LE(lit.diffuse[0] + lit.highlight[0], 255) << tilt;
    previous = lit.highlight[0];
  }
  EXPECT_GT(shine(0, 255).highlight[0], 50);
  EXPECT_LT(shine(0.5, 255).highlight[0], shine(0, 255).highlight[0] / 2);
}

}  // namespace
}  // namespace loomcast
