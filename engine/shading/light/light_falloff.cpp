/*
 * Computes the light falloff laws and prepares them in cheaper forms. The cone and the distance
 * coefficient are worked out once per light, and the factor functions then evaluate them per
 * point. `FillAttenuationTable` inverts the distance law so that a lookup can search squared
 * distances, and the soft-edge cache lends its one table to one holder at a time.
 */
#include "engine/shading/light/light_falloff.h"

#include <algorithm>
#include <cmath>

#include "engine/core/numeric.h"

namespace loomcast {

LightKindOptions KindOptionsOf(RenderLightType type) {
  switch (type) {
    case RenderLightType::Point:
      return Options().render.ForLightKind(LightKind::Bulb);
    case RenderLightType::Distant:
      return Options().render.ForLightKind(LightKind::Distant);
    case RenderLightType::Spot:
      return Options().render.ForLightKind(LightKind::Spot);
    case RenderLightType::Ambient:
      break;
  }
  return {false, false, false};
}

void SetupSpotCone(const LightRecord& record, RenderLight& light) {
  const double a = record.coneAngle;
  const double h = record.hotSpotSize;
  const double c0 = std::max(std::cos(a * (0.0572957549575152 * a + 0.9) * h), 0.0001);
  const double c1 = std::max(std::cos(a), 0.0);
  const double outer = std::min(c1, c0);
  const double m = std::clamp(double{record.hotSpotFalloff}, 0.0001, 1.0);
  light.innerCosine = static_cast<float>(c0);
  light.outerCosine = static_cast<float>(outer);
  // Slope and exponent are chosen so that the linear band and the power law meet at m on the inner
  // edge. With c0 = 0.9, outer = 0.8 and m = 0.5 the slope is 5, and 0.1 * 5 = 0.5; the exponent
  // is about 6.58, and 0.9^6.58 = 0.5.
  light.falloffFactor = c0 != outer ? static_cast<float>(m / (c0 - outer)) : 0.0f;
  if (c0 > 0.0001) {
    const double r = std::log(c0);
    light.exponent = r != 0 ? static_cast<float>(std::log(m) / r) : 1.0f;
  } else {
    light.exponent = 0;
  }
  light.innerCosine16 = Truncate<int16_t>(kFixedUnit * c0);
  light.outerCosine16 = Truncate<int16_t>(kFixedUnit * outer);
}

double SpotFactor(const RenderLight& light, Vec3 unitDirection) {
  const double c = Dot(light.axis.As<double>(), unitDirection.As<double>());
  if (c <= light.outerCosine) return 0;
  if (c <= light.innerCosine) return (c - light.outerCosine) * light.falloffFactor;
  return std::pow(c, double{light.exponent});
}

double SpotFactorToPoint(const RenderLight& light, Vec3 point) {
  return SpotFactor(light, UnitDirection(light.position, point));
}

double AttenuationCoefficient(double distance) {
  // Zero has its own branch because its negative power is infinite. At `distance` itself 255 / 510
  // = 0.5 truncates to step 0.
  return distance == 0 ? 0.0 : std::log(510.0) * std::pow(std::abs(distance), -2.5);
}

double AttenuationFactor(const RenderLight& light, double distance) {
  const double k = light.attenuationCoefficient;
  return k != 0 ? std::exp(-k * std::pow(std::abs(distance), 2.5)) : 0.0;
}

int AttenuationStep(const RenderLight& light, double distance) {
  return Truncate(255 * AttenuationFactor(light, distance));
}

void FillAttenuationTable(const RenderLight& light, std::span<float, kAttenuationSteps> table) {
  const double k = light.attenuationCoefficient;
  if (!light.enabled || !light.attenuates || k == 0) return;
  // Stopping at 254 keeps the inner difference of logarithms above zero; j = 255 would take the
  // logarithm of 0.
  for (int j = 1; j <= kAttenuationSteps; ++j) {
    // ((ln(255 / j)) / k)^0.8: where exp(-k d^2.5) = j / 255, squared.
    const double d =
        std::exp((std::log(std::log(255.0) - std::log(double(j))) - std::log(k)) * 0.4);
    table[static_cast<size_t>(j - 1)] = static_cast<float>(d * d);
  }
}

int SoftEdgeValue(int spread, int a) {
  const double x = std::clamp(a / 255.0, -1.0, 1.0);
  const double b = std::acos(x);
  double sum = std::max(x, 0.0);
  for (int i = 1; i <= spread; ++i) {
    sum += std::max(std::cos(b + i * kPi / 180), 0.0) + std::max(std::cos(b - i * kPi / 180), 0.0);
  }
  // The divisor is the number of samples, 3 for a spread of 1. There a = 0 sums only cos 89 =
  // 0.0175, which gives 1.48 and so 1: light reaches slightly past the terminator.
  return Truncate(sum / (2 * std::max(spread, 0) + 1) * 255);
}

SoftEdgeTable::SoftEdgeTable(std::span<uint16_t, kEntries> storage, int spread)
    : values_(storage), spread_(spread) {
  for (int a = -255; a <= 255; ++a) {
    storage[static_cast<size_t>(a + 255)] = static_cast<uint16_t>(SoftEdgeValue(spread, a));
  }
}

std::optional<SoftEdgeTable> SoftEdgeCache::Lend(int spread) {
  // A rebuild for another spread would overwrite the values that the holder's table still views.
  if (lent_) return std::nullopt;
  // `spread_` starts at 0, so a first request for spread 0 is told apart only by the empty
  // `table_`.
  if (!table_ || spread != spread_) {
    table_ = SoftEdgeTable(values_, spread);
    spread_ = spread;
  }
  lent_ = true;
  return table_;
}

int SoftEdgeTable::Lookup(int a) const {
  if (a > 255 || a < -255) a = 255;
  if (values_.empty()) return SoftEdgeValue(spread_, a);
  return values_[static_cast<size_t>(a + 255)];
}

}  // namespace loomcast
