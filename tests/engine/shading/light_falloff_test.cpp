// Spot cones, attenuation and the soft edge against the mathematics they stand for.

#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "engine/shading/light/light_falloff.h"

namespace loomcast {
namespace {

RenderLight SpotLight(float angle, float hotSpotSize, float falloff) {
  LightRecord record;
  record.kind = LightKind::Spot;
  record.coneAngle = angle;
  record.hotSpotSize = hotSpotSize;
  record.hotSpotFalloff = falloff;
  RenderLight light;
  light.type = RenderLightType::Spot;
  light.axis = {0, 0, 1};
  SetupSpotCone(record, light);
  return light;
}

TEST(SpotCone, DegenerateConesHaveTheirLimits) {
  const RenderLight zero = SpotLight(0, 0.5f, 0.7f);
  EXPECT_FLOAT_EQ(zero.innerCosine, 1);
  EXPECT_FLOAT_EQ(zero.outerCosine, 1);
  EXPECT_FLOAT_EQ(zero.falloffFactor, 0);
  EXPECT_FLOAT_EQ(zero.exponent, 1);

  // Without a hot spot the soft band covers the whole cone.
  const RenderLight soft = SpotLight(0.6f, 0, 0.7f);
  EXPECT_FLOAT_EQ(soft.innerCosine, 1);
  EXPECT_FLOAT_EQ(soft.outerCosine, static_cast<float>(std::cos(0.6)));

  // The falloff is limited to 0.0001..1.
  EXPECT_FLOAT_EQ(SpotLight(0.6f, 0.5f, 3).exponent, SpotLight(0.6f, 0.5f, 1).exponent);
  EXPECT_FLOAT_EQ(SpotLight(0.6f, 0.5f, 0).exponent, SpotLight(0.6f, 0.5f, 0.0001f).exponent);
}

TEST(SpotCone, TheLawIsContinuousAndZeroOutside) {
  const RenderLight light = SpotLight(0.5f, 0.5f, 0.7f);
  const double inner = light.innerCosine, outer = light.outerCosine;
  const auto at = [&](double cosine) {
    const double s = std::sqrt(1 - cosine * cosine);
    return SpotFactor(light, MakeVec3(s, 0, cosine));
  };
  EXPECT_EQ(at(outer - 1e-4), 0);
  EXPECT_EQ(at(outer), 0);
  // Both laws give the falloff at the inner cosine: 0.7.
  EXPECT_NEAR(at(inner - 1e-7), 0.7, 1e-4);
  EXPECT_NEAR(at(inner + 1e-7), 0.7, 1e-4);
  EXPECT_NEAR(at(1), 1, 1e-6);
  // From the light's position to a point on its axis.
  EXPECT_NEAR(SpotFactorToPoint(light, {0, 0, 5}), 1, 1e-6);
}

TEST(Attenuation, FallsTo1Over510AtItsDistanceAndTheTableInvertsIt) {
  RenderLight light;
  light.attenuates = true;
  light.attenuationCoefficient = static_cast<float>(AttenuationCoefficient(240));
  EXPECT_NEAR(AttenuationFactor(light, 240), 1 / 510.0, 1e-6);
  EXPECT_NEAR(AttenuationFactor(light, 100),
              std::exp(-std::log(510.0) * std::pow(100 / 240.0, 2.5)), 1e-6);
  EXPECT_EQ(AttenuationCoefficient(0), 0);
  RenderLight none;
  EXPECT_EQ(AttenuationFactor(none, 10), 0);

  std::array<float, kAttenuationSteps> table{};
  FillAttenuationTable(light, table);
  for (int j : {1, 100, 254}) {
    const double distance = std::sqrt(table[static_cast<size_t>(j - 1)]);
    EXPECT_NEAR(AttenuationFactor(light, distance), j / 255.0, 1e-5) << j;
  }
  EXPECT_GT(table[0], table[253]);
}

TEST(SoftEdge, IsTheCosineAveragedOverTheSpread) {
  for (int spread : {0, 5, 12}) {
    for (int a : {-255, -100, -10, 0, 40, 200, 255}) {
      // Numerical integration over the window of whole degrees.
      const double centre = std::acos(a / 255.0);
      double sum = 0;
      for (int i = -spread; i <= spread; ++i) {
        sum += std::max(std::cos(centre + i * std::numbers::pi / 180), 0.0);
      }
      const double expected = sum / (2 * spread + 1) * 255;
      EXPECT_NEAR(SoftEdgeValue(spread, a), expected, 1.0) << spread << " " << a;
    }
  }
  // A surface facing slightly away still receives some light.
  EXPECT_GT(SoftEdgeValue(12, -10), 0);
  std::array<uint16_t, SoftEdgeTable::kEntries> storage{};
  const SoftEdgeTable table(storage, 12);
  EXPECT_EQ(table.Lookup(300), table.Lookup(255));
  EXPECT_EQ(table.Lookup(-300), table.Lookup(255));
  EXPECT_EQ(table.Lookup(40), SoftEdgeTable(12).Lookup(40));
}

TEST(SoftEdge, TheKeptTableFollowsTheSpreadAndIsLentToOneFrameAtATime) {
  SoftEdgeCache cache;
  for (int spread : {12, 12, 30, 0, 12}) {
    const std::optional<SoftEdgeTable> table = cache.Lend(spread);
    ASSERT_TRUE(table) << spread;
    EXPECT_EQ(table->HasSpread(), spread != 0);
    // A frame nested in the one that holds it builds its own.
    EXPECT_FALSE(cache.Lend(spread));
    for (int a : {-255, -10, 0, 40, 255}) {
      EXPECT_EQ(table->Lookup(a), SoftEdgeValue(spread, a)) << spread << " " << a;
    }
    cache.Return();
  }
}

}  // namespace
}  // namespace loomcast
