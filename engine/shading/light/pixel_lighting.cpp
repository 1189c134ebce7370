#include "engine/shading/light/pixel_lighting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/host.h"
#include "engine/core/numeric.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/light/light.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/shading/light/shading_tables.h"

namespace loomcast {

namespace {

constexpr Vector16 kStraightView{0, 0, static_cast<int16_t>(kFixedUnit)};
/// A reflection this close to the view (cosine x 8191) makes a flare point.
constexpr int32_t kFlareHighlight = 8073;

/// In output pixels: under supersampling the lines are doubled.
void ReportFlarePoint(const ScanlineFrame& frame, const ScanPolygon& polygon, size_t light,
                      PixelRecord pixel) {
  if (!frame.output.target) return;
  const int shift = frame.supersample.active ? 1 : 0;
  frame.output.target->AddFlarePointOnOutputs(polygon.ownerId, static_cast<int>(light),
                                              pixel.x >> shift, pixel.y >> shift);
}

/// pi x 13 / 255: the step of the highlight falloff table.
constexpr double kHighlightTableStep = 0.16015962547712656;

Vector16 Negated(Vector16 v) {
  return {static_cast<int16_t>(-v.x), static_cast<int16_t>(-v.y), static_cast<int16_t>(-v.z)};
}

Vector16 Sum(Vector16 a, Vector16 b) {
  return {Saturate<int16_t>(a.x + b.x), Saturate<int16_t>(a.y + b.y), Saturate<int16_t>(a.z + b.z)};
}

/// The 16-bit unit vector of a direction given in floats.
Vector16 UnitVector16(double x, double y, double z) {
  const double length = std::sqrt(x * x + y * y + z * z);
  if (!(length > 0)) return {};
  return ToVector16(x / length, y / length, z / length);
}

/// e^-x for x = i x `kHighlightTableStep`, linear in between; 0 beyond the table.
double HighlightFalloff(bool useTable, double x) {
  if (!useTable) return std::exp(-x);
  static const auto table = [] {
    std::array<double, 256> values{};
    for (size_t i = 0; i < values.size(); ++i) values[i] = std::exp(-(i * kHighlightTableStep));
    return values;
  }();
  const double position = x * 6.2437707;
  const int k = Truncate(position);
  if (k < 0) return 1;
  if (k >= 255) return 0;
  const double fraction = position - k;
  return table[static_cast<size_t>(k)] * (1 - fraction) +
         table[static_cast<size_t>(k) + 1] * fraction;
}

/// Moves an accumulator towards `target` by `strength` of a light of colour `light`.
int Toward(int accumulator, int target, int light, int strength) {
  return accumulator + ((((target - accumulator) * (light + 1)) >> 8) * strength >> 8);
}

/// 16-bit accumulators of the two colours; only their low bytes are kept.
struct Accumulators {
  std::array<int, 3> diffuse{};
  std::array<int, 3> highlight{};
};

/// The diffuse term of one light, and whether it reaches the pixel.
struct DiffuseTerm {
  int value = 0;
  bool reaches = false;
};

}  // namespace

Vec3 ScaleEyeVector(const ScanlineFrame& frame, Vec3 eye) {
  const LightingProjection& p = frame.lighting;
  return MakeVec3(eye.x * p.factorX, eye.y * p.factorY, eye.z * p.factorZ);
}

int LightAttenuationAt(const ScanlineFrame& frame, Vec3 point, const RenderLight& light,
                       size_t lightIndex) {
  if (light.attenuationCoefficient == 0) return 0;
  const Vec3 d = point - light.position;
  const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
  const size_t first = (lightIndex - 1) * kAttenuationSteps;
  if (lightIndex >= 1 && first + kAttenuationSteps <= frame.attenuationTable.size()) {
    const std::span<const float> q = frame.attenuationTable.subspan(first, kAttenuationSteps);
    if (d2 > q[0]) return 0;
    if (d2 <= q[kAttenuationSteps - 1]) return kAttenuationSteps;
    int lo = 0, hi = kAttenuationSteps - 1;
    while (lo + 1 < hi) {
      const int mid = (lo + hi) / 2;
      if (d2 > q[static_cast<size_t>(mid)]) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    return hi;
  }
  return AttenuationStep(light, std::sqrt(double{d2}));
}

int32_t SpotTermFixed(const RenderLight& light) {
  const Vector16 d = light.pixelDirection, a = light.axis16;
  const int32_t sum = (d.x + 1) * a.x + (d.y + 1) * a.y + (d.z + 1) * a.z;
  const auto c = static_cast<int16_t>(sum >> 13);
  if (c <= light.outerCosine16) return 0;
  if (c <= light.innerCosine16)
    return Truncate((c - light.outerCosine16) * double{light.falloffFactor});
  return Truncate(std::pow(c * 0.0001220852, double{light.exponent}) * 8191.0);
}

Vector16 ViewDirection(ScanlineFrame& frame, int x, int y) {
  if (!frame.view.perspective) return kStraightView;
  ViewRowCache& cache = frame.viewRow;
  const LineRect& view = frame.view.viewport;
  const LightingProjection& p = frame.lighting;
  if (cache.row != y) {
    const double a = -0.25 * (p.windowRight - p.windowLeft);
    const int32_t height = view.lastLine - view.firstLine;
    const double rowFraction = height != 0 ? static_cast<double>(y - view.firstLine) / height : 0.5;
    const double b = (rowFraction - 0.5) * (p.windowYAtLastLine - p.windowYAtFirstLine);
    const double depth = p.distance;
    constexpr std::array<double, 5> kSamples = {2, 1, 0, -1, -2};
    for (size_t i = 0; i < kSamples.size(); ++i) {
      const Vector16 sample = UnitVector16(kSamples[i] * a, b, depth);
      cache.x[i] = sample.x;
      if (i == 1) {
        cache.y = sample.y;
        cache.z = sample.z;
      }
    }
    // A line narrower than four pixels still has a step of one.
    cache.step = std::max((view.right - view.left + 1) / 4, 1);
    cache.row = y;
  }
  const int32_t offset = std::max(x - view.left, 0);
  // The last pixels of a line whose width is not a multiple of 4 extend the last interval.
  int32_t k = std::min(offset / cache.step, 3);
  const int32_t r = offset - k * cache.step;
  const int32_t from = cache.x[static_cast<size_t>(k)], to = cache.x[static_cast<size_t>(k) + 1];
  Vector16 v{Saturate<int16_t>(from + (to - from) * r / cache.step), cache.y, cache.z};
  NormalizeVector16(v);
  return v;
}

PixelLight LightPixel(ScanlineFrame& frame, const ScanPolygon& polygon,
                      PixelLightRequest& request) {
  const RenderOptions& options = Options().render;
  const bool reversed = polygon.flags.Has(ScanPolygonFlag::NormalReversed);
  const bool viewAngle = polygon.flags.Has(ScanPolygonFlag::ViewAngleShading);
  const int exponent = polygon.highlightExponent;
  const std::array<int, 3> base = {request.base[0], request.base[1], request.base[2]};
  Accumulators sum;

  // The eye point, for attenuation and shadows.
  Vec3 eye;
  if (frame.switches.someLightAttenuates || frame.switches.shadowsActive) {
    eye = frame.switches.eyePositionsNeeded ? ScaleEyeVector(frame, request.eyePosition)
                                            : ScreenToEye16(frame, request.pixel);
  }

  // Normals.
  Vector16 normal = reversed ? Negated(request.normal) : request.normal;
  NormalizeVector16(normal);
  request.normal = normal;
  Vector16 second = normal;
  if (request.useSecondNormal) {
    second = Sum(reversed ? Negated(request.secondNormal) : request.secondNormal, normal);
    NormalizeVector16(second);
    request.secondNormal = second;
  }
  const Vector16 view = ViewDirection(frame, request.pixel.x, request.pixel.y);
  const bool spread = frame.softEdge.HasSpread();

  // Diffuse pass.
  const PointLightDirection* listed = polygon.pointLights;
  for (size_t j = 0; j < frame.lights.size(); ++j) {
    RenderLight& light = frame.lights[j];
    if (!light.enabled || !request.lightsAll) continue;
    if (light.type == RenderLightType::Ambient) {
      int s = 0;
      if (viewAngle) {
        const int v = DotProduct16(view, second);
        s = v > 0 ? (v >> 5) / 2 : 0;
      }
      for (int c = 0; c < 3; ++c) {
        const int lit = viewAngle ? SpecularLookup(base[c], s, exponent) : base[c];
        sum.diffuse[c] += ((lit + 1) * light.colour[c]) >> 8;
        if (request.environmentLayer)
          sum.diffuse[c] = sum.diffuse[c] * (256 - request.specularLevel) / 256;
      }
      if (request.selfIllumination != 0) {
        const int i = request.selfIllumination + 1;
        for (int c = 0; c < 3; ++c) sum.diffuse[c] += ((base[c] - sum.diffuse[c]) * i) >> 8;
      }
      light.pixelDot = -1;
      continue;
    }

    light.pixelDot = -1;
    int amount = 255;
    Vector16 direction = light.pixelDirection;
    if (light.type == RenderLightType::Point && !frame.switches.perPixelPointLights) {
      // One direction per point light, in table order; a list that runs short lights no further.
      if (!listed) continue;
      direction = listed->direction;
      listed = listed->next;
    } else if (light.type != RenderLightType::Distant) {
      direction = {static_cast<int16_t>(light.spanDirection[0] >> 16),
                   static_cast<int16_t>(light.spanDirection[1] >> 16),
                   static_cast<int16_t>(light.spanDirection[2] >> 16)};
      NormalizeVector16(direction);
    }
    light.pixelDirection = direction;
    if (light.attenuates) {
      amount = LightAttenuationAt(frame, eye, light, j);
      if (amount == 0) continue;
    }
    if (light.type == RenderLightType::Spot) {
      const int32_t c = SpotTermFixed(light);
      if (c < 0) {
        char text[64];
        std::snprintf(text, sizeof text, "dp<0 @ (%d,%d,%u)\n", request.pixel.x, request.pixel.y,
                      unsigned{request.pixel.depth});
        DebugMessage(text);
        continue;
      }
      if (c > kFixedUnit) {
        amount = light.attenuates ? amount : 255;
      } else {
        amount = light.attenuates ? ((amount + 1) * (c >> 5)) >> 8 : c >> 5;
        if (amount == 0) continue;
      }
    }
    light.lightAmount = static_cast<uint8_t>(std::clamp(amount, 0, 255));

    const auto diffuseTerm = [&](Vector16 n) {
      DiffuseTerm term;
      const int32_t dot = DotProduct16(n, direction);
      int v = dot / 32;
      light.pixelDot = static_cast<int16_t>(v <= 0 ? -1 : dot);
      if (spread) {
        if (v < -255 || v > 255) v = 255;
        v = frame.softEdge.Lookup(v);
      }
      term.value = v;
      term.reaches = v > 0;
      return term;
    };
    DiffuseTerm term = diffuseTerm(normal);
    if (!request.useSecondNormal) {
      if (!term.reaches) {
        light.pixelDot = -1;
        continue;
      }
    } else {
      if (!term.reaches && !spread) {
        light.pixelDot = -1;
        continue;
      }
      term = diffuseTerm(second);
      if (!term.reaches) {
        light.pixelDot = -1;
        continue;
      }
    }
    // Shadow maps are not made yet: every light is unshadowed.
    light.shadowVisibility = 255;
    const LightKindOptions kind = KindOptionsOf(light.type);
    if (kind.diffuse && !light.noDiffuse && !viewAngle) {
      const int w = (((term.value + 1) * light.lightAmount) >> 8) + 1;
      for (int n = light.repeatCount * options.diffuseRepeat; n > 0; --n) {
        for (int c = 0; c < 3; ++c) {
          sum.diffuse[c] = Toward(sum.diffuse[c], base[c], light.colour[c], w);
        }
      }
    }
  }

  // Highlights, within the room that the diffuse colour leaves.
  if (request.specularLevel != 0 || request.rayTraced) {
    const int transparency = request.base[3];
    std::array<int, 3> headroom{};
    for (int c = 0; c < 3; ++c) {
      headroom[c] = transparency == 0     ? sum.diffuse[c]
                    : transparency == 255 ? 0
                                          : (sum.diffuse[c] * (256 - transparency)) >> 8;
    }
    const auto addHighlight = [&](const std::array<int, 3>& colour, int strength, int viewTerm) {
      for (int c = 0; c < 3; ++c) {
        int middle = (((255 - headroom[c]) - sum.highlight[c]) * (colour[c] + 1)) >> 8;
        if (viewAngle) middle = middle * (SpecularLookup(base[c], viewTerm, exponent) + 1) / 256;
        sum.highlight[c] += (middle * strength) >> 8;
      }
    };
    const bool useTable =
        frame.switches.aBuffer && (frame.switches.specularMode & 1) != 0 && frame.lights.size() > 1;
    for (size_t j = 0; j < frame.lights.size(); ++j) {
      const RenderLight& light = frame.lights[j];
      if (!light.enabled || !request.lightsAll || light.pixelDot == -1) continue;
      const LightKindOptions kind = KindOptionsOf(light.type);
      if (!kind.specular || light.noSpecular) continue;
      const Vector16 seen = kind.straightViewVector ? kStraightView : view;
      const Vector16 direction = light.pixelDirection;
      int t = 0;
      if (viewAngle) {
        Vector16 half = Sum(direction, view);
        NormalizeVector16(half);
        const int32_t d = DotProduct16(view, half);
        if (d < 0) continue;
        t = (d >> 5) / 2;
      }
      Vector16 reflected{Saturate<int16_t>(((second.x * light.pixelDot) >> 12) - direction.x),
                         Saturate<int16_t>(((second.y * light.pixelDot) >> 12) - direction.y),
                         Saturate<int16_t>(((second.z * light.pixelDot) >> 12) - direction.z)};
      NormalizeVector16(reflected);
      const int32_t c = DotProduct16(reflected, seen);
      const int32_t e = c + ((light.highlightSize * exponent * exponent) >> 7);
      if (e <= 0) continue;
      if (frame.switches.collectFlares && c > kFlareHighlight)
        ReportFlarePoint(frame, polygon, j, request.pixel);
      int64_t strength = int64_t{light.shadowVisibility} * request.specularLevel;
      if (e <= kFixedUnit) {
        const double angle = std::acos(std::clamp(e / 8191.0, -1.0, 1.0));
        const int mode = frame.switches.specularMode;
        if (mode & 1) {
          const double f = HighlightFalloff(useTable, exponent * angle);
          strength = (e * Truncate<int64_t>(f * strength)) >> 13;
        } else if (mode != 0) {
          strength = (AngleShadingTerm(exponent, angle) * strength) >> 16;
        } else {
          for (int n = exponent == 0 ? 3 : 8 * exponent; n > 0 && strength != 0; --n) {
            strength = (8 * int64_t{e} * strength) >> 16;
          }
        }
      }
      if (light.pixelDot < 512) strength = (light.pixelDot * strength) >> 9;
      strength >>= 8;
      if (strength == 0) continue;
      const int k = static_cast<int>(((strength + 1) * light.lightAmount) >> 8) + 1;
      const std::array<int, 3> colour = {light.colour[0], light.colour[1], light.colour[2]};
      for (int n = light.repeatCount * options.highlightRepeat; n > 0; --n) {
        addHighlight(colour, k, t);
      }
    }
    // The environment layer and the traced colour shine like one more light each.
    int t = 0;
    if (viewAngle) {
      const int32_t d = DotProduct16(view, second) >> 5;
      t = d > 0 ? d / 2 : 0;
    }
    if (request.environmentLayer) {
      const auto& e = request.environmentColour;
      addHighlight({e[2], e[1], e[0]}, request.specularLevel + 1, t);
    }
    if (request.rayTraced) {
      const auto& r = request.tracedColour;
      addHighlight({r[2], r[1], r[0]}, request.tracedTransparency + 1, t);
    }
  }

  PixelLight result;
  for (int c = 0; c < 3; ++c) {
    result.diffuse[c] = static_cast<uint8_t>(sum.diffuse[c]);
    result.highlight[c] = static_cast<uint8_t>(sum.highlight[c]);
  }
  return result;
}

}  // namespace loomcast
