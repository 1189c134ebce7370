#include "engine/raster/ray/ray_hit_shading.h"

#include <algorithm>

#include "engine/core/host.h"
#include "engine/core/numeric.h"
#include "engine/raster/texture/footprint_sampler.h"
#include "engine/raster/texture/texture_layers.h"
#include "engine/shading/light/pixel_lighting.h"
#include "engine/shading/scan_records.h"
#include "engine/shading/shadow/shadow_map.h"
#include "engine/shading/texture/material_picture.h"

namespace loomcast {

namespace {

bool ShadeAlike(const std::array<RayShadingSample, 4>& samples) {
  const RayTriangle* first = samples[0].triangle;
  if (std::ranges::all_of(samples, [&](const RayShadingSample& s) { return s.triangle == first; }))
    return true;
  return std::ranges::all_of(samples, [&](const RayShadingSample& s) {
    return s.triangle->surface && first->surface &&
           SurfacesEqual(*first->surface, *s.triangle->surface);
  });
}

Vector16 Shifted(const std::array<int32_t, 3>& direction) {
  return {static_cast<int16_t>(direction[0] >> 16), static_cast<int16_t>(direction[1] >> 16),
          static_cast<int16_t>(direction[2] >> 16)};
}

/// How strongly a light other than the ambient one reaches the hit, 1..255 after the spot cone
/// and attenuation; nothing when it does not. Writes the light's pixel direction.
std::optional<int> LightAmount(ScanlineFrame& frame, RenderLight& light, size_t index,
                               const RayHitLighting& hit, const PointLightDirection*& listed) {
  int amount = 255;
  const bool perPixel = frame.switches.perPixelPointLights;
  if (light.type == RenderLightType::Spot || (light.type != RenderLightType::Distant && perPixel)) {
    // The direction the span shader set for the pixel being traced.
    Vector16 direction = Shifted(light.spanDirection);
    NormalizeVector16(direction);
    light.pixelDirection = direction;
  } else if (light.type == RenderLightType::Point) {
    if (!listed) return std::nullopt;
    light.pixelDirection = listed->direction;
    listed = listed->next;
  }
  if (light.attenuates) {
    amount = LightAttenuationAt(frame, hit.position, light, index);
    if (amount == 0) return std::nullopt;
  }
  if (light.type != RenderLightType::Spot) return amount;

  const int32_t t = SpotTermFixed(light);
  if (t < 0) {
    DebugMessage("dp<0\n");
    return std::nullopt;
  }
  if (t <= kFixedUnit) {
    amount = light.attenuates ? ((t >> 5) * (amount + 1)) >> 8 : t >> 5;
    if (amount == 0) return std::nullopt;
  }
  return amount;
}

/// How much of a light that casts shadows reaches the hit (eye space), 0..255. The jitter is that
/// of the first pixel: a hit has no pixel of its own.
uint8_t ShadowVisibilityAt(const ScanlineFrame& frame, const RenderLight& light, Vec3 position) {
  if (!light.castsShadow || !frame.switches.shadowsActive) return 255;
  return static_cast<uint8_t>(ShadowTest(frame, light, position, 0, 0));
}

/// A hit's own colour B, G, R, transparency, and the shares of the traced colour it passes on.
struct HitSurface {
  std::array<uint8_t, 4> colour{};
  uint16_t specularWeight = 0;
  uint16_t alphaWeight = 0;
};

uint32_t FlagField(const MaterialRenderRecord& material, MaterialFlagField field) {
  return static_cast<uint32_t>(ExtractBits(material.flags.Bits(), field.shift, field.width));
}

/// What a layer's picture gives its masks and factors: any of its alpha, specular or mask sources.
uint32_t LayerEffect(const MaterialRenderRecord& material) {
  return FlagField(material, kAlphaPartField) | FlagField(material, kAlphaSourceField) |
         FlagField(material, kSpecularSourceField) | FlagField(material, kMaskSourceField);
}

/// One layer sampled over the four hits as one footprint, as the span shader samples a pixel.
LayerPixelResult SampleHitLayer(const ScanlineFrame& frame, const SpanRecord& layer,
                                const MaterialRenderRecord& material,
                                const std::array<TexelPoint, 4>& raw) {
  const MaterialPicture picture = GetMaterialPicture(material);
  if (picture.IsEmpty()) return {};
  TextureSampleState state = LayerSampleState(material, layer, false);
  state.sampleLayer = true;
  state.mipPyramid = picture.mipPyramid;
  state.filter = picture.mipPyramid.empty() ? TextureFilter::Area : TextureFilter::Mip;
  state.colourWanted = (FlagField(material, kMappingKindField) | LayerEffect(material) |
                        FlagField(material, kAlphaModeField)) != 0;
  std::array<TexelPoint, 4> c = raw;
  if (!layer.flags.Has(LayerFlag::ThreeCoordinates)) {
    for (TexelPoint& p : c) {
      p = {static_cast<int32_t>((int64_t{picture.width - 1} * p.u) >> 8),
           static_cast<int32_t>((int64_t{picture.height - 1} * p.v) >> 8), 0};
    }
  }
  // The hits go round the footprint; the sampler takes opposite sides in pairs.
  Footprint footprint{c[0], c[1], c[3], c[2]};
  const FrameSwitches& switches = frame.switches;
  const FootprintRequest request{.filtered = switches.aBuffer && switches.filteredTextures,
                                 .blur = material.blur,
                                 .depth = material.samplingDepth,
                                 .layer = layer.partner ? &layer : nullptr};
  if (SampleTextureFootprint(*picture.picture, state, footprint, request) !=
      FootprintStatus::Done) {
    return {};
  }
  PixelLayerTotals unused;
  return LayerResult(state, material, *picture.picture, {.frame = frame}, unused, {});
}

/// The surface's texture layers over the four hits, laid over its colour as a pixel's are, with
/// the alpha and specular maps of the last layer that has them. Environment layers are the exits'.
void ShadeRayLayers(const ScanlineFrame& frame, const std::array<RayShadingSample, 4>& samples,
                    const RaySurface& surface, HitSurface& shade) {
  // A count from the file may pass the list and the table: only layers that exist are sampled.
  const size_t count = std::min<size_t>(
      static_cast<size_t>(std::max<int16_t>(surface.layerCount, 0)), kMaxPixelLayers);
  std::array<LayerPixelResult, kMaxPixelLayers> results{};
  const MaterialRenderRecord* last = nullptr;
  size_t n = 0;
  for (const SpanRecord* layer = surface.layers; layer && n < count; layer = layer->next, ++n) {
    if (layer->flags.Has(LayerFlag::ReflectionMapped)) continue;
    if (layer->materialIndex >= frame.materials.size()) continue;
    const MaterialRenderRecord& material = frame.materials[layer->materialIndex];
    last = &material;
    if (FlagField(material, kAlphaModeField) == 0 && LayerEffect(material) == 0) continue;
    std::array<TexelPoint, 4> raw;
    for (size_t k = 0; k < raw.size(); ++k) {
      raw[k] = InterpolateTriangleAttributes(*samples[k].triangle, samples[k].weights, n);
    }
    results[n] = SampleHitLayer(frame, *layer, material, raw);
  }
  const std::span<const LayerPixelResult> sampled(results.data(), n);

  const std::array<uint16_t, 3> rgb = CombineLayerColours(
      frame, surface.layers, sampled, {shade.colour[2], shade.colour[1], shade.colour[0]});
  for (size_t c = 0; c < 3; ++c) shade.colour[2 - c] = static_cast<uint8_t>(rgb[c]);

  if (!last || LayerEffect(*last) == 0) return;
  PixelLayerTotals totals;
  ApplyLayerFactors(frame, surface.layers, sampled, totals);
  uint8_t& alpha = shade.colour[3];
  if (totals.layerAlpha != 255) {
    alpha = static_cast<uint8_t>(255 - (((256 - alpha) * totals.layerAlpha) >> 8));
  }
  shade.alphaWeight = alpha;
  if (FlagField(*last, kSpecularSourceField) != 0) {
    // A specular map of 0 reflects nothing.
    const uint16_t s = totals.specularMapValue;
    shade.specularWeight =
        s == 0 ? uint16_t{0} : static_cast<uint16_t>((shade.specularWeight * (s + 1)) >> 8);
  }
}

}  // namespace

RayHitLight LightRayHit(ScanlineFrame& frame, const RayHitLighting& hit) {
  std::array<int, 3> lit{};
  const std::array<int, 3> colour = {hit.colour[0], hit.colour[1], hit.colour[2]};
  Vector16 normal = hit.normal;
  NormalizeVector16(normal);
  const bool spread = frame.softEdge.HasSpread();
  const PointLightDirection* listed = hit.lightDirections;

  for (size_t j = 0; j < frame.lights.size(); ++j) {
    RenderLight& light = frame.lights[j];
    if (!light.enabled) continue;
    light.pixelDot = -1;
    if (light.type == RenderLightType::Ambient) {
      for (int c = 0; c < 3; ++c) {
        lit[c] += ((colour[c] + 1) * light.colour[c]) >> 8;
        // What is reflected is not lit as well.
        if (hit.reflected) lit[c] = (lit[c] * (256 - hit.specularWeight)) >> 8;
      }
      continue;
    }

    const std::optional<int> amount = LightAmount(frame, light, j, hit, listed);
    if (!amount) continue;
    light.lightAmount = static_cast<uint8_t>(*amount);
    const int32_t dot = DotProduct16(normal, light.pixelDirection);
    int a = dot / 32;
    light.pixelDot = static_cast<int16_t>(a <= 0 ? -1 : dot);
    if (spread) a = frame.softEdge.Lookup(a < -255 || a > 255 ? 255 : a);
    if (a <= 0) continue;
    light.shadowVisibility = ShadowVisibilityAt(frame, light, hit.position);
    if (light.shadowVisibility == 0) continue;
    a = ((light.shadowVisibility + 1) * a) >> 8;

    const int w = (((a + 1) * *amount) >> 8) + 1;
    for (int c = 0; c < 3; ++c) {
      lit[c] += ((((colour[c] - lit[c]) * (light.colour[c] + 1)) >> 8) * w) >> 8;
    }
  }

  // The traced colour fills the room that the lit colour leaves, as far as the surface lets it.
  std::array<int, 3> added{};
  if (hit.specularWeight != 0 || hit.transmitted) {
    const int transparency = hit.colour[3];
    for (int c = 0; c < 3; ++c) {
      const int base = transparency == 0     ? lit[c]
                       : transparency == 255 ? 0
                                             : (lit[c] * (256 - transparency)) >> 8;
      const int traced = hit.tracedColour[c] + 1;
      if (hit.reflected) {
        added[c] += ((((255 - base - added[c]) * traced) >> 8) * (hit.specularWeight + 1)) >> 8;
      }
      if (hit.transmitted) {
        added[c] += ((((255 - base - added[c]) * traced) >> 8) * (hit.alphaWeight + 1)) >> 8;
      }
    }
  }

  RayHitLight result;
  for (int c = 0; c < 3; ++c) {
    result.lit[c] = static_cast<uint8_t>(lit[c]);
    result.added[c] = static_cast<uint8_t>(added[c]);
  }
  return result;
}

std::optional<std::array<uint8_t, 3>> ShadeRayHits(ScanlineFrame& frame,
                                                   const std::array<RayShadingSample, 4>& samples,
                                                   const TracedLight& traced) {
  if (!ShadeAlike(samples) || !samples[0].triangle->surface) return std::nullopt;
  const RaySurface& surface = *samples[0].triangle->surface;

  // One shading point for the footprint: the mean point and the mean normal.
  Vec3d normalSum, pointSum;
  for (const RayShadingSample& s : samples) {
    normalSum += s.normal.As<double>();
    pointSum += s.point.As<double>();
  }
  const Vec3d n = Normalized(normalSum) * kFixedUnit;
  HitSurface shade{.colour = surface.colour,
                   .specularWeight = Truncate<uint16_t>(surface.specular * 255),
                   .alphaWeight = Truncate<uint16_t>(surface.alpha * 255)};
  // A lone layer is the face's own colour already.
  if (surface.layerCount > 1) ShadeRayLayers(frame, samples, surface, shade);
  const std::array<uint8_t, 4>& own = shade.colour;
  RayHitLighting hit{
      .normal = {Truncate<int16_t>(n.x), Truncate<int16_t>(n.y), Truncate<int16_t>(n.z)},
      .colour = {own[2], own[1], own[0], own[3]},
      .specularWeight = shade.specularWeight,
      .alphaWeight = shade.alphaWeight,
      .reflected = !traced.transmitted,
      .transmitted = traced.transmitted,
      .tracedColour = {traced.colour[2], traced.colour[1], traced.colour[0]},
      .position = (pointSum * 0.25).As<float>(),
      .lightDirections = surface.lightDirections,
  };

  const RayHitLight light = LightRayHit(frame, hit);
  std::array<uint8_t, 3> bgr{};
  for (int c = 0; c < 3; ++c) {
    const int value = ((light.lit[c] * (256 - hit.alphaWeight)) >> 8) + light.added[c];
    bgr[static_cast<size_t>(2 - c)] = static_cast<uint8_t>(std::min(value, 255));
  }
  return bgr;
}

}  // namespace loomcast
