/*
 * Turns the texture layers of one polygon into colour, transparency, specular level and light for
 * the pixels of a scan-line span. The constructor sorts the span's chain of attribute records into
 * a table and plans each sampled layer once; every pixel then finds its two sides on the span's
 * segments, evaluates the layer corners there, samples the layers, and combines the results.
 * Perturbed normals gathered during sampling feed the environment reflection, which is therefore
 * done after the other layers. Pixels may come in any order, but a run from left to right is
 * cheaper, since the right side of one pixel is kept as the left side of the next. A free function
 * at the end lights a pixel once per perturbed normal and averages by weight.
 */
#include "engine/raster/texture/span_texture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "engine/core/numeric.h"
#include "engine/shading/environment_lookup.h"

namespace loomcast {
namespace {

/// Layer kinds that make a pixel's transparency follow its layers.
constexpr uint32_t kLayerAlphaBits = static_cast<uint32_t>(LayerBit::AlphaLayers) |
                                     static_cast<uint32_t>(LayerBit::SpecularMapLayers) |
                                     static_cast<uint32_t>(LayerBit::MaskLayers);

/// The record's coordinates at parameter t of its segment; w only for three-coordinate layers.
[[gnu::always_inline]] inline TexelPoint EvaluateRecord(const AttributeRecord& r, double t,
                                                        bool three) {
  // The sum is made in unsigned arithmetic, so a coordinate that runs past the 32-bit range wraps
  // round instead of overflowing a signed integer, which would be undefined.
  const auto at = [t](const AttributeChannel& c) {
    return static_cast<int32_t>(static_cast<uint32_t>(c.start) +
                                static_cast<uint32_t>(Truncate<int32_t>(c.delta * t)));
  };
  return {at(r.s), at(r.t), three ? at(r.w) : 0};
}

}  // namespace

// Makes u continuous over a footprint that lies across the seam of the map, where u jumps by a
// full turn of 0x10000. Corners at 0x7F00 and -0x7F00 are 0xFE00 apart; lifting the second to
// 0x8100 leaves the true gap of 0x200. Without this the footprint would cover nearly the whole
// map.
void CarryAcrossSeam(EnvironmentFootprint& footprint) {
  // Neighbours round the footprint: right side, bottom, left side, top.
  constexpr std::array<std::pair<size_t, size_t>, 4> kSides{{{0, 1}, {1, 3}, {3, 2}, {2, 0}}};
  const bool straddles = std::ranges::any_of(kSides, [&](const auto& side) {
    // A change of sign alone is not enough: a side from -0x100 to 0x100 crosses zero, not the
    // seam, and is only 0x200 wide. The 64-bit difference cannot overflow.
    const int32_t a = footprint[side.first].u, b = footprint[side.second].u;
    return (a < 0) != (b < 0) && std::abs(int64_t{a} - b) > 0x8000;
  });
  if (!straddles) return;
  for (TexelPoint& corner : footprint) {
    if (corner.u <= 0) corner.u += 0x10000;
  }
}

// Gives each segment the divisor that SegmentFraction expects as d, in quarter pixels. In
// perspective this is the screen length multiplied by the depth at the segment's end, not the
// plain length; the two functions must change together. Entries past the last segment stay 0.
std::array<double, kMaxSpanBreakpoints - 1> SegmentScreenLengths(const ScanlineFrame& frame,
                                                                 const SpanSegments& segments) {
  std::array<double, kMaxSpanBreakpoints - 1> lengths{};
  const double s = frame.quarter.scaleX;
  for (int k = 0; k < segments.SegmentCount(); ++k) {
    const Vec3 p = segments.points[static_cast<size_t>(k)];
    const Vec3 e = segments.steps[static_cast<size_t>(k)];
    // A start depth of 0 takes the parallel formula, which avoids dividing by zero.
    lengths[static_cast<size_t>(k)] =
        frame.depth.perspective && p.z != 0 ? 4 * s * (e.x - (p.x / p.z) * e.z) : 4 * s * e.x;
  }
  return lengths;
}

// Inverts the projection: finds how far along segment k in space a point lies that is u/65536
// quarter pixels from its start on screen. With start.z 1, extent.z 1 and d 8, the segment is 8 /
// 2 = 4 quarter pixels long; 2 of them give t = 2 / (8 - 2) = 1/3, not 1/2, because the far half
// is foreshortened.
float SegmentFraction(const ScanlineFrame& frame, const SpanSegments& segments, int k, double u,
                      double d) {
  if (u <= 0) return 0;
  const double pixels = u / 65536;
  const Vec3 start = segments.points[static_cast<size_t>(k)];
  const Vec3 extent = segments.steps[static_cast<size_t>(k)];
  double t;
  if (frame.depth.perspective) {
    const double denominator = d - extent.z * pixels;
    // A denominator near zero means the segment has almost no extent on screen, so its end is
    // taken.
    t = std::abs(denominator) < 0.0001 ? 1 : start.z * pixels / denominator;
  } else {
    t = std::abs(d) < 0.0001 ? 1 : pixels / d;
  }
  return static_cast<float>(std::clamp(t, 0.0, 1.0));
}

SpanTexture::SpanTexture(const ScanlineFrame& frame, const ScanPolygon& polygon,
                         const SpanEdges& edges, const SpanSegments& segments)
    : frame_(frame),
      polygon_(polygon),
      edges_(edges),
      segments_(segments),
      segmentLengths_(SegmentScreenLengths(frame, segments)),
      layerCount_(std::min<uint16_t>(polygon.layerCount, kMaxPixelLayers)),
      tangents_(edges.topLeft.textureSteps && edges.topRight.textureSteps) {
  // Only the records, corners and plans of the span's own breakpoints and layers are read.
  const size_t read =
      std::min(records_.size(), static_cast<size_t>(segments.breakpointCount) * layerCount_ * 2);
  // Null marks a record that the chain did not supply; Evaluate tests for it and returns an empty
  // side.
  std::fill_n(records_.begin(), read, nullptr);
  std::fill_n(corners_.begin(), layerCount_, LayerCorners{});
  size_t i = 0;
  const size_t wanted = static_cast<size_t>(segments.breakpointCount) * polygon.layerCount * 2;
  for (const AttributeRecord* r = segments.attributes; r && i < wanted; r = r->next, ++i) {
    // Layers past the most a pixel samples keep their records in the chain but are not read.
    const size_t perBreakpoint = static_cast<size_t>(polygon.layerCount) * 2;
    // The chain runs by breakpoint, then layer, then top and bottom, and counts every layer of the
    // polygon, while the table has room for the sampled ones only. With 3 layers of which 2 are
    // sampled, record 7 is breakpoint 1, rest 1, and goes to slot 1 * 2 * 2 + 1 = 5; record 10 has
    // rest 4 and is dropped.
    const size_t k = i / perBreakpoint, rest = i % perBreakpoint;
    if (rest < static_cast<size_t>(layerCount_) * 2) records_[k * layerCount_ * 2 + rest] = r;
  }
  // A chain shorter than its count leaves the last plans empty: nothing samples them.
  size_t l = 0;
  for (const SpanRecord* layer = polygon.layers; layer && l < layerCount_; layer = layer->next) {
    std::construct_at(&plans_[l++], PlanLayer(frame, *layer));
  }
  // The destructor destroys layerCount_ plans whatever the chain held, so each of them must have
  // been constructed.
  for (; l < layerCount_; ++l) std::construct_at(&plans_[l]);
}

// Matches the construct_at calls of the constructor, so layerCount_ must keep its value for the
// object's whole life.
SpanTexture::~SpanTexture() { std::destroy_n(plans_.begin(), layerCount_); }

// Finds the segment under a quarter-pixel position and the place within it. A position exactly on
// a breakpoint belongs to the segment that ends there, and positions outside the span fall to the
// first or last segment, where the fraction is held to 0..1.
inline SpanTexture::SidePlace SpanTexture::PlaceOf(int32_t quarter) const {
  const double position = static_cast<double>(quarter) * 65536;
  int k = 0;
  while (k + 1 < segments_.SegmentCount() &&
         position > segments_.exactX[static_cast<size_t>(k + 1)]) {
    ++k;
  }
  const double u = position - segments_.exactX[static_cast<size_t>(k)];
  return {k, SegmentFraction(frame_, segments_, k, u, segmentLengths_[static_cast<size_t>(k)]),
          static_cast<double>(std::max(0, quarter - segments_.quarter[static_cast<size_t>(k)]))};
}

inline LayerSide SpanTexture::Evaluate(const SidePlace& place, int layer, bool screenLinear,
                                       bool three) const {
  // The same layout as the constructor fills: two records per layer, layerCount_ layers per
  // breakpoint.
  const size_t base =
      (static_cast<size_t>(place.segment) * layerCount_ + static_cast<size_t>(layer)) * 2;
  const AttributeRecord* top = records_[base];
  const AttributeRecord* bottom = records_[base + 1];
  if (!top || !bottom) return {};
  // Screen-linear layers step per 1/256 quarter pixel from the breakpoint.
  const double t = screenLinear ? place.quarters / 256 : place.fraction;
  return {EvaluateRecord(*top, t, three), EvaluateRecord(*bottom, t, three)};
}

// Blends one of the two texture step vectors between the left and right edges at the pixel's
// centre. Edge positions are in quarter pixels, hence 4x + 2: for x = 3 between edges at 10 and
// 18, t = (14 - 10) / 8 = 0.5. Edges that meet or cross give t = 0, the left edge's vector.
Vector16 SpanTexture::TangentAt(int32_t x, bool second) const {
  const ActiveEdge& from = edges_.topLeft;
  const ActiveEdge& to = edges_.topRight;
  if (!tangents_) return {};
  const double x0 = from.x.value / 65536.0, x1 = to.x.value / 65536.0;
  const double t = x1 > x0 ? std::clamp((4.0 * x + 2 - x0) / (x1 - x0), 0.0, 1.0) : 0.0;
  const auto& a = second ? from.textureSteps->vectorB : from.textureSteps->vectorA;
  const auto& b = second ? to.textureSteps->vectorB : to.textureSteps->vectorA;
  // The edges carry the steps biased as normals are.
  const auto mix = [&](size_t c) {
    const double p = a[c].value / 65536.0 - kFixedUnit, q = b[c].value / 65536.0 - kFixedUnit;
    return static_cast<int16_t>(std::clamp(Truncate<int32_t>(p + (q - p) * t), -32768, 32767));
  };
  return {mix(0), mix(1), mix(2)};
}

// Looks up the environment at one side of a pixel, on the current line for the top boundary and on
// the next line for the bottom one. A lookup without an answer leaves that boundary's angles at
// their initial value.
SpanTexture::SideAngles SpanTexture::EnvironmentSide(const SidePlace& place, int32_t column,
                                                     DepthCode z, Vector16 perturbation) const {
  const auto k = static_cast<size_t>(place.segment);
  const bool reversed = polygon_.flags.Has(ScanPolygonFlag::NormalReversed);
  SideAngles angles{};
  for (size_t b = 0; b < 2; ++b) {
    // The boundary's biased normal, at the side's fraction along its segment.
    const BoundaryValues& values = b == 0 ? segments_.topValues[k] : segments_.bottomValues[k];
    const auto component = [&](size_t c) {
      const double biased =
          (values.normal[c].value + static_cast<double>(values.normal[c].step) * place.fraction) /
          65536;
      const int32_t n = Truncate<int32_t>(biased) - kFixedUnit;
      const int32_t p = c == 0 ? perturbation.x : c == 1 ? perturbation.y : perturbation.z;
      // The perturbation is added before the sign is turned, so a reversed polygon turns the bumps
      // along with the normal.
      return Saturate<int16_t>(reversed ? -(n + p) : n + p);
    };
    Vector16 normal{component(0), component(1), component(2)};
    const PixelRecord pixel{static_cast<int16_t>(column),
                            static_cast<int16_t>(frame_.currentLine + static_cast<int32_t>(b)), z};
    const Vec3 face = reversed ? -polygon_.faceNormal : polygon_.faceNormal;
    const std::optional<EnvironmentAngles> seen =
        EnvMapLookup(frame_, pixel, polygon_.centre, normal, polygon_.radius, face);
    if (seen) angles[b] = {seen->u, seen->v, 0};
  }
  return angles;
}

LayerPixelResult SpanTexture::SampleEnvironment(const PixelLayerSetup& setup, const LayerPlan& plan,
                                                const SideAngles& left,
                                                const SideAngles& right) const {
  // Corner order is right top, right bottom, left top, left bottom; the side pairs in
  // CarryAcrossSeam rely on it. The seam must be dealt with before sampling.
  EnvironmentFootprint footprint{right[0], right[1], left[0], left[1]};
  CarryAcrossSeam(footprint);
  return SampleEnvironmentLayer(setup, plan, footprint, polygon_.layers,
                                std::span<const LayerPixelResult>(results_.data(), layerCount_));
}

void SpanTexture::ShadeEnvironment(const PixelLayerSetup& setup,
                                   const EnvironmentLayerPick& environment, const SidePlace& left,
                                   const SidePlace& right, bool leftKnown, int32_t x, DepthCode z) {
  // The plan is kept from pixel to pixel and made again only when another layer is picked.
  if (environmentPlan_.layer != environment.layer) {
    environmentPlan_ = PlanEnvironmentLayer(frame_, *environment.layer);
  }
  LayerPixelResult& result = results_[static_cast<size_t>(environment.index)];
  // The sides are the pixel's edges: the left one is the right one of the pixel before.
  const SideAngles rightAngles = EnvironmentSide(right, x + 1, z, {});
  // When the left side is known, Shade passes an empty place for it, so `left` must not be used
  // here; the bumped path below works the place out again. The angles kept for the next pixel come
  // from the unperturbed normal.
  const SideAngles leftAngles = leftKnown ? previousRightAngles_ : EnvironmentSide(left, x, z, {});
  previousRightAngles_ = rightAngles;
  if (bumps_.entryCount == 0) {
    result = SampleEnvironment(setup, environmentPlan_, leftAngles, rightAngles);
    return;
  }
  // A bumped pixel reflects along each of its perturbed normals, by the share of each.
  const SidePlace leftPlace = leftKnown ? PlaceOf(4 * x) : left;
  std::array<int64_t, 3> sum{};
  for (int e = 0; e < bumps_.entryCount; ++e) {
    const BumpNormalEntry& entry = bumps_.entries[static_cast<size_t>(e)];
    result = SampleEnvironment(setup, environmentPlan_,
                               EnvironmentSide(leftPlace, x, z, entry.perturbation),
                               EnvironmentSide(right, x + 1, z, entry.perturbation));
    sum[0] += int64_t{result.colour.blue} * entry.weight;
    sum[1] += int64_t{result.colour.green} * entry.weight;
    sum[2] += int64_t{result.colour.red} * entry.weight;
  }
  // One layer's weights sum to 64, so the divisor grows with the number of layers that perturb.
  // For one layer with weights 48 and 16 and blues 200 and 100, the mean is (9600 + 1600) / 64 =
  // 175. The lower bound of 1 prevents a division by zero.
  const int64_t divisor = 64 * int64_t{std::max(totals_.normalCount, 1)};
  const auto mean = [&](size_t c) {
    return static_cast<uint8_t>(std::clamp<int64_t>(sum[c] / divisor, 0, 255));
  };
  // Only the colour is averaged; the other fields of the result are those of the last entry
  // sampled.
  result.colour.blue = mean(0);
  result.colour.green = mean(1);
  result.colour.red = mean(2);
}

// Shades the pixel at column x, whose sides lie at quarter pixels 4x and 4x + 4. After pixel 9 the
// kept right side is 40, so pixel 10 reuses it as its left; after any other pixel the left side is
// evaluated afresh.
TexturedPixel SpanTexture::Shade(int32_t x, DepthCode z, Vector16 normal,
                                 std::array<uint8_t, 4> base, uint16_t specularLevel) {
  // Raw coordinates at both sides of the pixel; the left side is the previous pixel's right
  // side when that pixel was shaded.
  const bool leftKnown = previousRight_ == 4 * x;
  const SidePlace left = leftKnown ? SidePlace{} : PlaceOf(4 * x);
  const SidePlace right = PlaceOf(4 * x + 4);
  const auto heightAt = [&](const SidePlace& p) {
    const auto k = static_cast<size_t>(p.segment);
    return segments_.heights[k] + segments_.heightSteps[k] * p.fraction;
  };
  size_t i = 0;
  for (const SpanRecord* layer = polygon_.layers; layer && i < layerCount_;
       layer = layer->next, ++i) {
    const bool linear = layer->flags.Has(LayerFlag::ScreenProjected);
    const bool three = layer->flags.Has(LayerFlag::ThreeCoordinates);
    const int index = static_cast<int>(i);
    // The old right corner is read before the assignment replaces it, so each layer needs no
    // second copy.
    corners_[i] = {leftKnown ? corners_[i].right : Evaluate(left, index, linear, three),
                   Evaluate(right, index, linear, three)};
  }
  const double leftHeight = leftKnown ? previousRightHeight_ : heightAt(left);
  const double rightHeight = heightAt(right);
  // The kept position and height are replaced only after the left values have been taken from
  // them.
  previousRight_ = 4 * x + 4;
  previousRightHeight_ = rightHeight;

  // The bump axes: one pixel across, and the footprint's height at its taller side.
  BumpAxisScales scales{
      .first = 1.0,
      .second = std::max(leftHeight, rightHeight),
      .firstAlongTop = segments_.bottomSteeper[static_cast<size_t>(right.segment)],
      .secondAlongLeft = !(rightHeight > leftHeight)};

  // Sampling adds to the totals and bump entries, so both start empty at every pixel.
  totals_ = {};
  bumps_.Clear();
  const PixelLayerSetup setup{.frame = frame_,
                              .pixelNormal = normal,
                              .tangentU = tangents_ ? TangentAt(x, false) : Vector16{},
                              .tangentV = tangents_ ? TangentAt(x, true) : Vector16{},
                              .axisScales = &scales,
                              .bumps = &bumps_,
                              .axes = &axes_};
  const std::span<LayerPixelResult> results(results_.data(), layerCount_);
  environment_ = SetupPixelLayers(setup, std::span<const LayerPlan>(plans_.data(), layerCount_),
                                  std::span<const LayerCorners>(corners_.data(), layerCount_),
                                  results, totals_);

  // Masked bump layers perturb the normal only as far as their own alpha source byte reaches.
  for (int e = 0; e < bumps_.entryCount; ++e) {
    BumpNormalEntry& entry = bumps_.entries[static_cast<size_t>(e)];
    if (!entry.layer) continue;
    int index = 0;
    for (const SpanRecord* l = polygon_.layers; l && l != entry.layer; l = l->next) ++index;
    if (index >= layerCount_) continue;
    const int b = results[static_cast<size_t>(index)].alphaSource;
    const auto scale = [b](int16_t v) {
      // Uses b + 1 so that 255 leaves the vector whole: 1000 stays 1000, and b = 127 gives 1000 *
      // 128 / 256 = 500. Zero is handled apart, as it would otherwise let 1/256 through.
      return static_cast<int16_t>(b == 0 ? 0 : v * (b + 1) / 256);
    };
    entry.perturbation = {scale(entry.perturbation.x), scale(entry.perturbation.y),
                          scale(entry.perturbation.z)};
  }
  // This follows the scaling above because the reflection reads the perturbations, and precedes
  // the colour blend because that reads the environment layer's result.
  const bool reflects = polygon_.flags.Has(ScanPolygonFlag::EnvironmentMapped);
  if (environment_.layer && reflects) {
    ShadeEnvironment(setup, environment_, left, right, leftKnown, x, z);
  } else if (environment_.layer && environment_.layer->partner) {
    ApplyLayerMask(*environment_.layer, polygon_.layers, results,
                   results[static_cast<size_t>(environment_.index)]);
  }

  TexturedPixel out;
  const std::array<uint16_t, 3> colour =
      CombineLayerColours(frame_, polygon_.layers, results, {base[0], base[1], base[2]});
  for (size_t c = 0; c < 3; ++c) out.colour[c] = static_cast<uint8_t>(colour[c]);
  out.transparency = base[3];
  out.specularLevel = specularLevel;
  if ((polygon_.layerBits.Bits() & kLayerAlphaBits) != 0) {
    ApplyLayerFactors(frame_, polygon_.layers, results, totals_);
    const int32_t a = std::min<int32_t>(totals_.layerAlpha, 255);
    const int32_t t = out.transparency;
    // Scales the opacity by the layers' alpha, where a = 255 is opaque. A base of 0 with a = 200
    // gives 55; a base of 128 with a = 128 gives 255 - (128 * 128 >> 8) = 191.
    out.transparency = static_cast<uint8_t>(t != 0 ? 255 - (((256 - t) * a) >> 8) : 255 - a);
  }
  // Specular map layers are among kLayerAlphaBits, so ApplyLayerFactors has already run whenever
  // this value is read.
  if (polygon_.layerBits.Has(LayerBit::SpecularMapLayers)) {
    const uint16_t map = totals_.specularMapValue;
    // A map value of 255 keeps the level, 127 halves it (100 becomes 50), and 0 removes it
    // entirely.
    out.specularLevel = map == 0 ? 0 : static_cast<uint16_t>(((map + 1) * specularLevel) >> 8);
  }
  out.selfIllumination = static_cast<uint8_t>(std::min<uint16_t>(totals_.selfIllumination, 255));
  // Environment layers light the pixel unless a traced surface's rays see its surroundings.
  out.environmentLight = environment_.layer &&
                         polygon_.layerBits.HasAny(LayerBit::EnvironmentLayers) &&
                         (reflects || !polygon_.rayScene);
  if (out.environmentLight) {
    const Pixel c = results[static_cast<size_t>(environment_.index)].colour;
    out.environmentColour = {c.blue, c.green, c.red};
  }
  return out;
}

// Lights the pixel once for each perturbed normal and averages diffuse and highlight by the
// entries' weights. bumpLayers must be the number of layers that added entries, since each adds 64
// to the total weight. With no entries the result is black.
PixelLight LightBumpedPixel(ScanlineFrame& frame, const ScanPolygon& polygon,
                            PixelLightRequest& request, const PixelBumps& bumps,
                            int32_t bumpLayers) {
  std::array<int64_t, 6> sum{};
  for (int e = 0; e < bumps.entryCount; ++e) {
    const BumpNormalEntry& entry = bumps.entries[static_cast<size_t>(e)];
    // Each entry works on its own copy, so the caller's request keeps its second normal.
    PixelLightRequest one = request;
    one.useSecondNormal = true;
    one.secondNormal = entry.perturbation;
    const PixelLight lit = frame.switches.shadowsActive ? LightScreenPixel(frame, polygon, one)
                                                        : LightPixel(frame, polygon, one);
    for (size_t c = 0; c < 3; ++c) {
      sum[c] += int64_t{lit.diffuse[c]} * entry.weight;
      sum[c + 3] += int64_t{lit.highlight[c]} * entry.weight;
    }
  }
  const int64_t divisor = 64 * int64_t{std::max(bumpLayers, 1)};
  PixelLight out;
  for (size_t c = 0; c < 3; ++c) {
    out.diffuse[c] = static_cast<uint8_t>(std::clamp<int64_t>(sum[c] / divisor, 0, 255));
    out.highlight[c] = static_cast<uint8_t>(std::clamp<int64_t>(sum[c + 3] / divisor, 0, 255));
  }
  return out;
}

}  // namespace loomcast
