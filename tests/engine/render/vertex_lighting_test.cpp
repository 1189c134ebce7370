// Vertex lighting against a double-precision evaluation of its law: ambient light, then each
// light moving the colour toward the base colour by its colour, cosine, cone and attenuation, and
// highlights within the room that the diffuse colour leaves.

#include <gmock/gmock.h>

#include <cmath>
#include <vector>

#include "engine/core/stop_flag.h"
#include "engine/render/pipeline/vertex_lighting.h"
#include "engine/shading/light/light_falloff.h"
#include "engine/shading/light/shading_tables.h"
#include "tests/support/scene/scene_fixture.h"

namespace loomcast {
namespace {

// One light as a test states it, read by both sides of a comparison: Evaluate computes from these
// doubles directly, while Lit turns them into RenderLight entries and runs VertexLighter over
// them.
struct TestLight {
  RenderLightType type = RenderLightType::Point;
  Vec3d position;
  double level = 1;  ///< 0..1, grey.
  // The distance at which the light has fallen to 1/510 of its strength; 0 leaves it at full
  // strength however far away it is.
  double attenuation = 0;
  // Not owned, and null for a light without a cone. Evaluate goes by this pointer and not by the
  // type, and takes the cone from the spot's own record, so the spot's position must equal the one
  // above: Lit overwrites the copy's position with it.
  const RenderLight* spot = nullptr;
};

/// The law as written, in doubles, for an untextured surface in view space (eye at the origin).
struct Expected {
  std::array<double, 3> colour;
  std::array<double, 3> highlight;
};

// The order of the lights counts. With base 0.8, ambient 0.2 gives 0.16, and a head-on light of
// 0.9 then adds 0.64 x 0.9 to reach 0.736; the other way round the ambient part would be added in
// full on top of 0.72 and pass the base colour.
Expected Evaluate(Vec3d p, Vec3d n, Vec3d face, double base, const std::vector<TestLight>& lights,
                  bool fullQuality, double strength, double size) {
  const Vec3d eye = Normalized(-p);
  // The face normal alone decides whether the surface is seen from behind; the sign then turns the
  // shading normal, which may differ from it, toward the seen side.
  const double f = Dot(eye, face) < 0 ? -1 : 1;
  double d = 0, g = 0;
  std::vector<double> deferred;
  for (const TestLight& light : lights) {
    if (light.type == RenderLightType::Ambient) {
      d += base * light.level;
      continue;
    }
    const Vec3d toLight = Normalized(light.position - p);
    double k = 1;
    if (light.spot) {
      // The cone factor comes from the engine's own function, so the comparison covers how the
      // factor is applied and not the shape of the cone.
      const double s = SpotFactorToPoint(*light.spot, p.As<float>());
      if (s <= 0) continue;
      k = s;
    }
    const double nDotL = Dot(toLight, n) * f;
    if (nDotL <= 0) continue;
    if (light.attenuation > 0) {
      // At the full distance the factor is exp(-ln 510) = 1/510, half a level of 255; at half the
      // distance it is exp(-6.234 x 0.177), about 0.33.
      k *= std::exp(-std::log(510.0) *
                    std::pow(Length(light.position - p) / light.attenuation, 2.5));
    }
    d += (base - d) * light.level * k * nDotL;
    // The sign enters twice, here and within nDotL, and cancels: the mirrored direction is the
    // same whichever way the normal is stored.
    const Vec3d reflected = n * (2 * nDotL * f) - toLight;
    const double r = Dot(reflected, eye);
    if (fullQuality && strength > 0 && r > 0)
      deferred.push_back(Pow(r, size) * strength * k * light.level);
  }
  // Highlights wait until every light has added its diffuse part, since the room they share is
  // what the final diffuse colour leaves. With d = 0.7, two highlights of 0.5 give 0.3 x 0.5 =
  // 0.15, then 0.15 x 0.5 more, 0.225 in all.
  for (double h : deferred) g += (1 - (d + g)) * h;
  return {{d, d, d}, {g, g, g}};
}

class VertexLightingTest : public SceneTest {
 protected:
  // Lights one corner with a lighter made for this call alone, so nothing carries over from an
  // earlier one. The base colour is grey, like the lights, which is why the tests need to compare
  // only one channel.
  VertexLight Lit(const std::vector<TestLight>& lights, Vec3 p, Vec3 n, Vec3 face, double base,
                  const VertexLightingSettings& settings) {
    table.clear();
    for (const auto& light : lights) {
      // A spot is copied whole for the sake of its cone; type, position and colour are then
      // replaced by the test's own.
      RenderLight entry = light.spot ? *light.spot : RenderLight{};
      entry.type = light.type;
      entry.position = light.position.As<float>();
      // The cast drops the fraction: 0.9 becomes 229, or 0.898, while Evaluate keeps 0.9. The
      // tolerance has to absorb this. Levels must stay within 0..1 to fit the byte.
      const auto level = static_cast<uint8_t>(light.level * 255);
      entry.colour = {level, level, level, 0};
      if (light.attenuation > 0) {
        entry.attenuates = true;
        entry.attenuationCoefficient =
            static_cast<float>(AttenuationCoefficient(light.attenuation));
      }
      table.push_back(entry);
    }
    VertexLighter lighter(table, settings);
    const auto b = static_cast<float>(base);
    return lighter.Light(p, n, face, {b, b, b, 0}, 0);
  }

  std::vector<RenderLight> table;
};

/// Truncation to 8 bits and the colour bytes of the lights.
constexpr double kLevels = 2;

TEST_F(VertexLightingTest, ASphereUnderAPointLightAndAmbientLight) {
  const std::vector<TestLight> lights = {{.type = RenderLightType::Ambient, .level = 0.2},
                                         {.position = {30, 40, -20}, .level = 0.9}};
  for (int i = 0; i < 40; ++i) {
    // Theta runs from 0.1 to about 3.1, nearly from the pole nearest the eye to the one farthest
    // from it, so the far points also exercise the turned normal.
    const double theta = 0.1 + i * 0.077, phi = i * 0.9;
    const Vec3d n{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                  -std::cos(theta)};
    const Vec3d p = Vec3d{0, 0, 100} + n * 20;
    const VertexLight lit = Lit(lights, p.As<float>(), n.As<float>(), n.As<float>(), 0.8, {});
    const Expected expected = Evaluate(p, n, n, 0.8, lights, false, 0, 0);
    // The lower bound of 0.003 is 0.77 of a level, well inside the tolerance of 2.
    EXPECT_NEAR(lit.colour[0], std::clamp(expected.colour[0], 0.003, 1.0) * 255, kLevels) << i;
  }
}

TEST_F(VertexLightingTest, APlaneIsLitFromWhicheverSideFacesTheEye) {
  const Vec3d p{5, -3, 50};
  // The eye is at the origin and the plane at z = 50, so this light stands on the eye's side,
  // straight in front of the point: the expected colour is the whole base, 0.5 x 255 = 127.5.
  const std::vector<TestLight> front = {{.position = {5, -3, 0}}};
  const std::vector<TestLight> behind = {{.position = {5, -3, 100}}};
  // The face normal decides which side is seen; the light on the other side gives nothing.
  for (const Vec3d n : {Vec3d{0, 0, -1}, Vec3d{0, 0, 1}}) {
    for (const auto& lights : {front, behind}) {
      const VertexLight lit = Lit(lights, p.As<float>(), n.As<float>(), n.As<float>(), 0.5, {});
      const Expected expected = Evaluate(p, n, n, 0.5, lights, false, 0, 0);
      EXPECT_NEAR(lit.colour[1], std::clamp(expected.colour[1], 0.003, 1.0) * 255, kLevels);
    }
  }
  // Lit from the front, whichever way the normal is stored.
  EXPECT_EQ(Lit(front, p.As<float>(), {0, 0, 1}, {0, 0, 1}, 0.5, {}).colour,
            Lit(front, p.As<float>(), {0, 0, -1}, {0, 0, -1}, 0.5, {}).colour);
}

TEST_F(VertexLightingTest, SpotConesAttenuationAndHighlights) {
  RenderLight spot;
  LightRecord record;
  record.coneAngle = 0.3f;
  spot.position = {0, 0, 0};
  spot.axis = {0, 0, 1};
  SetupSpotCone(record, spot);
  const VertexLightingSettings full{
      .fullQuality = true, .highlightStrength = 0.8, .highlightSize = 12};
  // The points move from the spot's axis to about 37 degrees off it. The second light fades
  // meanwhile: 51 units from the first point its factor is about 0.22, and 99 units from the last,
  // beyond its distance of 90, under 0.001.
  for (const Vec3d p : {Vec3d{0, 0, 80}, Vec3d{10, 0, 80}, Vec3d{22, 5, 80}, Vec3d{60, 0, 80}}) {
    const std::vector<TestLight> lights = {
        {.type = RenderLightType::Spot, .position = {0, 0, 0}, .spot = &spot},
        {.position = {-30, 10, 40}, .level = 0.6, .attenuation = 90}};
    const Vec3d n = Normalized(Vec3d{0.1, 0.2, -1});
    const VertexLight lit = Lit(lights, p.As<float>(), n.As<float>(), n.As<float>(), 0.7, full);
    const Expected expected = Evaluate(p, n, n, 0.7, lights, true, 0.8, 12);
    EXPECT_NEAR(lit.colour[2], std::clamp(expected.colour[2], 0.003, 1.0) * 255, kLevels) << p.x;
    EXPECT_NEAR(lit.highlight[2], std::clamp(expected.highlight[2], 0.003, 1.0) * 255, kLevels)
        << p.x;
  }
  // Without a highlight strength nothing shines.
  const VertexLight dull = Lit({{.position = {0, 0, 0}}}, {0, 0, 50}, {0, 0, -1}, {0, 0, -1}, 0.5,
                               {.fullQuality = true});
  // The light sits at the eye and the normal faces both, so the reflection runs straight back with
  // a cosine of 1: only the missing strength can keep the highlight at exactly 0.
  EXPECT_EQ(dull.highlight[0], 0);
}

TEST_F(VertexLightingTest, UnlitAndBlackedOutObjects) {
  const std::vector<TestLight> lights = {{.position = {0, 0, 0}}};
  EXPECT_EQ(Lit(lights, {0, 0, 50}, {0, 0, -1}, {0, 0, -1}, 0.4, {.unlit = true}).colour[0],
            Truncate(0.4f * 255.0));
  EXPECT_EQ(Lit(lights, {0, 0, 50}, {0, 0, -1}, {0, 0, -1}, 0, {.unlit = true}).colour[0], 0);
  // Blackout gives black with alpha 255, unlike the raised stop flag further down, which leaves
  // alpha 0 as well.
  EXPECT_EQ(Lit(lights, {0, 0, 50}, {0, 0, -1}, {0, 0, -1}, 0.4, {.blackout = true}).colour,
            (LitColour{0, 0, 0, 255}));
}

TEST_F(VertexLightingTest, ACornerKeptForItsVertexIsLitAsTheCornerItself) {
  // Filled directly and not through Lit, because the two lighters below must live through many
  // calls. The point light's channels differ, so a mix-up between them would show.
  table = {{.type = RenderLightType::Ambient, .enabled = true, .colour = {60, 60, 60, 0}},
           {.type = RenderLightType::Point,
            .enabled = true,
            .colour = {230, 200, 180, 0},
            .position = {-40, 30, 10}}};
  const VertexLightingSettings settings{
      .fullQuality = true, .highlightStrength = 0.7, .highlightSize = 9, .texturesOn = true};
  VertexLighter kept(table, settings);
  VertexLighter fresh(table, settings);
  const Vec3 point{4, -6, 70};
  // LightCorner and LightSeenAlong are handed this direction, while Light is given only the point;
  // the results can agree only if it belongs to that same point.
  const Vec3 toEye = DirectionToEye(point, {}, true).toEye;
  // Corners of one vertex in turn: repeats, and changes of each thing the light depends on.
  struct Corner {
    Vec3 normal, face;
    float base;
    uint32_t flags;
    std::array<int32_t, 3> second;
  };
  const Vec3 n{0.1f, 0.2f, -0.97f}, other{-0.3f, 0.1f, -0.95f};
  // The order is the test: each entry is compared after the one before it has been lit for the
  // same vertex, so a result kept too long shows up at the first entry that differs. The later
  // entries return to the first corner's values after others have come between.
  const std::vector<Corner> corners = {{n, n, 0.6f, 0, {}},        {n, n, 0.6f, 0, {}},
                                       {other, n, 0.6f, 0, {}},    {other, -n, 0.6f, 0, {}},
                                       {other, n, 0.3f, 0, {}},    {other, n, 0.3f, 0x800, {}},
                                       {other, n, 0.3f, 0x1, {}},  {other, n, 0.3f, 0x1, {5, 6, 7}},
                                       {n, n, 0.6f, 0, {}},        {n, n, 0.6f, 0, {}},
                                       {n, n, 0.6f, 0, {9, 9, 9}}, {n, n, 0.6f, 0, {}}};
  for (size_t i = 0; i < corners.size(); ++i) {
    const Corner& c = corners[i];
    const FloatColour base{c.base, c.base, c.base, 0};
    const VertexLight a =
        kept.LightCorner(7, toEye, point, c.normal, c.face, base, c.flags, c.second);
    const VertexLight b = fresh.Light(point, c.normal, c.face, base, c.flags, c.second);
    EXPECT_EQ(a.colour, b.colour) << i;
    EXPECT_EQ(a.highlight, b.highlight) << i;
    EXPECT_EQ(a.second, b.second) << i;
    // Lit along the direction given, with nothing kept, the corner is the same again.
    const VertexLight along =
        fresh.LightSeenAlong(toEye, point, c.normal, c.face, base, c.flags, c.second);
    EXPECT_EQ(along.colour, b.colour) << i;
    EXPECT_EQ(along.highlight, b.highlight) << i;
  }
  // Without an ambient light the second colour comes back as it went in, so it counts again.
  const std::vector<RenderLight> pointOnly = {table[1]};
  VertexLighter keptPoint(pointOnly, settings);
  VertexLighter freshPoint(pointOnly, settings);
  // Only the second colour changes from call to call, so a kept result that ignored it would hand
  // back the previous one. The return to 5, 6, 7 follows a different value on purpose.
  for (const std::array<int32_t, 3> second :
       {std::array{5, 6, 7}, std::array{0, 0, 0}, std::array{5, 6, 7}, std::array{1, 2, 3}}) {
    const FloatColour base{0.6f, 0.6f, 0.6f, 0};
    const VertexLight a = keptPoint.LightCorner(7, toEye, point, n, n, base, 0, second);
    const VertexLight b = freshPoint.Light(point, n, n, base, 0, second);
    EXPECT_EQ(a.colour, b.colour);
    EXPECT_EQ(a.second, second);
  }
  // A raised stop flag is answered as the lighting answers it, not from what was kept.
  EngineStopFlag::Raise();
  const FloatColour base{0.6f, 0.6f, 0.6f, 0};
  // The arguments repeat the last corner of the loop above, for which a kept result would
  // otherwise fit.
  const VertexLight stopped = kept.LightCorner(7, toEye, point, n, n, base, 0, {});
  const VertexLight expected = fresh.Light(point, n, n, base, 0, {});
  // The flag is not local to this test, so it is lowered as soon as both lighters have answered,
  // before anything is compared.
  EngineStopFlag::Clear();
  EXPECT_EQ(stopped.colour, expected.colour);
  EXPECT_EQ(stopped.colour, (LitColour{0, 0, 0, 0}));
}

}  // namespace
}  // namespace loomcast
