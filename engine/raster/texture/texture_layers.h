// A polygon's texture layers at one pixel: each layer's sample over the pixel's footprint, and the
// combination of the samples into the pixel's colour, alpha and lighting factors.
//
// The span shaders evaluate each layer's raw texture coordinates at the pixel's left and right
// side (top and bottom boundary of the footprint); `SetupPixelLayers` maps them into the layer's
// picture and samples the footprint. Results are indexed by the layer's position in the polygon's
// layer list.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/raster/texture/footprint_sampler.h"
#include "engine/shading/frame_state.h"
#include "engine/shading/scan_records.h"
#include "engine/shading/texture/material_picture.h"

namespace loomcast {

/// The most layers a polygon samples; layers past it are left out.
inline constexpr int kMaxPixelLayers = 64;

/// One layer's sample at a pixel: B, G, R, A, the byte that masks and factors read, and how much
/// of the footprint lay on the texture (255 all of it).
struct LayerPixelResult {
  Pixel colour;
  uint8_t alphaSource = 0;
  uint8_t coverage = 0;

  /// 255 (no masking) when the layer missed the pixel; its alpha source blended with 255 by the
  /// uncovered share otherwise.
  uint8_t MaskValue() const;
};

/// What a pixel's layers add up to beside its colour.
struct PixelLayerTotals {
  std::array<int32_t, 3> normalSum{};
  int32_t normalCount = 0;
  uint16_t specularMapValue = 255;
  uint16_t selfIllumination = 0;
  uint16_t layerAlpha = 255;
};

/// A layer's raw coordinates at one side of the pixel: top and bottom of the footprint.
struct LayerSide {
  TexelPoint top;
  TexelPoint bottom;
};

/// One layer's raw coordinates at the pixel's left and right side.
struct LayerCorners {
  LayerSide left;
  LayerSide right;
};

/// How the pixel's screen axes become bump axes: the footprint's scale along each axis and which
/// of its sides each axis follows. Each use replaces a scale by 1 / (scale x 256).
struct BumpAxisScales {
  double first = 1;
  double second = 1;
  /// The first axis runs along the footprint's top (c1 to c3) rather than its bottom (c2 to c4).
  bool firstAlongTop = false;
  /// The second axis runs down its left side (c1 to c2) rather than its right (c3 to c4).
  bool secondAlongLeft = false;
};

struct PixelLayerSetup {
  const ScanlineFrame& frame;
  /// The object's bump layers are honoured.
  bool bumpLayersEnabled = true;
  Vector16 pixelNormal;
  Vector16 tangentU;
  Vector16 tangentV;
  BumpAxisScales* axisScales = nullptr;
  PixelBumps* bumps = nullptr;
  BumpScreenAxes* axes = nullptr;
};

/// The pixel's environment layer, sampled later with environment coordinates; null when none.
struct EnvironmentLayerPick {
  const SpanRecord* layer = nullptr;
  int index = -1;
};

/// What sampling a layer takes from its material and picture, the same for every pixel of a
/// frame: its sampling state, and its picture with the size that coordinates are mapped by.
struct LayerPlan {
  const SpanRecord* layer = nullptr;
  /// Null when the layer's material index lies past the frame's table.
  const MaterialRenderRecord* material = nullptr;
  MaterialPicture picture;
  /// The picture as the samplers read it, when the layer is sampled.
  std::optional<SampledPicture> texels;
  TextureSampleState state;
  uint32_t mappingKind = 0;
  /// Picture width and height less one unless the material maps by the full size.
  uint16_t width = 0;
  uint16_t height = 0;
  /// The layer becomes the pixel's environment layer.
  bool environment = false;
  /// It is sampled with the pixel's own coordinates: it has a picture and is no reflection.
  bool sampled = false;
};
LayerPlan PlanLayer(const ScanlineFrame& frame, const SpanRecord& layer);

/// Samples every layer of the list (at most `results.size()` and `corners.size()`) at the pixel.
EnvironmentLayerPick SetupPixelLayers(const PixelLayerSetup& setup,
                                      std::span<const LayerPlan> plans,
                                      std::span<const LayerCorners> corners,
                                      std::span<LayerPixelResult> results,
                                      PixelLayerTotals& totals);
/// The same, planning each layer of the list first.
EnvironmentLayerPick SetupPixelLayers(const PixelLayerSetup& setup, const SpanRecord* layers,
                                      std::span<const LayerCorners> corners,
                                      std::span<LayerPixelResult> results,
                                      PixelLayerTotals& totals);

/// A pixel's footprint in environment angles, in the corner order of `Footprint`: the right side's
/// top and bottom, then the left side's. u runs round the vertical axis (a turn is 65536, a
/// footprint across the seam goes on past 32768), v from straight down (0) to straight up (65536).
using EnvironmentFootprint = std::array<TexelPoint, 4>;

/// A footprint whose neighbouring corners lie on both sides of the seam, far apart, goes on past
/// it: its corners at or left of the seam go round once more.
void CarryAcrossSeam(EnvironmentFootprint& footprint);

/// What sampling the environment layer takes from its material and picture; `sampled` when it has
/// a picture.
LayerPlan PlanEnvironmentLayer(const ScanlineFrame& frame, const SpanRecord& layer);

/// The environment layer's sample over `angles`, scaled by the mask of its mask link among the
/// layers' `results`.
LayerPixelResult SampleEnvironmentLayer(const PixelLayerSetup& setup, const LayerPlan& plan,
                                        const EnvironmentFootprint& angles,
                                        const SpanRecord* layers,
                                        std::span<const LayerPixelResult> results);

/// The sample in `state` as the layer's result: its colour, its alpha by the material's colour
/// mode and the share covered, and the byte its masks and factors read.
LayerPixelResult LayerResult(const TextureSampleState& state, const MaterialRenderRecord& material,
                             const ImageBase& picture, const PixelLayerSetup& setup,
                             PixelLayerTotals& totals, LayerPixelResult result);

/// The layers' colours laid front to back over `base` (R, G, B), each channel capped at 255.
std::array<uint16_t, 3> CombineLayerColours(const ScanlineFrame& frame, const SpanRecord* layers,
                                            std::span<const LayerPixelResult> results,
                                            std::array<uint8_t, 3> base);

/// Scales `target` by the mask of `layer`'s mask link.
void ApplyLayerMask(const SpanRecord& layer, const SpanRecord* layers,
                    std::span<const LayerPixelResult> results, LayerPixelResult& target);

/// The layers' alpha, specular-map and self-illumination factors, into `totals`.
void ApplyLayerFactors(const ScanlineFrame& frame, const SpanRecord* layers,
                       std::span<const LayerPixelResult> results, PixelLayerTotals& totals);

/// The sampling state that a layer's material gives: windows in order, switches, picture filter.
/// `mappedWrap`: a layer's wrap bit joins the window wrap (mapped layers) rather than the repeat.
TextureSampleState LayerSampleState(const MaterialRenderRecord& material, const SpanRecord& layer,
                                    bool mappedWrap);

}  // namespace loomcast
