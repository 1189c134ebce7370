#include "engine/raster/texture/texture_layers.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/core/numeric.h"
#include "engine/shading/material/material_records.h"
#include "engine/shading/texture/material_picture.h"

namespace loomcast {
namespace {

uint32_t FlagBits(const MaterialRenderRecord& material) { return material.flags.Bits(); }

uint32_t Field(const MaterialRenderRecord& material, MaterialFlagField field) {
  return ExtractBits(FlagBits(material), field.shift, field.width);
}

/// The byte that a layer's masks and factors read: 1 and 3 the picture's alpha (red of a grey
/// picture), 2 the mean of its colour.
uint32_t AlphaSourceOf(const MaterialRenderRecord& material) {
  const uint32_t f = FlagBits(material);
  return (f >> 2 | f >> 6 | f >> 21 | f >> 23) & 3;
}

bool IsColourLayer(const MaterialRenderRecord& material) {
  return Field(material, kAlphaModeField) != 0;
}

bool IsAlphaLayer(const MaterialRenderRecord& material) {
  return Field(material, kAlphaSourceField) != 0;
}

/// The material of a layer; null when its index lies past the frame's table.
const MaterialRenderRecord* MaterialOf(const ScanlineFrame& frame, const SpanRecord& layer) {
  return layer.materialIndex < frame.materials.size() ? &frame.materials[layer.materialIndex]
                                                      : nullptr;
}

/// Where `target` stands in the list, which is also its result's index; -1 when absent.
int LayerIndex(const SpanRecord* layers, const SpanRecord* target) {
  int i = 0;
  for (const SpanRecord* layer = layers; layer; layer = layer->next, ++i) {
    if (layer == target) return i;
  }
  return -1;
}

/// The mask value of a layer's mask link, or nothing when it has none.
std::optional<int> MaskOf(const SpanRecord& layer, const SpanRecord* layers,
                          std::span<const LayerPixelResult> results) {
  if (!layer.partner) return std::nullopt;
  const int index = LayerIndex(layers, layer.partner);
  if (index < 0 || static_cast<size_t>(index) >= results.size()) return std::nullopt;
  return results[static_cast<size_t>(index)].MaskValue();
}

TexelWindow Ordered(TexelWindow w) {
  // A window from the file may run backwards; it stands for the same texels in order.
  if (w.x1 < w.x0) std::swap(w.x0, w.x1);
  if (w.y1 < w.y0) std::swap(w.y0, w.y1);
  return w;
}

/// A raw coordinate pair as a position in the layer's picture, 24.8 texels.
struct CornerMapping {
  const SpanRecord& layer;
  const MaterialRenderRecord& material;
  bool planar = false;  ///< Mapping kind 1: the material's own origin and size.
  int64_t width = 0;
  int64_t height = 0;

  TexelPoint Map(const TexelPoint& raw) const {
    // Positions across the texture: 65536 is all of it.
    const auto across = [](int32_t value, uint8_t shift, int32_t origin) {
      return static_cast<int64_t>(static_cast<int32_t>(
          static_cast<uint32_t>(value >> (shift & 31)) + static_cast<uint32_t>(origin)));
    };
    const int64_t u = across(raw.u, layer.shiftS, layer.texelMinS);
    const int64_t v = across(raw.v, layer.shiftT, layer.texelMinT);
    if (planar) {
      const std::array<int32_t, 4>& o = material.originAndExtent;
      return {Saturate<int32_t>((o[2] * u >> 8) + o[0]), Saturate<int32_t>((o[3] * v >> 8) + o[1]),
              0};
    }
    return {Saturate<int32_t>(width * u >> 8), Saturate<int32_t>(height * v >> 8), 0};
  }
};

/// The pixel's screen axes in texel space, for a bump layer's perturbation.
void SetBumpAxes(const Footprint& f, BumpAxisScales& scales, BumpScreenAxes& axes) {
  const auto axis = [](const TexelPoint& to, const TexelPoint& from, double& scale, double& u,
                       double& v) {
    if (scale == 0) return false;
    const double factor = 1 / (scale * 256);
    u = (int64_t{to.u} - from.u) * factor;
    v = (int64_t{to.v} - from.v) * factor;
    // Each use stores the factor back: a second bump layer of the pixel reads it inverted.
    scale = factor;
    return true;
  };
  if (scales.firstAlongTop) {
    (void)axis(f[2], f[0], scales.first, axes.au, axes.av);
  } else {
    (void)axis(f[3], f[1], scales.first, axes.au, axes.av);
  }
  const bool second = scales.secondAlongLeft ? axis(f[1], f[0], scales.second, axes.bu, axes.bv)
                                             : axis(f[3], f[2], scales.second, axes.bu, axes.bv);
  if (!second) axes.bu = axes.bv = 1.0;
}

/// `LayerResult`, built into the per-pixel layer walk.
[[gnu::always_inline]] inline LayerPixelResult ResultOfSample(
    const TextureSampleState& state, const MaterialRenderRecord& material, const ImageBase& picture,
    const PixelLayerSetup& setup, PixelLayerTotals& totals, LayerPixelResult result) {
  result.coverage = state.coverage;
  if (state.coverage == 0) {
    result.colour = {};
    result.alphaSource = 0;
    return result;
  }
  if (state.bumpKind != BumpKind::None) {
    ++totals.normalCount;
    totals.normalSum[0] += setup.pixelNormal.x;
    totals.normalSum[1] += setup.pixelNormal.y;
    totals.normalSum[2] += setup.pixelNormal.z;
  }
  const Pixel c = state.colour;
  result.colour = c;
  switch (AlphaSourceOf(material)) {
    case 2:
      result.alphaSource = static_cast<uint8_t>((c.blue + c.green + c.red) / 3);
      break;
    case 1:
    case 3:
      result.alphaSource = picture.GetPixelFormat().Code() == PixelCode::Grey8 ? c.red : c.alpha;
      break;
    default:
      break;
  }
  const uint32_t alphaMode = Field(material, kAlphaModeField);
  if (state.coverage == 255) {
    if (alphaMode != 3) result.colour.alpha = 255;
  } else {
    result.colour.alpha = alphaMode == 3
                              ? static_cast<uint8_t>(((state.coverage + 1) * c.alpha) >> 8)
                              : state.coverage;
  }
  return result;
}

}  // namespace

LayerPixelResult LayerResult(const TextureSampleState& state, const MaterialRenderRecord& material,
                             const ImageBase& picture, const PixelLayerSetup& setup,
                             PixelLayerTotals& totals, LayerPixelResult result) {
  return ResultOfSample(state, material, picture, setup, totals, result);
}

uint8_t LayerPixelResult::MaskValue() const {
  if (coverage == 0) return 255;
  if (coverage == 255) return alphaSource;
  return static_cast<uint8_t>((alphaSource * (coverage + 1) - coverage * 255 + 65025) >> 8);
}

TextureSampleState LayerSampleState(const MaterialRenderRecord& material, const SpanRecord& layer,
                                    bool mappedWrap) {
  const MaterialRenderFlags flags = material.flags;
  const bool wrap = layer.flags.Has(LayerFlag::MappedOrNegative);
  TextureSampleState state;
  state.tileWindow = Ordered(material.textureWindow);
  state.repeatWindow = Ordered(material.textureRectangle);
  const bool wrapInWindow = flags.Has(MaterialRenderFlag::WrapInWindow);
  const bool repeat = flags.Has(MaterialRenderFlag::RepeatWindow);
  state.wrapInWindow = wrapInWindow || (mappedWrap && wrap);
  state.repeat = repeat || (!mappedWrap && wrap);
  state.tiled = flags.Has(MaterialRenderFlag::Tiled) || wrap;
  state.bumpStrength = material.bumpStrength;
  state.sampleLayer = flags.Has(MaterialRenderFlag::SampleLayer);
  return state;
}

namespace {

/// The plan's picture and its sampling state, when it has a picture. `mappedWrap` as for
/// `LayerSampleState`.
void PlanPicture(LayerPlan& plan, bool mappedWrap) {
  plan.picture = GetMaterialPicture(*plan.material);
  if (plan.picture.IsEmpty()) return;
  plan.sampled = true;
  plan.texels.emplace(*plan.picture.picture);
  plan.state = LayerSampleState(*plan.material, *plan.layer, mappedWrap);
  plan.state.mipPyramid = plan.picture.mipPyramid;
  plan.state.filter = plan.picture.mipPyramid.empty() ? TextureFilter::Area : TextureFilter::Mip;
}

}  // namespace

LayerPlan PlanLayer(const ScanlineFrame& frame, const SpanRecord& layer) {
  LayerPlan plan;
  plan.layer = &layer;
  plan.material = MaterialOf(frame, layer);
  if (!plan.material) return plan;
  const MaterialRenderRecord& material = *plan.material;
  if (layer.flags.Has(LayerFlag::ReflectionMapped)) {
    // Sampled later, with environment coordinates.
    plan.environment = material.secondFlags.Has(MaterialSecondFlag::EnvironmentLayer);
    return plan;
  }
  plan.mappingKind = Field(material, kMappingKindField);
  plan.environment = plan.mappingKind != 0;
  PlanPicture(plan, plan.mappingKind != 0);
  if (!plan.sampled) return plan;
  plan.state.colourWanted =
      (plan.mappingKind | AlphaSourceOf(material) | Field(material, kAlphaModeField)) != 0;
  const int reduce = material.flags.Has(MaterialRenderFlag::FullPictureSize) ? 0 : 1;
  plan.width = static_cast<uint16_t>(plan.picture.width - reduce);
  plan.height = static_cast<uint16_t>(plan.picture.height - reduce);
  return plan;
}

namespace {

/// One planned layer's sample at the pixel.
/// Inline in the layer walk: as a call, its arguments and result cost a pixel as much as its work.
[[gnu::always_inline]] inline LayerPixelResult SampleLayer(const PixelLayerSetup& setup,
                                                           const LayerPlan& plan,
                                                           const LayerCorners& raw,
                                                           PixelLayerTotals& totals,
                                                           LayerPixelResult result) {
  const SpanRecord& layer = *plan.layer;
  const MaterialRenderRecord& material = *plan.material;
  // The raw coordinates mapped into the picture: the left side gives c1 (top) and c2, the
  // right side c3 (top) and c4, so that the bump axes c3 - c1 and c4 - c2 run the way the
  // screen's x does.
  Footprint footprint;
  if (layer.flags.Has(LayerFlag::ThreeCoordinates)) {
    footprint = {raw.left.top, raw.left.bottom, raw.right.top, raw.right.bottom};
  } else {
    const CornerMapping mapping{layer, material, plan.mappingKind == 1, plan.width, plan.height};
    footprint = {mapping.Map(raw.left.top), mapping.Map(raw.left.bottom),
                 mapping.Map(raw.right.top), mapping.Map(raw.right.bottom)};
  }
  const auto bump = setup.bumpLayersEnabled ? static_cast<BumpKind>(Field(material, kBumpKindField))
                                            : BumpKind::None;
  if (bump != BumpKind::None && setup.axisScales && setup.axes) {
    SetBumpAxes(footprint, *setup.axisScales, *setup.axes);
  }
  TextureSampleState state = plan.state;
  state.bumpKind = bump;
  state.pixelNormal = setup.pixelNormal;
  state.tangentU = setup.tangentU;
  state.tangentV = setup.tangentV;
  const FrameSwitches& switches = setup.frame.switches;
  const FootprintRequest request{.filtered = switches.aBuffer && switches.filteredTextures,
                                 .blur = material.blur,
                                 .depth = material.samplingDepth,
                                 .layer = layer.partner ? &layer : nullptr,
                                 .bumps = setup.bumps,
                                 .axes = setup.axes};
  // A failed sample leaves the state's coverage as the sampler left it.
  (void)SampleTextureFootprint(*plan.texels, state, footprint, request);
  return ResultOfSample(state, material, *plan.picture.picture, setup, totals, result);
}

}  // namespace

EnvironmentLayerPick SetupPixelLayers(const PixelLayerSetup& setup,
                                      std::span<const LayerPlan> plans,
                                      std::span<const LayerCorners> corners,
                                      std::span<LayerPixelResult> results,
                                      PixelLayerTotals& totals) {
  EnvironmentLayerPick environment;
  size_t i = 0;
  for (; i < plans.size() && i < results.size() && i < corners.size(); ++i) {
    const LayerPlan& plan = plans[i];
    LayerPixelResult& result = results[i];
    result.coverage = 0;
    result.colour = {};
    if (plan.environment) environment = {plan.layer, static_cast<int>(i)};
    if (plan.sampled) result = SampleLayer(setup, plan, corners[i], totals, result);
  }
  for (; i < results.size(); ++i) results[i] = {};
  return environment;
}

EnvironmentLayerPick SetupPixelLayers(const PixelLayerSetup& setup, const SpanRecord* layers,
                                      std::span<const LayerCorners> corners,
                                      std::span<LayerPixelResult> results,
                                      PixelLayerTotals& totals) {
  std::array<LayerPlan, kMaxPixelLayers> plans;
  size_t count = 0;
  for (const SpanRecord* layer = layers; layer && count < plans.size(); layer = layer->next) {
    plans[count++] = PlanLayer(setup.frame, *layer);
  }
  return SetupPixelLayers(setup, std::span<const LayerPlan>(plans.data(), count), corners, results,
                          totals);
}

namespace {

/// The window's fractions (0..65535 of the picture) placed at -2.0 .. 2.0 in 16.16, the whole
/// picture spanning that range round the origin.
int32_t PlaceFraction(int32_t fraction) {
  constexpr float kPerFraction = 1.0f / 65535;
  return Truncate<int32_t>(
      static_cast<double>(static_cast<uint16_t>(fraction)) * kPerFraction * 262144 - 131072);
}

/// A rectangle environment: the angles, a turn across and half a turn up, spread bilinearly over
/// the rectangle that the material's window names, then taken back across the picture and scaled
/// by its width and height less one, as the other mappings scale. No transform is set up for the
/// rectangle, so its points stand where they are placed, and the window's texels are the ones the
/// same window names in pixels.
///
/// `turn` is the whole turns to take off u: one for all corners of a footprint, so that a
/// footprint across u = 0 runs on past the rectangle's side instead of across the rectangle.
/// The samplers clip it to the window there; its centre stays inside.
TexelPoint RectangleEnvironmentPoint(const LayerPlan& plan, const TexelPoint& angles,
                                     int64_t turn) {
  const TexelWindow& window = plan.material->textureWindow;
  const double x0 = PlaceFraction(window.x0), y0 = PlaceFraction(window.y0);
  const double x1 = PlaceFraction(window.x1), y1 = PlaceFraction(window.y1);
  const double s = static_cast<double>(angles.u - turn) / 65536;
  const double t = angles.v / 65536.0;
  // The top side runs (x0, y0) to (x1, y0), the bottom (x0, y1) to (x1, y1).
  const int64_t x = Truncate<int32_t>(x0 + (x1 - x0) * s);
  const int64_t y = Truncate<int32_t>(y0 + (y1 - y0) * t);
  // Positions across the picture (65536 all of it), then 24.8 texels.
  const int64_t across = (x + 131072) >> 2, up = (y + 131072) >> 2;
  return {Saturate<int32_t>(across * plan.width >> 8), Saturate<int32_t>(up * plan.height >> 8), 0};
}

bool IsRectangleEnvironment(const LayerPlan& plan) {
  return plan.mappingKind == 1 && plan.material->flags.Has(MaterialRenderFlag::WindowInFractions);
}

/// Environment angles as a position in the layer's picture, 24.8 texels. `turn` as for
/// `RectangleEnvironmentPoint`.
TexelPoint EnvironmentPosition(const LayerPlan& plan, const TexelPoint& angles, int64_t turn) {
  const MaterialRenderRecord& material = *plan.material;
  if (IsRectangleEnvironment(plan)) return RectangleEnvironmentPoint(plan, angles, turn);
  if (plan.mappingKind == 1) {
    const std::array<int32_t, 4>& o = material.originAndExtent;
    return {Saturate<int32_t>((int64_t{angles.u} * o[2] >> 8) + o[0]),
            Saturate<int32_t>((int64_t{angles.v} * o[3] >> 8) + o[1]), 0};
  }
  return {Saturate<int32_t>(int64_t{angles.u} * plan.width >> 8),
          Saturate<int32_t>(int64_t{angles.v} * plan.height >> 8), 0};
}

}  // namespace

LayerPlan PlanEnvironmentLayer(const ScanlineFrame& frame, const SpanRecord& layer) {
  LayerPlan plan;
  plan.layer = &layer;
  plan.material = MaterialOf(frame, layer);
  if (!plan.material) return plan;
  plan.environment = true;
  plan.mappingKind = Field(*plan.material, kMappingKindField);
  // Whatever the mapping, a layer's wrap bit wraps in the window.
  PlanPicture(plan, true);
  if (!plan.sampled) return plan;
  plan.state.colourWanted = plan.mappingKind != 0;
  plan.width = static_cast<uint16_t>(plan.picture.width - 1);
  plan.height = static_cast<uint16_t>(plan.picture.height - 1);
  if (IsRectangleEnvironment(plan)) {
    // The window is kept in fractions for the mapping, which already places the footprint in it
    // and goes round the turn; the samplers only clip to the window's texels.
    plan.state.tileWindow = Ordered(
        WindowInPixels(plan.material->textureWindow, plan.picture.width, plan.picture.height));
    plan.state.wrapInWindow = false;
    plan.state.tiled = false;
  }
  return plan;
}

LayerPixelResult SampleEnvironmentLayer(const PixelLayerSetup& setup, const LayerPlan& plan,
                                        const EnvironmentFootprint& angles,
                                        const SpanRecord* layers,
                                        std::span<const LayerPixelResult> results) {
  LayerPixelResult result;
  if (!plan.sampled) return result;
  const SpanRecord& layer = *plan.layer;
  const MaterialRenderRecord& material = *plan.material;
  const bool three = layer.flags.Has(LayerFlag::ThreeCoordinates);
  Footprint footprint;
  // The whole turns that bring the footprint's centre into 0 .. 65535.
  const int64_t sumU = int64_t{angles[0].u} + angles[1].u + angles[2].u + angles[3].u;
  const int64_t turn = (sumU >> 2) & ~int64_t{0xFFFF};
  for (size_t k = 0; k < footprint.size(); ++k) {
    footprint[k] = EnvironmentPosition(plan, angles[k], turn);
    // The lookup's third value repeats u.
    footprint[k].w = three ? angles[k].u : 0;
  }
  TextureSampleState state = plan.state;
  state.bumpKind = BumpKind::None;
  const FrameSwitches& switches = setup.frame.switches;
  const FootprintRequest request{.filtered = switches.aBuffer && switches.filteredTextures,
                                 .blur = material.blur,
                                 .depth = material.samplingDepth};
  // A failed sample leaves the state's coverage as the sampler left it.
  (void)SampleTextureFootprint(*plan.texels, state, footprint, request);
  result.coverage = state.coverage;
  if (state.coverage == 0) return result;
  result.colour = state.colour;
  if (state.coverage != 255) {
    result.colour.alpha = static_cast<uint8_t>((state.coverage * (result.colour.alpha + 1)) >> 8);
  }
  if (layer.partner) ApplyLayerMask(layer, layers, results, result);
  return result;
}

void ApplyLayerMask(const SpanRecord& layer, const SpanRecord* layers,
                    std::span<const LayerPixelResult> results, LayerPixelResult& target) {
  const std::optional<int> mask = MaskOf(layer, layers, results);
  if (!mask) return;
  if (*mask == 0) {
    target.colour = {};
    return;
  }
  const auto scale = [m = *mask](uint8_t x) { return static_cast<uint8_t>((x * (m + 1)) >> 8); };
  Pixel& c = target.colour;
  c = {scale(c.blue), scale(c.green), scale(c.red), scale(c.alpha)};
}

std::array<uint16_t, 3> CombineLayerColours(const ScanlineFrame& frame, const SpanRecord* layers,
                                            std::span<const LayerPixelResult> results,
                                            std::array<uint8_t, 3> base) {
  std::array<int32_t, 3> sum{};  // R, G, B
  int32_t opacity = 0;
  size_t i = 0;
  for (const SpanRecord* layer = layers; layer && i < results.size(); layer = layer->next, ++i) {
    const MaterialRenderRecord* material = MaterialOf(frame, *layer);
    if (!material || !IsColourLayer(*material)) break;
    Pixel c = results[i].colour;
    int32_t alpha = c.alpha;
    if (const std::optional<int> mask = MaskOf(*layer, layers, results)) {
      alpha = *mask == 0 ? 0 : ((*mask + 1) * alpha) >> 8;
    }
    // Each layer takes its share of what the layers before it left uncovered.
    int32_t a = alpha == 0 ? 0 : ((alpha + 1) * (255 - opacity)) >> 8;
    std::array<int32_t, 3> rgb{c.red, c.green, c.blue};
    if (alpha == 0 || a == 0) {
      rgb = {};
      a = 0;
    } else if (a != 255) {
      for (int32_t& x : rgb) x = ((x + 1) * a) >> 8;
    }
    for (size_t k = 0; k < 3; ++k) sum[k] += rgb[k];
    opacity += a;
    if (opacity == 255) break;
  }
  if (opacity != 255) {
    const int32_t rest = 256 - opacity;
    for (size_t k = 0; k < 3; ++k) sum[k] += (base[k] * rest) >> 8;
  }
  std::array<uint16_t, 3> out{};
  for (size_t k = 0; k < 3; ++k) out[k] = static_cast<uint16_t>(std::clamp(sum[k], 0, 255));
  return out;
}

void ApplyLayerFactors(const ScanlineFrame& frame, const SpanRecord* layers,
                       std::span<const LayerPixelResult> results, PixelLayerTotals& totals) {
  size_t i = 0;
  for (const SpanRecord* layer = layers; layer && i < results.size(); layer = layer->next, ++i) {
    const MaterialRenderRecord* material = MaterialOf(frame, *layer);
    if (!material) continue;
    const LayerPixelResult& r = results[i];
    const std::optional<int> mask = MaskOf(*layer, layers, results);
    if (IsAlphaLayer(*material)) {
      int32_t e = (r.alphaSource * r.coverage) >> 8;
      if (mask) e = ((e * (*mask + 1)) >> 8) - *mask + 255;
      totals.layerAlpha = static_cast<uint16_t>(
          e <= 0 || totals.layerAlpha == 0 ? 0 : ((totals.layerAlpha + 1) * e) >> 8);
    }
    const bool specular = layer->flags.Has(LayerFlag::SpecularMapSource);
    const bool selfLit = layer->flags.Has(LayerFlag::MaskSource);
    if (!specular && !selfLit) continue;
    int32_t d = r.alphaSource;
    if (mask) d = d == 0 || *mask == 0 ? 0 : ((*mask + 1) * d) >> 8;
    if (specular) {
      totals.specularMapValue = static_cast<uint16_t>(
          d == 0 || totals.specularMapValue == 0 ? 0 : ((totals.specularMapValue + 1) * d) >> 8);
    }
    if (selfLit && totals.selfIllumination != 255 && d != 0) {
      totals.selfIllumination = static_cast<uint16_t>(totals.selfIllumination +
                                                      (((256 - totals.selfIllumination) * d) >> 8));
    }
  }
}

}  // namespace loomcast
