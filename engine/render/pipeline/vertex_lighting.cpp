/*
 * Lights one surface point at a time from the enabled lights. The public entries differ in where
 * the direction to the eye comes from and in whether the result is kept; they meet in
 * `LightFromEye`. It passes over the lights once for the diffuse light, leaving a highlight factor
 * per light in `deferred_`, and a second time to lay those highlights over the finished diffuse
 * colour; texture-lit faces get theirs in the first pass. `deferred_` and the kept corners are
 * written during calls, so one lighter must not serve two threads at once.
 */
#include "engine/render/pipeline/vertex_lighting.h"

#include <algorithm>
#include <bit>
#include <new>

#include "engine/core/numeric.h"
#include "engine/core/stop_flag.h"
#include "engine/scene/engine_options.h"
#include "engine/scene/light/light.h"
#include "engine/shading/light/light_falloff.h"
#include "engine/shading/light/shading_tables.h"

namespace loomcast {

namespace {

using Channels = std::array<double, 3>;

Channels LightChannels(const RenderLight& light) {
  return {light.colour[0] / 255.0, light.colour[1] / 255.0, light.colour[2] / 255.0};
}

/// Unit vector from `from` to `to`; the plain difference when they meet.
Vec3d UnitDirection(Vec3d from, Vec3d to) {
  // A light exactly at the point gives a zero vector instead of a division by zero; its dot with
  // the normal is then 0, and the light is skipped.
  const Vec3d d = to - from;
  const double length = Length(d);
  return length > 0 ? d / length : d;
}

// Truncates rather than rounds: 0.5 gives 127. The lower bound still comes out as 0, since 0.003 *
// 255 is 0.765.
int ToByte(double value) { return Truncate(std::clamp(value, 0.003, 1.0) * 255); }

/// The side of the face that the eye looks at: -1 behind it.
double FaceSign(const Vec3d& eye, Vec3 faceNormal) {
  // A face seen exactly edge-on, with a dot of 0, counts as seen from the front.
  return Dot(eye, faceNormal.As<double>()) < 0 ? -1.0 : 1.0;
}

}  // namespace

// In perspective the eye is the origin of view space; otherwise the direction is the same for
// every point.
Vec3d ExactDirectionToEye(Vec3 point, bool perspective) {
  return perspective ? UnitDirection(point.As<double>(), {}) : Vec3d{0, 0, -1};
}

EyeFacing DirectionToEye(Vec3 point, Vec3 normal, bool perspective) {
  return FacingFrom(ExactDirectionToEye(point, perspective), normal);
}

// `lights_` only refers to the caller's lights, which must outlive the lighter. Colours, kinds and
// repeat factors are read once here, and neither lights nor settings are part of `CornerKey`, so a
// change to the lights needs a new lighter.
VertexLighter::VertexLighter(std::span<const RenderLight> lights,
                             const VertexLightingSettings& settings)
    : lights_(lights), settings_(settings), deferred_(lights.size()) {
  lightChannels_.reserve(lights.size());
  lightKinds_.reserve(lights.size());
  for (const RenderLight& light : lights) {
    lightChannels_.push_back(LightChannels(light));
    lightKinds_.push_back(KindOptionsOf(light.type));
  }
  diffuseRepeat_ = Options().render.diffuseRepeat;
  highlightRepeat_ = Options().render.highlightRepeat;
  const bool ambient = std::ranges::any_of(lights, [](const RenderLight& light) {
    return light.enabled && light.type == RenderLightType::Ambient;
  });
  // Must stay in step with the condition under which `LightFromEye` writes `second`: `LightCorner`
  // leaves the incoming value out of its key on the strength of this flag.
  secondFromAmbient_ = ambient && settings.fullQuality && !settings.pixelShading &&
                       settings.texturesOn && !settings.blackout && !settings.unlit;
}

VertexLight VertexLighter::Light(Vec3 point, Vec3 normal, Vec3 faceNormal, const FloatColour& base,
                                 uint32_t polygonTextureFlags, std::array<int32_t, 3> second) {
  // Goes through the float `toEye` and back to double, so that the result matches that of the
  // entries which are handed the rounded direction.
  const Vec3d eye = DirectionToEye(point, normal, settings_.perspective).toEye.As<double>();
  return LightFromEye(eye, point, normal, FaceSign(eye, faceNormal), base, polygonTextureFlags,
                      second);
}

VertexLight VertexLighter::LightCorner(uint16_t vertex, Vec3 toEye, Vec3 point, Vec3 normal,
                                       Vec3 faceNormal, const FloatColour& base,
                                       uint32_t polygonTextureFlags,
                                       std::array<int32_t, 3> second) {
  const Vec3d eye = toEye.As<double>();
  const double faceSign = FaceSign(eye, faceNormal);
  // A raised stop flag changes the result: it is worked out afresh, and not kept.
  if (EngineStopFlag::IsRaised()) {
    return LightFromEye(eye, point, normal, faceSign, base, polygonTextureFlags, second);
  }
  const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
  // The face normal is represented by its side alone, as the lighting uses nothing else of it.
  // Comparing bits keeps 0 and -0 apart, which can cost a recalculation but cannot return another
  // input's result.
  const CornerKey key{.normal = {bits(normal.x), bits(normal.y), bits(normal.z)},
                      .base = {bits(base[0]), bits(base[1]), bits(base[2]), bits(base[3])},
                      .textureFlags = polygonTextureFlags,
                      .second = secondFromAmbient_ ? std::array<int32_t, 3>{} : second,
                      .backOfFace = faceSign < 0};
  // From an empty vector, vertex 5 makes 6 slots and vertex 6 then makes 12.
  if (vertex >= keptCorners_.size()) {
    try {
      // Vertices come roughly in order: grow by doubling, not one at a time.
      keptCorners_.resize(std::max(size_t{vertex} + 1, 2 * keptCorners_.size()));
    } catch (const std::bad_alloc&) {
      // Without memory only the reuse is lost: this corner is lit without being kept.
      return LightFromEye(eye, point, normal, faceSign, base, polygonTextureFlags, second);
    }
  }
  KeptCorner& kept = keptCorners_[vertex];
  // The flag is needed besides the key, since an all-zero key would match a slot that was never
  // filled. There is one slot per vertex, so a corner with another key replaces the result before
  // it.
  if (kept.kept && kept.key == key) return kept.light;
  kept = {.kept = true,
          .key = key,
          .light = LightFromEye(eye, point, normal, faceSign, base, polygonTextureFlags, second)};
  return kept.light;
}

VertexLight VertexLighter::LightSeenAlong(Vec3 toEye, Vec3 point, Vec3 normal, Vec3 faceNormal,
                                          const FloatColour& base, uint32_t polygonTextureFlags,
                                          std::array<int32_t, 3> second) {
  const Vec3d eye = toEye.As<double>();
  return LightFromEye(eye, point, normal, FaceSign(eye, faceNormal), base, polygonTextureFlags,
                      second);
}

VertexLight VertexLighter::LightFromEye(const Vec3d& eye, Vec3 pointIn, Vec3 normalIn,
                                        double faceSign, const FloatColour& base,
                                        uint32_t polygonTextureFlags,
                                        std::array<int32_t, 3> second) {
  VertexLight result;
  result.second = second;
  if (settings_.blackout) {
    result.colour = {0, 0, 0, 255};
    return result;
  }
  // Decides which pass makes the highlights: when true, the first pass adds them straight to
  // `highlight` and the second is skipped.
  const bool textureLit = !settings_.pixelShading && (polygonTextureFlags & 0x1) != 0 &&
                          (polygonTextureFlags & 0x8) == 0;
  const Vec3d p = pointIn.As<double>(), n = normalIn.As<double>();
  const Channels b = {base[0], base[1], base[2]};
  Channels diffuse{}, highlight{};
  // Reads `highlight` by reference, so it has to run after the passes are done. `base[3]` is not
  // clamped and relies on being within 0..1.
  const auto finish = [&](const Channels& colour) {
    for (int c = 0; c < 3; ++c) result.colour[c] = static_cast<uint16_t>(ToByte(colour[c]));
    result.colour[3] = static_cast<uint16_t>(Truncate(base[3] * 255.0));
    if (settings_.fullQuality) {
      for (int c = 0; c < 3; ++c) result.highlight[c] = static_cast<uint16_t>(ToByte(highlight[c]));
    }
    return result;
  };
  if (settings_.unlit) return finish(b);

  const Vec3d straightView{0, 0, -1};
  const auto byteOf = [](double v) { return Truncate(v * 255); };
  // Both values outlive the light that sets them, so the order of the lights matters: a light
  // ahead of the ambient one reads angle 0.
  int ambientAngle = 0;
  Vec3d lastDirection{};

  // Diffuse light, and the highlights of texture-lit faces.
  for (size_t i = 0; i < lights_.size(); ++i) {
    const RenderLight& light = lights_[i];
    if (!light.enabled) continue;
    if (EngineStopFlag::IsRaised()) {
      result.highlight = {};
      result.colour = {0, 0, 0, 0};
      return result;
    }
    // Clears what the previous point left. Disabled lights keep an old factor, which the second
    // pass skips by testing `enabled` too.
    deferred_[i] = 0;
    const Channels& c = lightChannels_[i];
    const LightKindOptions& kind = lightKinds_[i];
    const Vec3d view = kind.straightViewVector ? straightView : eye;

    if (light.type == RenderLightType::Ambient) {
      if (settings_.angleTableShading) {
        const double facing = -Dot(eye, n);
        ambientAngle = facing > 0 ? Truncate(facing * 128) : 0;
        for (int ch = 0; ch < 3; ++ch) {
          diffuse[ch] += SpecularLookup(byteOf(b[ch]), ambientAngle, settings_.highlightExponent) *
                         c[ch] / 255;
        }
      } else {
        for (int ch = 0; ch < 3; ++ch) diffuse[ch] += b[ch] * c[ch];
      }
      if (settings_.fullQuality && !settings_.pixelShading && settings_.texturesOn) {
        // With base 0.8 and an ambient channel of 0.25, diffuse is 0.2 and 0.6 * 256 is stored as
        // 153. Diffuse light from lights earlier in the list is subtracted as well.
        for (int ch = 0; ch < 3; ++ch) result.second[ch] = Truncate((b[ch] - diffuse[ch]) * 256);
      }
      continue;
    }

    const Vec3d position = light.position.As<double>();
    Vec3d toLight;
    double spot = 1;
    switch (light.type) {
      case RenderLightType::Point:
        toLight = UnitDirection(p, position);
        break;
      case RenderLightType::Distant:
        // Used at the length it has: a direction that is not of unit length would scale the light.
        toLight = -light.distantDirection.As<double>();
        break;
      case RenderLightType::Spot:
        spot = SpotFactorToPoint(light, pointIn);
        if (spot <= 0) continue;
        toLight = UnitDirection(p, position);
        break;
      case RenderLightType::Ambient:
        continue;
    }
    lastDirection = toLight;
    const double nDotL = Dot(toLight, n) * faceSign;
    if (nDotL <= 0) continue;

    double k = 1;
    if (light.attenuates) {
      const double d = Length(p - position);
      k = d == 0 ? 1.0 : AttenuationFactor(light, d);
      // Tested before the spot factor goes in, so this cut-off depends on distance alone. It drops
      // the light's highlight along with its diffuse part.
      if (k <= 0.003) continue;
    }
    if (light.type == RenderLightType::Spot) k *= spot;
    const double w = k * nDotL;

    if (!settings_.angleTableShading && kind.diffuse && !light.noDiffuse) {
      for (int r = light.repeatCount * diffuseRepeat_; r > 0; --r) {
        // Each repeat closes part of the gap to the base colour, so repeats cannot overshoot it
        // while `c[ch] * w` is at most 1: with base 0.8 and a product of 0.5, diffuse goes 0, 0.4,
        // 0.6.
        for (int ch = 0; ch < 3; ++ch) diffuse[ch] += (b[ch] - diffuse[ch]) * c[ch] * w;
      }
    }

    if (!settings_.fullQuality || !(settings_.highlightStrength > 0)) continue;
    // `faceSign` is in `nDotL` already, so it cancels here and the mirrored direction is the same
    // for either side of the face.
    const Vec3d reflected = n * (2 * nDotL * faceSign) - toLight;
    const double r = Dot(reflected, view);
    if (r <= 0) continue;
    double h = Pow(r, settings_.highlightSize) * settings_.highlightStrength;
    if (h <= 0) continue;
    // Scaled by attenuation and spot but not by `nDotL`, unlike the diffuse weight.
    h *= k;
    if (!textureLit) {
      deferred_[i] = h;
      continue;
    }
    if (!kind.specular || light.noSpecular) continue;
    for (int rep = light.repeatCount * highlightRepeat_; rep > 0; --rep) {
      for (int ch = 0; ch < 3; ++ch) {
        const double amount =
            settings_.angleTableShading
                ? SpecularLookup(byteOf(b[ch]), ambientAngle, settings_.highlightExponent) / 255.0
                : c[ch];
        highlight[ch] += (1 - highlight[ch]) * amount * h;
      }
    }
  }

  // The other faces' highlights go on top of the diffuse colour, within what is left above it.
  if (!textureLit) {
    // Transparency thins the diffuse colour, which leaves more room for the highlight: diffuse 0.8
    // at transparency 0.5 counts as 0.4.
    Channels shown = diffuse;
    if (base[3] != 0) {
      for (double& ch : shown) ch *= 1 - base[3];
    }
    for (size_t i = 0; i < lights_.size(); ++i) {
      const RenderLight& light = lights_[i];
      const double h = deferred_[i];
      if (!light.enabled || h == 0) continue;
      int angle = 0;
      if (settings_.angleTableShading) {
        const Vec3d half = eye + lastDirection;
        // Opposite directions nearly cancel, and the sum could not be normalised.
        if (Dot(half, half) < 0.0001) continue;
        const double r = Dot(eye, half / Length(half));
        if (r <= 0) continue;
        angle = Truncate(r * 128);
      }
      const LightKindOptions& kind = lightKinds_[i];
      if (!kind.specular || light.noSpecular) continue;
      const Channels& c = lightChannels_[i];
      for (int rep = light.repeatCount * highlightRepeat_; rep > 0; --rep) {
        for (int ch = 0; ch < 3; ++ch) {
          const double amount =
              settings_.angleTableShading
                  ? SpecularLookup(byteOf(b[ch]), angle, settings_.highlightExponent) / 255.0 * h
                  : h * c[ch];
          // With 0.6 shown and an amount of 0.5, the highlight grows by 0.2, then by 0.1 on the
          // next repeat.
          highlight[ch] += (1 - (shown[ch] + highlight[ch])) * amount;
        }
      }
    }
  }
  if (!settings_.fullQuality) {
    for (int ch = 0; ch < 3; ++ch) diffuse[ch] += highlight[ch];
  }
  return finish(diffuse);
}

}  // namespace loomcast
