#include "engine/raster/span_shader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "engine/core/deferred.h"
#include "engine/core/scope_guard.h"
#include "engine/raster/abuffer.h"
#include "engine/raster/line_pixels.h"
#include "engine/raster/ray/ray_tracer.h"
#include "engine/raster/span_segments.h"
#include "engine/raster/span_setup.h"
#include "engine/raster/texture/span_texture.h"
#include "engine/shading/light/pixel_lighting.h"

namespace loomcast {

namespace {

/// The span shader keeps its depths this many codes inside its crossings'.
constexpr int32_t kDepthMargin = 5;
/// Normals ride on the edges biased by this, so that they are never negative.
constexpr int32_t kNormalBias = kFixedUnit;

/// The three normal components stepped across the span, a pixel at a time.
struct NormalSteppers {
  std::array<FixedStepper, 3> component{};

  static NormalSteppers Of(const SpanEdges& edges, const SpanRun& run, const SpanQuarters& q,
                           int32_t leftQuarter) {
    NormalSteppers n;
    for (size_t c = 0; c < 3; ++c) {
      FixedStepper& s = n.component[c];
      // On polygons lit per pixel the edges' colour channels carry the biased normal.
      s = SetupEdgeStep(FixedFloor(run.from->colour[c].value), FixedFloor(run.to->colour[c].value),
                        run.width);
      if (!run.topPairWider) s.value = edges.topLeft.colour[c].value;
      if (!run.singleQuarter) {
        const int32_t back = std::min(q.topLeft, q.topRight) - leftQuarter;
        s.value = static_cast<Fixed16>(static_cast<uint32_t>(s.value) -
                                       static_cast<uint32_t>(s.step) * static_cast<uint32_t>(back));
      }
      s.step = static_cast<Fixed16>(static_cast<uint32_t>(s.step) * 4);
    }
    return n;
  }
  Vector16 Normal() const {
    const auto unbiased = [](const FixedStepper& s) {
      return static_cast<int16_t>(std::clamp(FixedFloor(s.value) - kNormalBias, -32768, 32767));
    };
    return {unbiased(component[0]), unbiased(component[1]), unbiased(component[2])};
  }
  void Advance() {
    for (FixedStepper& s : component) s.Advance();
  }
};

/// Points the point and spot lights that are lit per pixel along segment k: their direction
/// from the light to the segment's start, and its change to the segment's end, in 2.29.
void PrepareSpanLights(ScanlineFrame& frame, const SpanSegments& segments, int k) {
  const Vec3 p0 = ScaleEyeVector(frame, segments.points[static_cast<size_t>(k)]);
  const Vec3 p1 = ScaleEyeVector(frame, segments.points[static_cast<size_t>(k + 1)]);
  for (size_t i = 1; i < frame.lights.size(); ++i) {
    RenderLight& light = frame.lights[i];
    const bool perPixel =
        light.type == RenderLightType::Spot ||
        (light.type == RenderLightType::Point && frame.switches.perPixelPointLights);
    if (!light.enabled || !perPixel) continue;
    Vec3d d0 = (p0 - light.position).As<double>(), d1 = (p1 - light.position).As<double>();
    const double largest = std::max({std::abs(d0.x), std::abs(d0.y), std::abs(d0.z), std::abs(d1.x),
                                     std::abs(d1.y), std::abs(d1.z)});
    if (largest > 0) {
      d0 /= largest;
      d1 /= largest;
    }
    for (int c = 0; c < 3; ++c) {
      const auto at = static_cast<size_t>(c);
      light.spanStartDirection[at] = light.spanDirection[at] = Truncate<int32_t>(d0[c] * 0x1p29);
      light.spanDirectionStep[at] = Truncate<int16_t>((d1[c] - d0[c]) * 8192);
    }
  }
}

void FollowSpanLights(ScanlineFrame& frame, float t) {
  const int32_t along = Truncate<int32_t>(t * 65536.0);
  for (size_t i = 1; i < frame.lights.size(); ++i) {
    RenderLight& light = frame.lights[i];
    for (size_t c = 0; c < 3; ++c) {
      light.spanDirection[c] = static_cast<int32_t>(
          static_cast<uint32_t>(light.spanStartDirection[c]) +
          static_cast<uint32_t>(light.spanDirectionStep[c]) * static_cast<uint32_t>(along));
    }
  }
}

/// While shadows are active the point is taken back from the pixel's depth code.
PixelLight LightThePixel(ScanlineFrame& frame, const ScanPolygon& polygon,
                         PixelLightRequest& request) {
  return frame.switches.shadowsActive ? LightScreenPixel(frame, polygon, request)
                                      : LightPixel(frame, polygon, request);
}

/// A shadow catcher's pixel: black, and as opaque as the share of the light that shadows take
/// away there, so that of the catcher only its shadows show.
NewFragment CatcherFragment(ScanlineFrame& frame, const ScanPolygon& polygon,
                            const PixelLightRequest& request, CoverageMask mask, DepthCode z) {
  const auto luminance = [&](bool shadows) {
    PixelLightRequest lighting = request;
    lighting.shadows = shadows;
    const PixelLight lit = LightThePixel(frame, polygon, lighting);
    std::array<int, 3> sum{};
    for (size_t c = 0; c < 3; ++c) sum[c] = std::min(lit.diffuse[c] + lit.highlight[c], 255);
    return (77 * sum[0] + 151 * sum[1] + 28 * sum[2]) >> 8;
  };
  const int shadowed = luminance(true);
  const int open = luminance(false);
  const auto transparency =
      static_cast<uint8_t>(open < 1 ? 255 : std::clamp(Truncate(255.0 * shadowed / open), 0, 255));
  NewFragment fragment = ShadedFragment(mask, {}, transparency, z, {}, polygon.ownerId);
  fragment.showsBackground = true;
  return fragment;
}

}  // namespace

void ShadeSpan(ScanlineFrame& frame, ScanPolygon& polygon, const SpanEdges& edges) {
  polygon.flags.Set(ScanPolygonFlag::NoPixelYet);
  const SpanQuarters quarters = SpanQuarters::Of(edges);
  const int32_t leftQuarter = quarters.left & ~3;
  const SpanRun run = ChooseSpanRun(edges, quarters);
  const DepthClamp clamp = DepthClamp::Of(edges, kDepthMargin);
  NormalSteppers normals = NormalSteppers::Of(edges, run, quarters, leftQuarter);
  std::optional<SpanDepth> depth = SpanDepth::Start(frame, polygon, leftQuarter);
  if (!depth) return;

  // Eye points along the span, where lights need them, and the texture layers' coordinates.
  Deferred<SpanSegments> segments;
  const ScopeGuard giveAttributesBack([&] {
    if (segments) GiveBackSpanAttributes(frame, *segments);
  });
  const bool eyePoints = frame.switches.eyePositionsNeeded;
  const uint16_t layerCount =
      polygon.layers && !polygon.flags.Has(ScanPolygonFlag::HoldOut) ? polygon.layerCount : 0;
  std::array<double, kMaxSpanBreakpoints - 1> span{};
  if (eyePoints || layerCount > 0) {
    if (BuildSpanSegments(frame, edges, layerCount, segments.emplace()) == 0) return;
    span = SegmentScreenLengths(frame, *segments);
    if (eyePoints) PrepareSpanLights(frame, *segments, 0);
  }
  Deferred<SpanTexture> texture;
  if (layerCount > 0) {
    texture.emplace(frame, polygon, edges, *segments);
  }

  const LineRect& viewport = frame.view.viewport;
  const SpanPixels pixels = SpanPixels::Of(frame, leftQuarter >> 2, quarters.right >> 2);
  frame.touched.Touch(std::max(pixels.from, viewport.left));
  frame.touched.Touch(std::min(pixels.to, viewport.right));
  const bool unlit = polygon.flags.Has(ScanPolygonFlag::Unlit);
  const std::array<uint8_t, 4> base = polygon.surfaceColour;
  // A traced surface is drawn opaque: its transparency acts through the traced colour.
  const bool traced = polygon.rayScene && polygon.rayTriangle;
  int segment = 0;

  // The steppers walk the pixels left of the viewport too, so that they reach its first one with
  // the same values; right of it nothing is drawn.
  const int32_t endPixel = std::min(pixels.to, viewport.right);
  const auto advance = [&](int32_t at) {
    if (pixels.StepsAfter(at)) normals.Advance(), depth->Advance();
    return at + 1;
  };
  int32_t x = pixels.from;
  while (x < viewport.left && x <= endPixel) x = advance(x);
  for (; x <= endPixel; x = advance(x)) {
    const CoverageMask mask = frame.lines.coverage[static_cast<size_t>(x)];
    if (mask == 0) continue;
    // A pixel that widens the span is shaded as its neighbour in it.
    const int32_t source = pixels.Source(x);
    const DepthCode z = clamp.Apply(depth->CodeUnder(mask));
    const PixelMeeting meeting = MeetPixel(frame, x, z, polygon.ownerId);
    if (meeting == PixelMeeting::Hidden) continue;
    polygon.flags.Clear(ScanPolygonFlag::NoPixelYet);
    std::array<uint8_t, 4> surface = base;
    uint16_t specularLevel = polygon.highlightStrength;
    uint8_t selfIllumination = 0;
    TexturedPixel textured;
    if (texture) {
      textured = texture->Shade(source, z, normals.Normal(), base, specularLevel);
      surface = {textured.colour[0], textured.colour[1], textured.colour[2], textured.transparency};
      specularLevel = textured.specularLevel;
      selfIllumination = textured.selfIllumination;
    }
    const uint8_t transparency = traced ? 0 : surface[3];

    std::array<uint8_t, 3> colour{surface[0], surface[1], surface[2]};
    std::array<uint8_t, 3> highlight{};
    if (!unlit) {
      PixelLightRequest request{
          .pixel = {static_cast<int16_t>(x), static_cast<int16_t>(frame.currentLine), z},
          .normal = normals.Normal(),
          .base = surface,
          .specularLevel = specularLevel,
          .selfIllumination = selfIllumination,
          .environmentLayer = textured.environmentLight,
          .environmentColour = textured.environmentColour};
      if (traced) {
        // The base keeps its transparency: the highlights and the traced colour fill the room
        // above the share of the diffuse colour that the surface keeps once it is scaled below.
        request.rayTraced = true;
        request.tracedTransparency = surface[3];
        // A pixel the tracer cannot follow sees black through the surface.
        request.tracedColour =
            TraceScreenPixel(frame, *polygon.rayScene, *polygon.rayTriangle, source,
                             frame.currentLine, z, texture ? &texture->Bumps() : nullptr)
                .value_or(std::array<uint8_t, 3>{});
      }
      if (eyePoints) {
        // The pixel's right boundary, and the segment it lies in.
        const double right = (4.0 * source + 4) * 65536;
        while (segment + 1 < segments->SegmentCount() &&
               right > segments->exactX[static_cast<size_t>(segment + 1)]) {
          PrepareSpanLights(frame, *segments, ++segment);
        }
        const double u = right - segments->exactX[static_cast<size_t>(segment)];
        const float t =
            SegmentFraction(frame, *segments, segment, u, span[static_cast<size_t>(segment)]);
        request.eyePosition = segments->points[static_cast<size_t>(segment)] +
                              segments->steps[static_cast<size_t>(segment)] * t;
        FollowSpanLights(frame, t);
      }
      request.shadows = true;
      if (polygon.flags.Has(ScanPolygonFlag::ShadowReceiver) && frame.shadow.secondMapsAllowed) {
        (void)InsertFragment(frame, x, CatcherFragment(frame, polygon, request, mask, z));
        continue;
      }
      const PixelLight lit = texture && texture->Bumps().entryCount > 0
                                 ? LightBumpedPixel(frame, polygon, request, texture->Bumps(),
                                                    texture->BumpLayerCount())
                                 : LightThePixel(frame, polygon, request);
      colour = lit.diffuse;
      highlight = lit.highlight;
      if (traced) {
        for (uint8_t& c : colour) c = static_cast<uint8_t>((c * (256 - surface[3])) >> 8);
      }
    } else if (textured.environmentLight) {
      // Unlit, the environment layer is laid over what the surface leaves of full brightness.
      for (size_t c = 0; c < 3; ++c) {
        const int layer = textured.environmentColour[2 - c];
        colour[c] = static_cast<uint8_t>(colour[c] + ((layer * (256 - colour[c])) >> 8));
      }
    }
    if (transparency == 0) {
      for (size_t c = 0; c < 3; ++c) {
        colour[c] = static_cast<uint8_t>(std::min(colour[c] + highlight[c], 255));
      }
      highlight = {};
    }
    if (mask == kFullCoverage && transparency == 0) {
      PutOpaquePixel(frame, BlendOf(meeting), x, z, polygon.ownerId, colour[0], colour[1],
                     colour[2]);
      continue;
    }
    InsertFragment(frame, x,
                   ShadedFragment(mask, colour, transparency, z, highlight, polygon.ownerId));
  }
}

}  // namespace loomcast
