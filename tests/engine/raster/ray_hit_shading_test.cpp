// The lighting of ray hits against the lighting law in double precision: the ambient share of the
// surface colour, then each light moving the colour toward it by its colour, the cosine and its
// attenuation at the hit; and the traced colour filling the room that the lit colour leaves.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/image/bitmap.h"
#include "engine/raster/ray/ray_hit_shading.h"
#include "engine/raster/texture/texture_sample_state.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/light/light_falloff.h"
#include "engine/shading/scan_records.h"
#include "engine/shading/shadow/shadow_map.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

/// Eight-bit arithmetic that truncates at every step stays within this of the exact law.
constexpr int kLevels = 4;
constexpr uint8_t kBase = 200;
constexpr uint8_t kAmbient = 40;

/// exp(-ln 510 (d / reach)^2.5): the attenuation law.
double Attenuation(double d, double reach) {
  return std::exp(-std::log(510.0) * std::pow(d / reach, 2.5));
}

Vector16 Unit16(Vec3d v) {
  const Vec3d u = Normalized(v);
  return ToVector16(u.x, u.y, u.z);
}

class RayHitShadingTest : public SceneTest {
 protected:
  RayHitShadingTest() {
    RenderSettings().softEdgeSpread = 0;
    surface.colour = {kBase, kBase, kBase, 0};
    triangle.surface = &surface;
  }

  void SetLights(std::vector<RenderLight> table) {
    lights = std::move(table);
    frame.lights = lights;
    frame.switches.someLightAttenuates = false;
    for (const RenderLight& l : lights) frame.switches.someLightAttenuates |= l.attenuates;
  }

  static RenderLight Ambient() {
    RenderLight light;
    light.type = RenderLightType::Ambient;
    light.colour = {kAmbient, kAmbient, kAmbient, 0};
    return light;
  }
  static RenderLight Lamp(RenderLightType type, uint8_t level) {
    RenderLight light;
    light.type = type;
    light.colour = {level, level, level, 0};
    return light;
  }

  /// The red byte of the hit at `point` with unit `normal`.
  int Shade(Vec3 point, Vec3d normal, TracedLight traced = {}) {
    const RayShadingSample s{&triangle, point, Normalized(normal).As<float>(), {1, 0, 0}};
    const auto bgr = ShadeRayHits(frame, {s, s, s, s}, traced);
    EXPECT_TRUE(bgr);
    return bgr ? (*bgr)[2] : -1;
  }

  /// The law for one light of `level` with cosine `cosine` and attenuation `amount` (0..1).
  static double Law(double level, double cosine, double amount) {
    const double ambient = kBase * kAmbient / 255.0;
    return ambient + (kBase - ambient) * (level / 255) * std::max(cosine, 0.0) * amount;
  }

  FrameArena arena;
  ScanlineFrame frame{arena};
  std::vector<RenderLight> lights;
  RaySurface surface;
  RayTriangle triangle;
};

TEST_F(RayHitShadingTest, EveryKindOfLightLightsTheHit) {
  const Vec3d normal = Normalized(Vec3d{0.3, -0.2, 1});
  const Vec3 point{10, 20, 500};
  for (const double tilt : {0.0, 0.4, 0.9, 1.3, 2.0}) {
    const Vec3d along = Normalized(Vec3d{std::sin(tilt), 0.1, std::cos(tilt)});
    const double cosine = Dot(normal, along);

    RenderLight distant = Lamp(RenderLightType::Distant, 230);
    distant.pixelDirection = Unit16(along);

    // A point light takes its direction from the surface's list.
    RenderLight point16 = Lamp(RenderLightType::Point, 230);
    PointLightDirection listed{.next = nullptr, .direction = Unit16(along)};

    // A spot light takes the pixel's span direction; its cone here lets everything through.
    RenderLight spot = Lamp(RenderLightType::Spot, 230);
    const Vec3d u = Normalized(along);
    for (int c = 0; c < 3; ++c) spot.spanDirection[c] = static_cast<int32_t>(u[c] * 8191 * 65536);
    spot.axis16 = Unit16(along);
    spot.outerCosine16 = -8191;
    spot.innerCosine16 = -8191;
    spot.exponent = 0;

    for (const RenderLight& light : {distant, point16, spot}) {
      SCOPED_TRACE(testing::Message() << "type " << int(light.type) << " tilt " << tilt);
      SetLights({Ambient(), light});
      surface.lightDirections = light.type == RenderLightType::Point ? &listed : nullptr;
      EXPECT_NEAR(Shade(point, normal), Law(230, cosine, 1), kLevels);
    }
  }
  // Lights that are off do not count, the ambient one included.
  RenderLight off = Lamp(RenderLightType::Distant, 255);
  off.pixelDirection = Unit16(normal);
  off.enabled = false;
  RenderLight ambient = Ambient();
  ambient.enabled = false;
  SetLights({ambient, off});
  EXPECT_EQ(Shade(point, normal), 0);
}

TEST_F(RayHitShadingTest, AttenuationIsMeasuredAtTheHit) {
  constexpr double kReach = 300;
  const Vec3d lamp{0, 0, 100};
  RenderLight light = Lamp(RenderLightType::Point, 255);
  light.position = lamp.As<float>();
  light.attenuates = true;
  light.attenuationCoefficient = static_cast<float>(AttenuationCoefficient(kReach));
  SetLights({Ambient(), light});
  for (const double depth : {150.0, 250.0, 320.0, 380.0}) {
    const Vec3d hit{0, 0, depth};
    PointLightDirection listed{.next = nullptr, .direction = Unit16(hit - lamp)};
    surface.lightDirections = &listed;
    SCOPED_TRACE(depth);
    EXPECT_NEAR(Shade(hit.As<float>(), {0, 0, 1}), Law(255, 1, Attenuation(depth - 100, kReach)),
                kLevels);
  }
}

/// A spot light along +z whose cone is lit fully within 10 degrees of its axis, fades to nothing
/// at 20, and keeps half its light at the inner edge.
struct SpotCone {
  static constexpr double kInner = 10 * std::numbers::pi / 180,
                          kOuter = 20 * std::numbers::pi / 180;
  static constexpr double kEdgeShare = 0.5;

  /// The share of the light at `angle` (radians) from the axis: nothing beyond the outer edge,
  /// rising linearly in the cosine to the edge share at the inner edge, and inside a power of the
  /// cosine that runs from that share to 1 on the axis.
  static double Share(double angle) {
    const double c = std::cos(angle), inner = std::cos(kInner), outer = std::cos(kOuter);
    if (c <= outer) return 0;
    if (c <= inner) return kEdgeShare * (c - outer) / (inner - outer);
    return std::pow(c, std::log(kEdgeShare) / std::log(inner));
  }

  static RenderLight Light(uint8_t level) {
    RenderLight light;
    light.type = RenderLightType::Spot;
    light.colour = {level, level, level, 0};
    const double inner = std::cos(kInner), outer = std::cos(kOuter);
    light.axis = {0, 0, 1};
    light.axis16 = Unit16({0, 0, 1});
    light.innerCosine = static_cast<float>(inner);
    light.outerCosine = static_cast<float>(outer);
    light.innerCosine16 = static_cast<int16_t>(kFixedUnit * inner);
    light.outerCosine16 = static_cast<int16_t>(kFixedUnit * outer);
    light.falloffFactor = static_cast<float>(kEdgeShare / (inner - outer));
    light.exponent = static_cast<float>(std::log(kEdgeShare) / std::log(inner));
    return light;
  }
};

/// The light-to-pixel vector that the span shader leaves in a light for the pixel being traced.
void SetSpanDirection(RenderLight& light, Vec3d direction) {
  const Vec3d u = Normalized(direction);
  for (int c = 0; c < 3; ++c) light.spanDirection[c] = static_cast<int32_t>(u[c] * 8191 * 65536);
}

TEST_F(RayHitShadingTest, ASpotLightsItsConeAndFadesAtItsEdge) {
  constexpr double kDegree = std::numbers::pi / 180;
  const Vec3 point{0, 0, 400};
  // Inside, at the inner edge, in the fading band, just inside the outer edge, on it and beyond.
  for (const double degrees : {0.0, 6.0, 10.0, 14.0, 19.0, 20.0, 25.0, 60.0}) {
    const Vec3d along{std::sin(degrees * kDegree), 0, std::cos(degrees * kDegree)};
    // A normal a cosine of 0.8 from the light's travel, so that the cone and the cosine both count.
    const Vec3d normal = Normalized(along + Vec3d{0, 0.75, 0});
    RenderLight spot = SpotCone::Light(230);
    SetSpanDirection(spot, along);
    SetLights({Ambient(), spot});
    SCOPED_TRACE(degrees);
    EXPECT_NEAR(Shade(point, normal), Law(230, 0.8, SpotCone::Share(degrees * kDegree)), kLevels);
  }
}

TEST_F(RayHitShadingTest, PointLightsLitLikeSpotsTakeThePixelsDirection) {
  // The surface's list says the light falls straight on; the pixel's direction says it is 60
  // degrees off. Which one lights the hit depends on the frame's mode alone.
  const Vec3d normal{0, 0, 1};
  const Vec3d pixel{std::sin(std::numbers::pi / 3), 0, 0.5};
  PointLightDirection listed{.next = nullptr, .direction = Unit16(normal)};
  surface.lightDirections = &listed;
  RenderLight bulb = Lamp(RenderLightType::Point, 255);
  SetSpanDirection(bulb, pixel);
  for (const auto& [perPixel, cosine] : {std::pair{false, 1.0}, std::pair{true, 0.5}}) {
    SCOPED_TRACE(perPixel);
    SetLights({Ambient(), bulb});
    frame.switches.perPixelPointLights = perPixel;
    EXPECT_NEAR(Shade({0, 0, 50}, normal), Law(255, cosine, 1), kLevels);
  }
}

TEST_F(RayHitShadingTest, SpotAndDistantLightsAttenuateWithTheirDistanceFromTheHit) {
  constexpr double kReach = 300;
  const Vec3d lamp{0, 0, 100};
  // 14 degrees off the spot's axis, in the band where it fades.
  const double angle = 14 * std::numbers::pi / 180;
  const Vec3d along{std::sin(angle), 0, std::cos(angle)};
  RenderLight spot = SpotCone::Light(255);
  SetSpanDirection(spot, along);
  RenderLight distant = Lamp(RenderLightType::Distant, 255);
  distant.pixelDirection = Unit16(along);
  for (RenderLight& light : {std::ref(spot), std::ref(distant)}) {
    light.position = lamp.As<float>();
    light.attenuates = true;
    light.attenuationCoefficient = static_cast<float>(AttenuationCoefficient(kReach));
  }
  for (const double depth : {150.0, 250.0, 320.0, 380.0}) {
    const Vec3d hit = lamp + along * (depth - 100);
    for (const RenderLight& light : {spot, distant}) {
      SCOPED_TRACE(testing::Message() << "type " << int(light.type) << " at " << depth);
      SetLights({Ambient(), light});
      const double share = light.type == RenderLightType::Spot ? SpotCone::Share(angle) : 1;
      EXPECT_NEAR(Shade(hit.As<float>(), along),
                  Law(255, 1, share * Attenuation(depth - 100, kReach)), kLevels);
    }
  }
}

/// Whether the segment from `a` to `b` passes through the box (slab test).
bool SegmentMeetsBox(Vec3d a, Vec3d b, const Box3& box) {
  double t0 = 0, t1 = 1;
  for (int axis = 0; axis < 3; ++axis) {
    const double d = b[axis] - a[axis];
    if (std::abs(d) < 1e-12) {
      if (a[axis] < box.minimum[axis] || a[axis] > box.maximum[axis]) return false;
      continue;
    }
    double u = (box.minimum[axis] - a[axis]) / d, v = (box.maximum[axis] - a[axis]) / d;
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    if (t0 > t1) return false;
  }
  return true;
}

TEST_F(RayHitShadingTest, HitsInABoxsShadowAreShadowedAsTheMapsSay) {
  // A floor, and a box above it that a sloping parallel light shadows onto the floor.
  (void)AddMesh({{-200, -100, -200}, {200, -100, -200}, {200, -100, 200}, {-200, -100, 200}},
                {{0, 1, 2, 3}});
  const Box3 box{{-30, -10, -20}, {25, 30, 35}};
  (void)AddBox(box);
  RenderSettings().shadows.enabled = true;
  frame.view.viewport = {0, 0, 639, 479};
  frame.switches.aBuffer = true;
  PrepareShadowFrame(frame);
  frame.switches.shadowsActive = true;

  RenderLight sun = Lamp(RenderLightType::Distant, 255);
  sun.castsShadow = true;
  sun.axis = Normalized(Vec3{-0.3f, -1, -0.2f});
  sun.pixelDirection = Unit16(sun.axis.As<double>());
  SetLights({Ambient(), sun});
  ASSERT_EQ(BuildShadowMap(frame, frame.lights[1], ShadowMapIndex::AllCasters).result,
            ShadowBuildResult::Done);

  // The floor's normal along the light's travel; the cosine of the light on it.
  const Vec3d down{0, -1, 0};
  const double cosine = Dot(down, sun.axis.As<double>());
  // Three map texels of 410 units over 253: clear of the outline's soft edge.
  constexpr double kMargin = 5;
  int shadowed = 0, lit = 0;
  for (double x = -120; x <= 120; x += 7.3) {
    for (double z = -120; z <= 120; z += 7.3) {
      const Vec3d p{x, -99.9, z};
      const auto inShadow = [&](Vec3d q) {
        return SegmentMeetsBox(q, q - sun.axis.As<double>() * 1000.0, box);
      };
      const bool dark = inShadow(p);
      bool clear = true;
      for (const Vec3d step : {Vec3d{kMargin, 0, 0}, Vec3d{-kMargin, 0, 0}, Vec3d{0, 0, kMargin},
                               Vec3d{0, 0, -kMargin}}) {
        clear = clear && inShadow(p + step) == dark;
      }
      if (!clear) continue;
      SCOPED_TRACE(testing::Message() << "at " << x << ", " << z);
      const int visibility = ShadowTest(frame, frame.lights[1], p.As<float>(), 0, 0);
      // The closed-form outline and the map agree, and the hit is lit as the map says.
      EXPECT_EQ(visibility, dark ? 0 : 255);
      EXPECT_NEAR(Shade(p.As<float>(), down), Law(255, cosine, visibility / 255.0), kLevels);
      EXPECT_EQ(frame.lights[1].shadowVisibility, visibility);
      ++(dark ? shadowed : lit);
    }
  }
  EXPECT_GT(shadowed, 20);
  EXPECT_GT(lit, 200);
}

TEST_F(RayHitShadingTest, TheTracedColourFillsTheRoomTheSurfaceLeaves) {
  SetLights({Ambient()});
  const double ambient = kBase * kAmbient / 255.0;
  // Clear glass: the transmitted colour passes whole, whatever the lit colour.
  surface.colour[3] = 255;
  surface.alpha = 1;
  for (const uint8_t t : {0, 1, 100, 254, 255}) {
    EXPECT_EQ(Shade({0, 0, 10}, {0, 0, 1}, {{0, 0, t}, true}), t) << int{t};
  }
  // An opaque mirror: the reflected colour fills what the lit colour leaves below 255, and the
  // ambient light is what the mirror does not reflect.
  surface.colour[3] = 0;
  surface.alpha = 0;
  for (const double specular : {0.0, 0.5, 1.0}) {
    surface.specular = specular;
    const double lit = ambient * (1 - specular);
    EXPECT_NEAR(Shade({0, 0, 10}, {0, 0, 1}, {{0, 0, 255}, false}), lit + (255 - lit) * specular,
                kLevels)
        << specular;
  }
}

/// A surface's texture layers: each a material over a one-colour picture.
class RayHitLayersTest : public RayHitShadingTest {
 protected:
  /// Adds a layer whose material has `flags` over a picture of `colour` (R, G, B).
  void AddLayer(uint32_t flags, std::array<uint8_t, 3> colour, LayerFlags layerFlags = {}) {
    auto picture = std::make_unique<Bitmap>(PixelSize{4, 4}, PixelFormat(PixelCode::Argb32));
    Paint(*picture, colour);
    MaterialRenderRecord& m = materials[layerCount];
    m.flags = MaterialRenderFlags::FromBits(flags);
    m.texturePicture = picture.get();
    m.pictureSource = PictureSourceKind::InPlace;
    m.textureWindow = {0, 0, 3, 3};
    m.textureRectangle = m.textureWindow;
    pictures.push_back(std::move(picture));
    SpanRecord& layer = layers[layerCount];
    layer.materialIndex = static_cast<uint16_t>(layerCount);
    layer.flags = layerFlags;
    if (layerCount > 0) layers[layerCount - 1].next = &layer;
    ++layerCount;
    frame.materials = std::span(materials.data(), layerCount);
    surface.layers = layers.data();
    surface.layerCount = static_cast<int16_t>(layerCount);
    // Every corner at the picture's middle, for every layer.
    coordinates.assign(3 * layerCount, TexelPoint{128, 128, 0});
    triangle.layerCoordinates = coordinates;
  }

  static void Paint(Bitmap& picture, std::array<uint8_t, 3> colour) {
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        *reinterpret_cast<Pixel*>(picture.PixelAddress(x, y)) =
            Pixel::FromRgb(colour[0], colour[1], colour[2], 255);
      }
    }
  }

  std::array<uint8_t, 3> ShadeBgr(TracedLight traced = {}) {
    const RayShadingSample s{&triangle, {0, 0, 10}, {0, 0, 1}, {0.2, 0.3, 0.5}};
    const auto bgr = ShadeRayHits(frame, {s, s, s, s}, traced);
    EXPECT_TRUE(bgr);
    return bgr.value_or(std::array<uint8_t, 3>{});
  }

  static constexpr uint32_t kColourLayer = 1u << kAlphaModeField.shift;

  std::array<MaterialRenderRecord, 4> materials;
  std::array<SpanRecord, 4> layers;
  size_t layerCount = 0;
  std::vector<std::unique_ptr<Bitmap>> pictures;
  std::vector<TexelPoint> coordinates;
};

TEST_F(RayHitLayersTest, TheFrontLayerColoursTheHitAndALoneLayerIsSkipped) {
  RenderLight white = Ambient();
  white.colour = {255, 255, 255, 0};
  SetLights({white});
  AddLayer(kColourLayer, {250, 10, 0});
  // One layer: the face's own colour, as the set-up made it.
  EXPECT_EQ(ShadeBgr(), (std::array<uint8_t, 3>{kBase, kBase, kBase}));
  AddLayer(kColourLayer, {0, 0, 250});
  EXPECT_EQ(ShadeBgr(), (std::array<uint8_t, 3>{0, 10, 250}));
  // A count from the file past the list and past any table samples only the layers there are.
  for (const int16_t count : {int16_t{3}, int16_t{300}, int16_t{32767}}) {
    surface.layerCount = count;
    EXPECT_EQ(ShadeBgr(), (std::array<uint8_t, 3>{0, 10, 250})) << count;
  }
}

TEST_F(RayHitLayersTest, ASpecularMapScalesTheReflectionAndAMapOfZeroReflectsNothing) {
  SetLights({});
  surface.specular = 1;
  AddLayer(kColourLayer, {100, 100, 100});
  // The specular map reads the mean of its picture's colour.
  AddLayer(2u << kSpecularSourceField.shift, {0, 0, 0}, LayerFlags{LayerFlag::SpecularMapSource});
  for (const uint8_t map : {0, 1, 128, 255}) {
    SCOPED_TRACE(int{map});
    Paint(*pictures[1], {map, map, map});
    // An opaque surface without light reflects a white trace by the map alone.
    EXPECT_NEAR(ShadeBgr({{255, 255, 255}, false})[2], map, 2);
  }
}

TEST_F(RayHitShadingTest, HitsOnSurfacesThatShadeDifferentlyAreNotShadedTogether) {
  RaySurface other = surface;
  RayTriangle second;
  second.surface = &other;
  const RayShadingSample a{&triangle, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}};
  const RayShadingSample b{&second, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}};
  // Equal coefficients on another record shade alike.
  EXPECT_TRUE(ShadeRayHits(frame, {a, a, b, a}, {}));
  other.refractionIndex = 1.5;
  EXPECT_FALSE(ShadeRayHits(frame, {a, a, b, a}, {}));
}

}  // namespace
}  // namespace loomcast
