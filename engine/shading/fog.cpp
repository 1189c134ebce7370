/*
 * Blends pixels with fog by integer fractions of 65536. MakeFogRamp brings the settings and the
 * depth range into one scale and cuts the ramp to what lies between near and far. FogPixels then
 * takes a single factor from FactorAt for its whole span. A ramp returned with its default start
 * means no fog.
 */
#include "engine/shading/fog.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/numeric.h"

namespace loomcast {

namespace {

constexpr double kScale = 65536;

uint32_t Fraction(double value) {
  return static_cast<uint32_t>(
      std::clamp(Truncate<int64_t>(value * kScale), int64_t{0}, int64_t{FogRamp::kNoFog}));
}

uint32_t FogPosition(double depth, double nearDepth, double span) {
  return Fraction(span > 0 ? (depth - nearDepth) / span : 0);
}

}  // namespace

uint32_t FogRamp::FactorAt(uint32_t depth) const {
  if (IsOff() || depth < start) return 0;
  // A step has length 0 and is answered here, before the division by it.
  if (depth - start >= length) return endFactor;
  const int64_t difference = int64_t{endFactor} - startFactor;
  return static_cast<uint32_t>((depth - start) * difference / length + startFactor);
}

FogRamp MakeFogRamp(const FogSettings& fog, const BackgroundColour& colour,
                    const FogDepthRange& range) {
  FogRamp ramp;
  const auto high = [](uint16_t channel) { return static_cast<uint8_t>(channel >> 8); };
  ramp.colour = {high(colour.blue), high(colour.green), high(colour.red),
                 high(colour.transparency)};
  const double density = std::clamp(fog.density, 0.0, 1.0);
  // Without perspective the range is scaled to the units of the fog distances; with it, the
  // distances are converted instead.
  const double n = range.perspective ? range.nearDepth : range.nearDepth * range.zFactor;
  const double f = range.perspective ? range.farDepth : range.farDepth * range.zFactor;
  const double span = f - n;
  double s = fog.start, e = fog.end;
  // Negative reciprocals keep the order: with a zFactor of 1, distances 10 and 20 become -0.1 and
  // -0.05. Starts up to 4 count as 4, so 0 is never divided by.
  if (range.perspective) {
    // Distances turn into the reciprocal form of the depths; an end of 0 or less lies before
    // everything.
    s = fog.start <= 4.0 ? -0.25 * range.zFactor : -range.zFactor / fog.start;
    e = fog.end > 0 ? -range.zFactor / fog.end : -std::numeric_limits<double>::infinity();
  }
  const uint32_t full = Fraction(density);
  // An empty or reversed ramp is a step: full fog from its start on.
  if (!(e > s)) {
    if (s > f) return ramp;
    ramp.start = s > n ? FogPosition(s, n, span) : 0;
    ramp.startFactor = ramp.endFactor = full;
    return ramp;
  }
  if (s > n) {
    if (s > f) return ramp;
    ramp.start = FogPosition(s, n, span);
    ramp.startFactor = 0;
  } else if (e < n) {
    ramp.start = 0;
    ramp.startFactor = ramp.endFactor = full;
    return ramp;
  } else {
    ramp.start = 0;
    // The near depth cuts into the rise: s = 0, e = 10, n = 2 and a density of 0.5 start at 0.1,
    // stored as 6553.
    ramp.startFactor = Fraction((n - s) / (e - s) * density);
  }
  uint32_t end;
  if (e > f) {
    // The far depth cuts the rise off, so the end factor is the part of the density reached there.
    end = FogRamp::kNoFog;
    ramp.endFactor = Fraction(density * (f - s) / (e - s));
  } else {
    end = FogPosition(e, n, span);
    ramp.endFactor = full;
  }
  ramp.length = end > ramp.start ? end - ramp.start : 0;
  return ramp;
}

void FogPixels(const FogRamp& ramp, std::span<uint32_t> pixels, uint32_t fogDepth, FogBlend blend) {
  if (ramp.IsOff() || fogDepth < ramp.start) return;
  const uint32_t f = ramp.FactorAt(fogDepth);
  // The weights add up to 65536: a byte of 200 under a fog byte of 100 with f = 16384 gives 175.
  const uint32_t g = 65536 - f;
  for (uint32_t& pixel : pixels) {
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
      const uint32_t b = (pixel >> (8 * i)) & 0xFF;
      const uint32_t fogged =
          blend == FogBlend::Darken ? (b * g) >> 16 : (b * g + f * ramp.colour[i]) >> 16;
      result |= std::min<uint32_t>(fogged, 255) << (8 * i);
    }
    pixel = result;
  }
}

}  // namespace loomcast
