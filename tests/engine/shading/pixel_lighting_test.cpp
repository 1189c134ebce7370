// Per-pixel lighting against a double-precision evaluation of the lighting law: the ambient term,
// then each light moving the colour toward the base colour by its colour and the cosine. Both
// lightings are held to it: the one given the pixel's eye point, and the one that takes the point
// back from the pixel's depth code.

#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/image/bitmap.h"
#include "engine/image/filter/surface_filter.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/light/pixel_lighting.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

/// Eight-bit arithmetic that truncates at every step stays within this of the exact law.
constexpr int kLevels = 4;

using Lighting = PixelLight (*)(ScanlineFrame&, const ScanPolygon&, PixelLightRequest&);
constexpr std::array<Lighting, 2> kLightings = {LightPixel, LightScreenPixel};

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
    return lighting(frame, polygon, request);
  }

  Lighting lighting = LightPixel;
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
  for (int i = 0; i < 48; ++i) {
    lighting = kLightings[static_cast<size_t>(i % 2)];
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
  for (const Lighting each : kLightings) {
    lighting = each;
    const PixelLight front = Light(normal, 180);
    const PixelLight back = Light(normal, 180, true);
    EXPECT_EQ(front.diffuse, back.diffuse);
    EXPECT_NEAR(front.diffuse[1], Expected(180, 30, {{255, 0.8}}), kLevels);
    const PixelLight away = Light(-normal, 180);
    EXPECT_NEAR(away.diffuse[1], Expected(180, 30, {}), kLevels);
  }
}

TEST_F(PixelLightingTest, WithoutAmbientLightOnlyTheLightsCount) {
  SetLights({Distant({0, 0, 1}, 255), Distant({1, 0, 0}, 128)});
  const Vec3 normal = Normalized(Vec3{0.5f, 0, 0.5f});
  for (const Lighting each : kLightings) {
    lighting = each;
    const PixelLight lit = Light(normal, 220);
    EXPECT_NEAR(lit.diffuse[2], Expected(220, 0, {{255, 0.7071}, {128, 0.7071}}), kLevels);
  }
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
    return lighting(frame, polygon, request);
  };
  for (const Lighting each : kLightings) {
    lighting = each;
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
  // The two lightings' highlights differ only by their rounding.
  for (double tilt : {0.0, 0.15, 0.3}) {
    lighting = LightPixel;
    const PixelLight integer = shine(tilt, 200);
    lighting = LightScreenPixel;
    const PixelLight screen = shine(tilt, 200);
    EXPECT_NEAR(integer.highlight[0], screen.highlight[0], kLevels) << tilt;
    EXPECT_NEAR(integer.diffuse[0], screen.diffuse[0], kLevels) << tilt;
  }
}

TEST_F(PixelLightingTest, AHighlightAlongTheViewMakesAFlarePoint) {
  struct FlareRecorder final : Bitmap {
    void AddFlarePoint(int owner, int light, int x, int row) override {
      points.push_back({owner, light, x, row});
    }
    std::vector<std::array<int, 4>> points;
  };
  struct FlareTarget final : SurfaceFilter {
    ImageStatus Run() override { return ImageStatus::Done; }
  };
  FlareRecorder recorder;
  FlareTarget target;
  target.AddFilterOutput(&recorder);
  frame.output.target = &target;
  frame.switches.collectFlares = true;
  SetLights({Ambient(20), Distant({0, 0, 1}, 255)});
  ScanPolygon polygon;
  polygon.ownerId = 7;
  polygon.highlightExponent = 4;
  for (const Lighting each : kLightings) {
    for (const double tilt : {0.0, 0.3}) {
      recorder.points.clear();
      const Vec3 n = MakeVec3(std::sin(tilt), 0, std::cos(tilt));
      PixelLightRequest request{.pixel = {12, 9, 0x6000},
                                .normal = ToVector16(n.x, n.y, n.z),
                                .base = {150, 150, 150, 0},
                                .specularLevel = 255};
      (void)each(frame, polygon, request);
      // Straight back along the view only: a reflection 0.6 radians off is no flare.
      if (tilt == 0) {
        EXPECT_THAT(recorder.points, testing::ElementsAre(std::array<int, 4>{7, 1, 12, 9}));
      } else {
        EXPECT_TRUE(recorder.points.empty());
      }
    }
  }
}

TEST_F(PixelLightingTest, TheSoftEdgeLightsPastTheTerminatorWithoutAHighlight) {
  frame.softEdge = SoftEdgeTable(12);
  SetLights({Ambient(30), Distant({0, 0, 1}, 255)});
  ScanPolygon polygon;
  polygon.highlightExponent = 2;
  const double tilt = 1.62;  // Just past a right angle from the light.
  for (const Lighting each : kLightings) {
    PixelLightRequest request{.pixel = {10, 10, 0x6000},
                              .normal = ToVector16(std::sin(tilt), 0, std::cos(tilt)),
                              .base = {200, 200, 200, 0},
                              .specularLevel = 255};
    const PixelLight lit = each(frame, polygon, request);
    EXPECT_GT(lit.diffuse[0], Expected(200, 30, {}) + 2);
    EXPECT_EQ(lit.highlight[0], 0);
    EXPECT_EQ(lights[1].pixelDot, -1);
  }
}

/// A perspective camera of its own: a window of 400 x 300 view units at distance 600 seen by 80 x
/// 60 pixels, depths 300..900. Depth codes measure the scaled depth, view z / distance, in its -1/z
/// form; the lighting factors take points back into view space.
class ScreenPointLightingTest : public PixelLightingTest {
 protected:
  static constexpr double kDistance = 600, kHalfWidth = 200, kHalfHeight = 150;
  static constexpr double kCentreX = 40, kCentreY = 30, kScaleX = 40, kScaleY = 30;

  ScreenPointLightingTest() {
    lighting = LightScreenPixel;
    frame.view.perspective = true;
    frame.view.viewport = {0, 0, 79, 59};
    const double nearDepth = -kDistance / 280, farDepth = -kDistance / 950;
    frame.depth = {.nearDepth = nearDepth,
                   .farDepth = farDepth,
                   .depthScale = 2 * (farDepth - nearDepth) * 1.000015259254738,
                   .perspective = true};
    frame.quarter = {
        .centreX = kCentreX, .centreY = kCentreY, .scaleX = kScaleX, .scaleY = kScaleY};
    frame.lighting = {.factorX = kHalfWidth,
                      .factorY = kHalfHeight,
                      .factorZ = kDistance,
                      .distance = kDistance,
                      .windowLeft = -kHalfWidth,
                      .windowRight = kHalfWidth,
                      .windowYAtFirstLine = -kHalfHeight,
                      .windowYAtLastLine = kHalfHeight};
    frame.switches.perPixelPointLights = true;
  }

  /// The view-space ray from the eye through pixel (x, y): points t x ray for t > 0.
  static Vec3d Ray(int x, int y) {
    return {(x - kCentreX) / kScaleX * kHalfWidth / kDistance,
            (y - kCentreY) / kScaleY * kHalfHeight / kDistance, 1};
  }

  /// Lights the pixel that shows view-space point `p` of a surface whose normal is `normal`.
  PixelLight LightAt(int x, int y, Vec3d p, Vec3d normal, uint8_t base,
                     const ScanPolygon& polygon) {
    const Vec3d n = Normalized(normal);
    PixelLightRequest request{.pixel = {static_cast<int16_t>(x), static_cast<int16_t>(y),
                                        frame.depth.Code(p.z / kDistance)},
                              .normal = ToVector16(n.x, n.y, n.z),
                              .base = {base, base, base, 0}};
    return lighting(frame, polygon, request);
  }

  static RenderLight PointAt(Vec3d position, uint8_t level) {
    RenderLight light;
    light.type = RenderLightType::Point;
    light.colour = {level, level, level, 0};
    light.position = position.As<float>();
    return light;
  }
};

/// The renderer's normals point along the light's travel on the lit side: a surface is lit when its
/// normal and the direction from the light to it agree.
double Cosine(Vec3d normal, Vec3d lightPosition, Vec3d p) {
  return Dot(Normalized(normal), Normalized(p - lightPosition));
}

/// exp(-ln 510 (d / reach)^2.5): the attenuation law.
double Attenuation(double d, double reach) {
  return std::exp(-std::log(510.0) * std::pow(d / reach, 2.5));
}

TEST_F(ScreenPointLightingTest, ASphereUnderEveryKindOfLight) {
  const Vec3d centre{20, -10, 600};
  constexpr double kRadius = 150;
  const Vec3d lamp{150, 200, 250};
  const Vec3d spotFrom{-100, 50, 150};

  RenderLight spot = PointAt(spotFrom, 255);
  spot.type = RenderLightType::Spot;
  spot.axis = Normalized(centre - spotFrom).As<float>();
  spot.axis16 = ToVector16(spot.axis.x, spot.axis.y, spot.axis.z);
  LightRecord cone;
  cone.coneAngle = 0.25f;
  SetupSpotCone(cone, spot);
  // The spot law as the cone's cosines and exponent give it.
  const auto spotFactor = [&](Vec3d p) {
    const double c = Dot(spot.axis.As<double>(), Normalized(p - spotFrom));
    if (c <= spot.outerCosine) return 0.0;
    if (c <= spot.innerCosine) return (c - spot.outerCosine) * spot.falloffFactor;
    return std::pow(c, double{spot.exponent});
  };
  RenderLight attenuating = PointAt(lamp, 240);
  attenuating.attenuates = true;
  attenuating.attenuationCoefficient = static_cast<float>(AttenuationCoefficient(700));
  const Vec3d travel = Normalized(Vec3d{0.4, -0.3, 1});

  struct Case {
    const char* name;
    RenderLight light;
    bool listed;  ///< Point lights take their direction from the polygon's list.
    std::function<std::pair<double, double>(Vec3d p, Vec3d n)> law;  ///< Level and cosine.
  };
  const std::vector<Case> cases = {
      {"point", PointAt(lamp, 230), false,
       [&](Vec3d p, Vec3d n) { return std::pair(230.0, Cosine(n, lamp, p)); }},
      {"listed point", PointAt(lamp, 230), true,
       [&](Vec3d p, Vec3d n) { return std::pair(230.0, Cosine(n, lamp, p)); }},
      {"attenuating point", attenuating, false,
       [&](Vec3d p, Vec3d n) {
         return std::pair(240 * Attenuation(Length(p - lamp), 700), Cosine(n, lamp, p));
       }},
      {"spot", spot, false,
       [&](Vec3d p, Vec3d n) {
         return std::pair(255 * std::min(spotFactor(p), 1.0), Cosine(n, spotFrom, p));
       }},
      {"distant", Distant(travel.As<float>(), 200), false,
       [&](Vec3d, Vec3d n) { return std::pair(200.0, Dot(n, travel)); }},
  };
  int lit = 0;
  for (const Case& c : cases) {
    SetLights({Ambient(35), c.light});
    frame.switches.someLightAttenuates = c.light.attenuates;
    frame.switches.perPixelPointLights = !c.listed;
    for (int y = 2; y < 60; y += 5) {
      for (int x = 3; x < 80; x += 6) {
        // Where the pixel's ray meets the sphere's near side.
        const Vec3d ray = Ray(x, y);
        const double b = Dot(ray, centre), a = Dot(ray, ray);
        const double root = b * b - a * (Dot(centre, centre) - kRadius * kRadius);
        if (root <= 0) continue;
        const Vec3d p = ray * ((b - std::sqrt(root)) / a);
        const Vec3d normal = (centre - p) / kRadius;
        ScanPolygon polygon;
        PointLightDirection listed{.direction = [&] {
          const Vec3d d = Normalized(p - lamp);
          return ToVector16(d.x, d.y, d.z);
        }()};
        if (c.listed) polygon.pointLights = &listed;
        const auto [level, cosine] = c.law(p, normal);
        const double expected = Expected(210, 35, {{level, cosine}});
        EXPECT_NEAR(LightAt(x, y, p, normal, 210, polygon).diffuse[0], expected, kLevels)
            << c.name << " at " << x << ", " << y;
        lit += expected > Expected(210, 35, {}) + 20;
      }
    }
  }
  // Most of the sphere is lit by most of the lights, and the spot's cone cuts it.
  EXPECT_GT(lit, 300);
}

TEST_F(ScreenPointLightingTest, APlaneIsLitOnTheSideTheLightIsOn) {
  // A plane tilted about y; one light on the eye's side of it, one behind it.
  const Vec3d normal = Normalized(Vec3d{-0.3, 0.1, 1});
  const Vec3d onPlane{0, 0, 550};
  const Vec3d front{-80, 60, 200}, behind{100, -40, 900};
  for (const bool inFront : {true, false}) {
    const Vec3d lamp = inFront ? front : behind;
    SetLights({Ambient(50), PointAt(lamp, 250)});
    for (int y = 4; y < 60; y += 11) {
      for (int x = 5; x < 80; x += 9) {
        const Vec3d ray = Ray(x, y);
        const Vec3d p = ray * (Dot(onPlane, normal) / Dot(ray, normal));
        ScanPolygon seen, reversed;
        reversed.flags.Set(ScanPolygonFlag::NormalReversed);
        // Stored either way round, with the facing bit saying which, the side is the same.
        const PixelLight asStored = LightAt(x, y, p, normal, 190, seen);
        const PixelLight flipped = LightAt(x, y, p, -normal, 190, reversed);
        EXPECT_EQ(asStored.diffuse, flipped.diffuse) << x << ", " << y;
        // Each side is lit only by the light on its side.
        const PixelLight other = LightAt(x, y, p, -normal, 190, seen);
        const double cosine = Cosine(normal, lamp, p);
        EXPECT_NEAR(asStored.diffuse[1], Expected(190, 50, {{250, cosine}}), kLevels);
        EXPECT_NEAR(other.diffuse[1], Expected(190, 50, {{250, -cosine}}), kLevels);
        EXPECT_EQ(cosine > 0, inFront) << x << ", " << y;
      }
    }
  }
}

TEST_F(ScreenPointLightingTest, AgreesWithTheLightingGivenTheEyePoint) {
  // The span shader's eye points are in the quarter projection's units; scaled by the lighting
  // factors they are the points that the depth codes give back.
  frame.switches.eyePositionsNeeded = true;
  RenderLight lamp = PointAt({60, -90, 300}, 255);
  lamp.attenuates = true;
  lamp.attenuationCoefficient = static_cast<float>(AttenuationCoefficient(800));
  frame.switches.someLightAttenuates = true;
  frame.switches.perPixelPointLights = false;
  SetLights({Ambient(20), lamp});
  ScanPolygon polygon;
  polygon.highlightExponent = 6;
  for (int x = 10; x < 80; x += 20) {
    const Vec3d p = Ray(x, 25) * 500;
    const Vec3d n = Normalized(Vec3d{0.2, 0.3, 1});
    const Vec3d d = Normalized(p - lamp.position.As<double>());
    PointLightDirection listed{.direction = ToVector16(d.x, d.y, d.z)};
    polygon.pointLights = &listed;
    PixelLightRequest request{
        .pixel = {static_cast<int16_t>(x), 25, frame.depth.Code(p.z / kDistance)},
        .normal = ToVector16(n.x, n.y, n.z),
        .base = {230, 230, 230, 0},
        .specularLevel = 180,
        .eyePosition = MakeVec3(p.x / kHalfWidth, p.y / kHalfHeight, p.z / kDistance)};
    PixelLightRequest copy = request;
    const PixelLight given = LightPixel(frame, polygon, request);
    const PixelLight taken = LightScreenPixel(frame, polygon, copy);
    EXPECT_NEAR(given.diffuse[0], taken.diffuse[0], kLevels) << x;
    EXPECT_NEAR(given.highlight[0], taken.highlight[0], kLevels) << x;
    EXPECT_GT(taken.diffuse[0], Expected(230, 20, {}) + 30) << x;
  }
}

}  // namespace
}  // namespace loomcast
