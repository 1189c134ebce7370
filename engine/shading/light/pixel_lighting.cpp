#include "engine/shading/light/pixel_lighting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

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
/// The same as a float cosine.
constexpr double kFlareCosine = 0.9856;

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

/// The diffuse value 0..255 of a light after the second-normal rules, or nothing when the light
/// does not reach the pixel. `term(second)` gives the term of the first or the second normal.
template <typename Term>
std::optional<int> ReachingDiffuse(Term term, bool useSecondNormal, bool spread) {
  DiffuseTerm first = term(false);
  if (!useSecondNormal) return first.reaches ? std::optional(first.value) : std::nullopt;
  if (!first.reaches && !spread) return std::nullopt;
  const DiffuseTerm second = term(true);
  return second.reaches ? std::optional(second.value) : std::nullopt;
}

/// The view-angle shading index 0..127 of a normal seen along `view`.
int ViewAngleTerm(Vector16 view, Vector16 normal) {
  const int32_t d = DotProduct16(view, normal) >> 5;
  return d > 0 ? d / 2 : 0;
}

/// The ambient entry's share of the base colour.
void AddAmbient(Accumulators& sum, const RenderLight& light, const std::array<int, 3>& base,
                const PixelLightRequest& request, bool viewAngle, int viewTerm, int exponent) {
  for (int c = 0; c < 3; ++c) {
    const int lit = viewAngle ? SpecularLookup(base[c], viewTerm, exponent) : base[c];
    sum.diffuse[c] += ((lit + 1) * light.colour[c]) >> 8;
    if (request.environmentLayer)
      sum.diffuse[c] = sum.diffuse[c] * (256 - request.specularLevel) / 256;
  }
  if (request.selfIllumination != 0) {
    const int i = request.selfIllumination + 1;
    for (int c = 0; c < 3; ++c) sum.diffuse[c] += ((base[c] - sum.diffuse[c]) * i) >> 8;
  }
}

/// One light's diffuse value `v` (0..255) moves the colour toward the base colour.
void AddDiffuse(Accumulators& sum, const RenderLight& light, const std::array<int, 3>& base, int v,
                bool viewAngle) {
  const LightKindOptions kind = KindOptionsOf(light.type);
  if (!kind.diffuse || light.noDiffuse || viewAngle) return;
  const int w = (((v + 1) * light.lightAmount) >> 8) + 1;
  for (int n = light.repeatCount * Options().render.diffuseRepeat; n > 0; --n) {
    for (int c = 0; c < 3; ++c)
      sum.diffuse[c] = Toward(sum.diffuse[c], base[c], light.colour[c], w);
  }
}

/// How far a light's highlight size widens the highlight, in 8191-unit cosine: size x exponent
/// squared / 128. Widened, since a large size from the file times a large exponent passes 31 bits.
int64_t HighlightWidening(const RenderLight& light, int exponent) {
  return (int64_t{light.highlightSize} * exponent * exponent) >> 7;
}

/// The highlight law's cosine e in the forms that the falloff modes take it.
struct HighlightCosine {
  double unit = 0;        ///< e, at most 1.
  double product = 0;     ///< What the exponential falloff multiplies by e with.
  int64_t sixteenth = 0;  ///< e in 16-bit units, for the repeated product.
};

/// The highlight strength after the falloff of the scene's specular mode.
int64_t HighlightFalloffStrength(const ScanlineFrame& frame, int exponent, HighlightCosine e,
                                 int64_t strength) {
  const double angle = std::acos(std::clamp(e.unit, -1.0, 1.0));
  const int mode = frame.switches.specularMode;
  if (mode & 1) {
    const bool useTable = frame.switches.aBuffer && frame.lights.size() > 1;
    const double f = HighlightFalloff(useTable, exponent * angle);
    return Truncate<int64_t>(e.product * Truncate<int64_t>(f * strength));
  }
  if (mode != 0) return (AngleShadingTerm(exponent, angle) * strength) >> 16;
  for (int n = exponent == 0 ? 3 : 8 * exponent; n > 0 && strength != 0; --n) {
    strength = (e.sixteenth * strength) >> 16;
  }
  return strength;
}

/// Highlights share the room that the diffuse colour leaves below 255.
class HighlightRoom {
 public:
  HighlightRoom(Accumulators& sum, const std::array<int, 3>& base, int transparency, bool viewAngle,
                int exponent)
      : sum_(sum), base_(base), viewAngle_(viewAngle), exponent_(exponent) {
    for (int c = 0; c < 3; ++c) {
      headroom_[c] = transparency == 0     ? sum.diffuse[c]
                     : transparency == 255 ? 0
                                           : (sum.diffuse[c] * (256 - transparency)) >> 8;
    }
  }

  void Add(const std::array<int, 3>& colour, int strength, int viewTerm) {
    for (int c = 0; c < 3; ++c) {
      int middle = (((255 - headroom_[c]) - sum_.highlight[c]) * (colour[c] + 1)) >> 8;
      if (viewAngle_) middle = middle * (SpecularLookup(base_[c], viewTerm, exponent_) + 1) / 256;
      sum_.highlight[c] += (middle * strength) >> 8;
    }
  }

  /// A light's final strength, after the terminator, gives `repeats` steps of its colour.
  void AddLight(const RenderLight& light, int64_t strength, int viewTerm) {
    strength >>= 8;
    if (strength == 0) return;
    const int k = static_cast<int>(((strength + 1) * light.lightAmount) >> 8) + 1;
    const std::array<int, 3> colour = {light.colour[0], light.colour[1], light.colour[2]};
    for (int n = light.repeatCount * Options().render.highlightRepeat; n > 0; --n) {
      Add(colour, k, viewTerm);
    }
  }

  /// The environment layer and the traced colour shine like one more light each.
  void AddSurfaceSources(const PixelLightRequest& request, int viewTerm) {
    if (request.environmentLayer) {
      const auto& e = request.environmentColour;
      Add({e[2], e[1], e[0]}, request.specularLevel + 1, viewTerm);
    }
    if (request.rayTraced) {
      const auto& r = request.tracedColour;
      Add({r[2], r[1], r[0]}, request.tracedTransparency + 1, viewTerm);
    }
  }

 private:
  Accumulators& sum_;
  const std::array<int, 3>& base_;
  std::array<int, 3> headroom_{};
  bool viewAngle_;
  int exponent_;
};

PixelLight ToBytes(const Accumulators& sum) {
  PixelLight result;
  for (int c = 0; c < 3; ++c) {
    result.diffuse[c] = static_cast<uint8_t>(sum.diffuse[c]);
    result.highlight[c] = static_cast<uint8_t>(sum.highlight[c]);
  }
  return result;
}

bool HighlightsWanted(const PixelLightRequest& request) {
  return request.specularLevel != 0 || request.rayTraced;
}

/// The step 0..254 of a light's attenuation at squared distance `d2` from it.
int AttenuationStepAt(const ScanlineFrame& frame, const RenderLight& light, size_t lightIndex,
                      double d2) {
  if (light.attenuationCoefficient == 0) return 0;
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
  return AttenuationStep(light, std::sqrt(d2));
}

/// A 16-bit unit vector as a float unit vector.
Vec3d UnitOf(Vector16 v) {
  return Normalized(
      Vec3d{static_cast<double>(v.x), static_cast<double>(v.y), static_cast<double>(v.z)});
}

Vector16 Unit16(Vec3d v) { return ToVector16(v.x, v.y, v.z); }

}  // namespace

Vec3 ScaleEyeVector(const ScanlineFrame& frame, Vec3 eye) {
  const LightingProjection& p = frame.lighting;
  return MakeVec3(eye.x * p.factorX, eye.y * p.factorY, eye.z * p.factorZ);
}

int LightAttenuationAt(const ScanlineFrame& frame, Vec3 point, const RenderLight& light,
                       size_t lightIndex) {
  const Vec3 d = point - light.position;
  const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
  return AttenuationStepAt(frame, light, lightIndex, d2);
}

LightDirection LightDirectionAndAttenuation(const ScanlineFrame& frame, const RenderLight& light,
                                            Vec3 point, size_t lightIndex) {
  const Vec3d d = point.As<double>() - light.position.As<double>();
  const double d2 = Dot(d, d);
  // A light at the point itself has no direction.
  return {.direction = d2 > 0 ? d / std::sqrt(d2) : Vec3d{},
          .step = AttenuationStepAt(frame, light, lightIndex, d2)};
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
  const int viewTerm = viewAngle ? ViewAngleTerm(view, second) : 0;
  const bool spread = frame.softEdge.HasSpread();

  // Diffuse pass.
  const PointLightDirection* listed = polygon.pointLights;
  for (size_t j = 0; j < frame.lights.size(); ++j) {
    RenderLight& light = frame.lights[j];
    if (!light.enabled || !request.lightsAll) continue;
    light.pixelDot = -1;
    if (light.type == RenderLightType::Ambient) {
      AddAmbient(sum, light, base, request, viewAngle, viewTerm, exponent);
      continue;
    }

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

    const auto term = [&](bool useSecond) {
      const int32_t dot = DotProduct16(useSecond ? second : normal, direction);
      int v = dot / 32;
      light.pixelDot = static_cast<int16_t>(v <= 0 ? -1 : dot);
      if (spread) v = frame.softEdge.Lookup(v < -255 || v > 255 ? 255 : v);
      return DiffuseTerm{v, v > 0};
    };
    const std::optional<int> v = ReachingDiffuse(term, request.useSecondNormal, spread);
    if (!v) {
      light.pixelDot = -1;
      continue;
    }
    // Shadow maps are not made yet: every light is unshadowed.
    light.shadowVisibility = 255;
    AddDiffuse(sum, light, base, *v, viewAngle);
  }

  // Highlights, within the room that the diffuse colour leaves.
  if (!HighlightsWanted(request)) return ToBytes(sum);
  HighlightRoom room(sum, base, request.base[3], viewAngle, exponent);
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
    const int32_t e = Saturate<int32_t>(c + HighlightWidening(light, exponent));
    if (e <= 0) continue;
    if (frame.switches.collectFlares && c > kFlareHighlight)
      ReportFlarePoint(frame, polygon, j, request.pixel);
    int64_t strength = int64_t{light.shadowVisibility} * request.specularLevel;
    if (e <= kFixedUnit) {
      strength = HighlightFalloffStrength(
          frame, exponent, {.unit = e / 8191.0, .product = e / 8192.0, .sixteenth = 8 * int64_t{e}},
          strength);
    }
    if (light.pixelDot < 512) strength = (light.pixelDot * strength) >> 9;
    room.AddLight(light, strength, t);
  }
  room.AddSurfaceSources(request, viewTerm);
  return ToBytes(sum);
}

PixelLight LightScreenPixel(ScanlineFrame& frame, const ScanPolygon& polygon,
                            PixelLightRequest& request) {
  const bool reversed = polygon.flags.Has(ScanPolygonFlag::NormalReversed);
  const bool viewAngle = polygon.flags.Has(ScanPolygonFlag::ViewAngleShading);
  const int exponent = polygon.highlightExponent;
  const std::array<int, 3> base = {request.base[0], request.base[1], request.base[2]};
  Accumulators sum;

  // The eye point under the pixel, made when a light first needs it.
  std::optional<Vec3> eyePoint;
  const auto eye = [&] {
    if (!eyePoint) eyePoint = ScreenToEye16(frame, request.pixel);
    return *eyePoint;
  };

  // Normals and the view in floats; their 16-bit forms for the view-angle terms.
  const Vector16 normal16 = reversed ? Negated(request.normal) : request.normal;
  const Vec3d normal = UnitOf(normal16);
  Vec3d second = normal;
  if (request.useSecondNormal) {
    Vector16 unitNormal = normal16;
    NormalizeVector16(unitNormal);
    Vector16 sum16 =
        Sum(reversed ? Negated(request.secondNormal) : request.secondNormal, unitNormal);
    NormalizeVector16(sum16);
    request.secondNormal = sum16;
    second = UnitOf(sum16);
  }
  const Vec3d view = UnitOf(ViewDirection(frame, request.pixel.x, request.pixel.y));
  const Vector16 view16 = Unit16(view);
  const int viewTerm = viewAngle ? ViewAngleTerm(view16, Unit16(second)) : 0;
  const bool spread = frame.softEdge.HasSpread();

  // Diffuse pass.
  const PointLightDirection* listed = polygon.pointLights;
  for (size_t j = 0; j < frame.lights.size(); ++j) {
    RenderLight& light = frame.lights[j];
    if (!light.enabled || !request.lightsAll) continue;
    light.pixelDot = -1;
    light.pixelCosine = -1;
    if (light.type == RenderLightType::Ambient) {
      AddAmbient(sum, light, base, request, viewAngle, viewTerm, exponent);
      continue;
    }

    // The direction from the light to the pixel, and the light's attenuation there.
    int amount = 255;
    Vec3d direction;
    const bool fromPosition =
        light.type == RenderLightType::Spot ||
        (light.type == RenderLightType::Point && frame.switches.perPixelPointLights);
    if (!fromPosition) {
      if (light.type == RenderLightType::Distant) {
        direction = light.distantDirection.As<double>();
      } else {
        // One direction per point light, in table order; a list that runs short lights no further.
        if (!listed) continue;
        direction = UnitOf(listed->direction);
        listed = listed->next;
      }
      if (light.attenuates) amount = LightAttenuationAt(frame, eye(), light, j);
    } else if (light.attenuates) {
      const LightDirection toPixel = LightDirectionAndAttenuation(frame, light, eye(), j);
      direction = toPixel.direction;
      amount = toPixel.step;
    } else {
      direction = UnitDirection(light.position.As<double>(), eye().As<double>());
    }
    light.pixelUnitDirection = direction.As<float>();
    light.pixelDirection = Unit16(direction);
    if (amount == 0) continue;

    if (light.type == RenderLightType::Spot) {
      const double f = SpotFactor(light, light.pixelUnitDirection);
      if (f < 0) continue;
      if (f > 1) {
        amount = light.attenuates ? amount : 255;
      } else {
        const int cone = Truncate(f * 255);
        amount = light.attenuates ? ((amount + 1) * cone) >> 8 : cone;
        if (amount == 0) continue;
      }
    }
    light.lightAmount = static_cast<uint8_t>(std::clamp(amount, 0, 255));

    const auto term = [&](bool useSecond) {
      const double cosine = Dot(useSecond ? second : normal, direction);
      int v = Truncate(cosine * 255);
      light.pixelCosine = v <= 0 ? -1.0f : static_cast<float>(cosine);
      if (spread) v = frame.softEdge.Lookup(v < -255 || v > 255 ? 255 : v);
      return DiffuseTerm{v, v > 0};
    };
    const std::optional<int> v = ReachingDiffuse(term, request.useSecondNormal, spread);
    if (!v) {
      light.pixelCosine = -1;
      continue;
    }
    // A light that reaches only through the soft edge gives no highlight.
    light.pixelDot = light.pixelCosine > 0 ? Truncate<int16_t>(light.pixelCosine * kFixedUnit) : -1;
    // Shadow maps are not made yet: every light is unshadowed.
    light.shadowVisibility = 255;
    AddDiffuse(sum, light, base, *v, viewAngle);
  }

  // Highlights, within the room that the diffuse colour leaves.
  if (!HighlightsWanted(request)) return ToBytes(sum);
  HighlightRoom room(sum, base, request.base[3], viewAngle, exponent);
  for (size_t j = 0; j < frame.lights.size(); ++j) {
    const RenderLight& light = frame.lights[j];
    if (!light.enabled || !request.lightsAll || !(light.pixelCosine > 0)) continue;
    const LightKindOptions kind = KindOptionsOf(light.type);
    if (!kind.specular || light.noSpecular) continue;
    const Vec3d seen = kind.straightViewVector ? Vec3d{0, 0, 1} : view;
    const Vec3d direction = light.pixelUnitDirection.As<double>();
    int t = 0;
    if (viewAngle) {
      Vector16 half = Sum(light.pixelDirection, view16);
      NormalizeVector16(half);
      const int32_t d = DotProduct16(view16, half);
      if (d < 0) continue;
      t = (d >> 5) / 2;
    }
    const double cosine = light.pixelCosine;
    const Vec3d reflected = Normalized(second * (2 * cosine) - direction);
    const double c = Dot(reflected, seen);
    const double e = c + HighlightWidening(light, exponent) / 8191.0;
    if (e <= 0) continue;
    if (frame.switches.collectFlares && c > kFlareCosine)
      ReportFlarePoint(frame, polygon, j, request.pixel);
    int64_t strength = int64_t{light.shadowVisibility} * request.specularLevel;
    if (e <= 1) {
      strength = HighlightFalloffStrength(
          frame, exponent, {.unit = e, .product = e, .sixteenth = Truncate<int64_t>(e * 65535)},
          strength);
    }
    if (cosine < 0.0625) strength = Truncate<int64_t>(cosine * 16 * strength);
    room.AddLight(light, strength, t);
  }
  room.AddSurfaceSources(request, viewTerm);
  return ToBytes(sum);
}

}  // namespace loomcast
