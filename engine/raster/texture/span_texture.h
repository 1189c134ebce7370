// The texture layers of a span on the A-buffer path: for each pixel, the layers' raw coordinates
// at the pixel's left and right side, their samples, and what they make of the pixel's colour,
// transparency, specular level and self-illumination.
//
// Each side of a pixel is evaluated in the segment of the span that it lies in, at its own
// fraction along that segment, so the right side of one pixel and the left side of the next are
// the same point. Valid for one span: it reads the segments' attribute records, which the shader
// gives back after the span.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/raster/span_segments.h"
#include "engine/raster/texture/texture_layers.h"
#include "engine/shading/light/pixel_lighting.h"

namespace loomcast {

/// One pixel's colour and factors after its layers.
struct TexturedPixel {
  std::array<uint8_t, 3> colour{};  ///< R, G, B.
  uint8_t transparency = 0;         ///< 0 opaque .. 255 clear.
  uint16_t specularLevel = 0;
  uint8_t selfIllumination = 0;
  /// The pixel's environment layer shines on it like a light, in this colour (B, G, R).
  bool environmentLight = false;
  std::array<uint8_t, 3> environmentColour{};
};

/// The screen length that each segment of the span spans, 4 s (dx - (x0 / z0) dz) in perspective
/// frames and 4 s dx otherwise, with s the frame's projection scale: the denominator of
/// `SegmentFraction`.
std::array<double, kMaxSpanBreakpoints - 1> SegmentScreenLengths(const ScanlineFrame& frame,
                                                                 const SpanSegments& segments);

/// The parameter (0..1) along segment `k` of the point whose projection lies `u` quarter pixels
/// (16.16) right of the segment's start; `d` is the segment's screen length.
float SegmentFraction(const ScanlineFrame& frame, const SpanSegments& segments, int k, double u,
                      double d);

class SpanTexture {
 public:
  /// `segments` must carry the polygon's layer attributes.
  SpanTexture(const ScanlineFrame& frame, const ScanPolygon& polygon, const SpanEdges& edges,
              const SpanSegments& segments);
  ~SpanTexture();
  SpanTexture(const SpanTexture&) = delete;
  SpanTexture& operator=(const SpanTexture&) = delete;

  /// The layers at pixel `x` (at depth `z`) over the polygon's colour (R, G, B, transparency).
  /// Fills `Bumps()`.
  TexturedPixel Shade(int32_t x, DepthCode z, Vector16 normal, std::array<uint8_t, 4> base,
                      uint16_t specularLevel);

  /// The pixel's bump perturbations, each scaled by its masked layer's alpha source byte.
  const PixelBumps& Bumps() const { return bumps_; }
  /// How many bump layers the pixel has: the lit results are averaged over them.
  int32_t BumpLayerCount() const { return totals_.normalCount; }
  /// The factors of the pixel shaded last, as its layers left them.
  const PixelLayerTotals& Totals() const { return totals_; }
  /// The result of the pixel's environment layer; null when it has none.
  const LayerPixelResult* EnvironmentResult() const {
    return environment_.layer ? &results_[static_cast<size_t>(environment_.index)] : nullptr;
  }

 private:
  struct SidePlace {
    int segment = 0;
    float fraction = 0;   ///< Perspective layers.
    double quarters = 0;  ///< Screen-linear layers: quarter pixels past the breakpoint.
  };
  // Inline in `Shade`, which calls them for every pixel.
  [[gnu::always_inline]] SidePlace PlaceOf(int32_t quarter) const;
  [[gnu::always_inline]] LayerSide Evaluate(const SidePlace& place, int layer, bool screenLinear,
                                            bool three) const;
  Vector16 TangentAt(int32_t x, bool second) const;

  /// The environment angles of one side of the pixel: at its top boundary, then its bottom.
  using SideAngles = std::array<TexelPoint, 2>;
  SideAngles EnvironmentSide(const SidePlace& place, int32_t column, DepthCode z,
                             Vector16 perturbation) const;
  /// The environment layer's sample over the pixel, from the angles of its two sides.
  LayerPixelResult SampleEnvironment(const PixelLayerSetup& setup, const LayerPlan& plan,
                                     const SideAngles& left, const SideAngles& right) const;
  /// Samples the pixel's environment layer over its reflected footprint into its result.
  void ShadeEnvironment(const PixelLayerSetup& setup, const EnvironmentLayerPick& environment,
                        const SidePlace& left, const SidePlace& right, bool leftKnown, int32_t x,
                        DepthCode z);

  const ScanlineFrame& frame_;
  const ScanPolygon& polygon_;
  const SpanEdges& edges_;
  const SpanSegments& segments_;
  /// Each segment's screen length, for the sides' fractions along it.
  std::array<double, kMaxSpanBreakpoints - 1> segmentLengths_;
  uint16_t layerCount_ = 0;
  /// Both top edges carry tangent vectors; without them every tangent is 0.
  bool tangents_ = false;
  /// Per breakpoint, per layer: the top record, then the bottom one.
  /// Only the first of these that the span's breakpoints and layers use are set: clearing or
  /// building all of them would cost kilobytes of stores a span.
  std::array<const AttributeRecord*, kMaxSpanBreakpoints * kMaxPixelLayers * 2> records_;
  /// The first `layerCount_` are built.
  union {
    std::array<LayerPlan, kMaxPixelLayers> plans_;
  };
  std::array<LayerCorners, kMaxPixelLayers> corners_;
  std::array<LayerPixelResult, kMaxPixelLayers> results_{};
  /// The right side of the pixel shaded last, in quarter pixels, and its footprint height.
  int32_t previousRight_ = INT32_MIN;
  double previousRightHeight_ = 0;
  /// The environment layer's plan, made when a pixel first picks it.
  LayerPlan environmentPlan_;
  /// The angles of the right side of the pixel shaded last, before any seam turn.
  SideAngles previousRightAngles_{};
  PixelLayerTotals totals_;
  EnvironmentLayerPick environment_;
  PixelBumps bumps_;
  BumpScreenAxes axes_;
};

/// Lights the pixel once per bump perturbation, each as the request's second normal, and averages
/// the lit bytes by the perturbations' weights over the pixel's `bumpLayers` bump layers.
PixelLight LightBumpedPixel(ScanlineFrame& frame, const ScanPolygon& polygon,
                            PixelLightRequest& request, const PixelBumps& bumps,
                            int32_t bumpLayers);

}  // namespace loomcast
