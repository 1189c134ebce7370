#include "engine/raster/vertex_colour_shader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <span>
#include <utility>

#include "engine/core/deferred.h"
#include "engine/core/four_words.h"
#include "engine/core/scope_guard.h"
#include "engine/raster/abuffer.h"
#include "engine/raster/line_pixels.h"
#include "engine/raster/span_segments.h"
#include "engine/raster/span_setup.h"
#include "engine/raster/texture/span_texture.h"

namespace loomcast {

namespace {

/// The vertex-colour shader keeps its depths this many codes inside its crossings'.
constexpr int32_t kDepthMargin = 3;

/// The colour and highlight channels of a span as 16.16 values in vector lanes, and their steps
/// per pixel: R, G, B, transparency, then the three highlights and a fourth lane that stays 0, so
/// that a pixel's step is two vector adds. Channels that do not move step by 0.
struct PackedSpanColours {
  FourWords colour{}, colourStep{};
  FourWords highlight{}, highlightStep{};
  bool highlights = false;  ///< The highlight channels are stepped.

  /// The channels at the span's whole-pixel start `leftQuarter`.
  PackedSpanColours(const ScanPolygon& polygon, const SpanEdges& edges, const SpanRun& run,
                    const SpanQuarters& quarters, int32_t leftQuarter) {
    if (polygon.flags.Has(ScanPolygonFlag::Unlit)) {
      // The polygon's colour throughout, and the wider pair's left transparency.
      const ActiveEdge& widerLeft = run.topPairWider ? edges.topLeft : edges.bottomLeft;
      colour =
          FourWords{polygon.surfaceColour[0], polygon.surfaceColour[1], polygon.surfaceColour[2], 0}
          << 16;
      colour[3] = static_cast<uint32_t>(widerLeft.colour[3].value);
      return;
    }
    // The values start at the top-left crossing, or at the left-most one for a run that is a
    // single quarter pixel of the top pair, and step along the run.
    const bool fromLeftMost = run.singleQuarter && run.topPairWider;
    const ActiveEdge& start = fromLeftMost ? *run.from : edges.topLeft;
    // The edge steppers' starts are moved back to the whole pixel unless the run is the span.
    const auto stepBack =
        run.singleQuarter ? 0u : static_cast<uint32_t>(quarters.topLeft - leftQuarter);
    const auto across = [&](FourWords& values, FourWords& steps, FourWords at, FourWords from,
                            FourWords to) {
      const FourWords perQuarter = RunSteps(from, to, run.width);
      values = ((at & 0xFFFF0000u) | 0x800u) - TimesWord(perQuarter, stepBack);
      steps = perQuarter << 2;
    };
    across(colour, colourStep, StepperValues(start.colour), StepperValues(run.from->colour),
           StepperValues(run.to->colour));
    highlights = (polygon.layerBits.Bits() & kTexturedLayerMask) != 0 ||
                 polygon.flags.Has(ScanPolygonFlag::HighlightChannels);
    if (highlights) {
      const auto normals = [](const ActiveEdge& edge) {
        const auto& n = edge.normal;
        return FourWords{static_cast<uint32_t>(n[0].value), static_cast<uint32_t>(n[1].value),
                         static_cast<uint32_t>(n[2].value), 0};
      };
      across(highlight, highlightStep, normals(start), normals(*run.from), normals(*run.to));
      highlight[3] = 0;
    }
  }

  /// Wrapping adds, as `FixedStepper::Advance`.
  void Advance() {
    colour += colourStep;
    highlight += highlightStep;
  }

  /// A channel's 16.16 value clamped to 0..255.
  static uint8_t ClampedByte(uint32_t v) {
    return static_cast<uint8_t>(std::clamp(FixedFloor(static_cast<Fixed16>(v)), 0, 255));
  }
  /// Channel `c`: R, G, B, transparency, then the highlights.
  uint32_t Channel(size_t c) const { return c < 4 ? colour[c] : highlight[c - 4]; }

  /// Channel `c` clamped to 0..255.
  uint8_t Byte(size_t c) const { return ClampedByte(Channel(c)); }
  std::array<uint8_t, 3> Bytes(size_t first) const {
    return {Byte(first), Byte(first + 1), Byte(first + 2)};
  }
  /// Three channels from `first` as whole numbers, unclamped.
  std::array<int32_t, 3> Values(size_t first) const {
    const auto at = [this](size_t c) { return FixedFloor(static_cast<Fixed16>(Channel(c))); };
    return {at(first), at(first + 1), at(first + 2)};
  }
};

/// The lanes of a span's colour: the order of a line pixel's bytes.
constexpr size_t kBlueLane = 0, kGreenLane = 1, kRedLane = 2, kTransparencyLane = 3;

/// R, G, B, transparency reordered to the lanes of a line pixel's bytes, in one shuffle.
FourWords InLinePixelOrder(FourWords rgbt) {
  static_assert(kBlueLane == 0 && kGreenLane == 1 && kRedLane == 2 && kTransparencyLane == 3);
  return __builtin_shufflevector(rgbt, rgbt, 2, 1, 0, 3);
}

/// The whole parts of four 16.16 lanes, each held to 0..255, as the bytes of one word, lane 0
/// lowest: `PackedSpanColours::ClampedByte` of every lane in two saturating packs.
uint32_t ClampedBytes(FourWords lanes) { return PackToBytes(std::bit_cast<FourInts>(lanes) >> 16); }

/// A line pixel's R, G, B.
std::array<uint8_t, 3> RgbOf(uint32_t pixel) {
  return {LinePixelRed(pixel), LinePixelGreen(pixel), LinePixelBlue(pixel)};
}

/// A pixel's colour and highlight (R, G, B each) once its layers are laid on, before it is added
/// to the highlight of an opaque pixel.
struct LitTexel {
  std::array<int32_t, 3> colour{};
  std::array<int32_t, 3> highlight{};
  uint8_t transparency = 0;
};

/// What the vertex colours of a textured polygon become under its layers at one pixel: the layer
/// colour, the layers' alpha, specular map, self-illumination and reflection. `colour` and
/// `highlight` are the steppers' values (R, G, B), `transparency` the stepped one.
LitTexel LayTexelOn(SpanTexture& texture, const ScanPolygon& polygon, int32_t x, DepthCode z,
                    std::array<int32_t, 3> colour, std::array<int32_t, 3> highlight,
                    uint8_t transparency) {
  const std::array<uint8_t, 4> base{polygon.surfaceColour[0], polygon.surfaceColour[1],
                                    polygon.surfaceColour[2], transparency};
  const TexturedPixel layered = texture.Shade(x, z, {}, base, polygon.highlightStrength);
  const LayerBits bits = polygon.layerBits;
  LitTexel out;
  out.transparency = layered.transparency;
  // The factors count from 1 where a layer gave any.
  const PixelLayerTotals& totals = texture.Totals();
  const auto raised = [](uint16_t v) { return v == 0 ? 0 : v + 1; };
  const int32_t specularMap = raised(totals.specularMapValue);
  const int32_t selfLit = raised(totals.selfIllumination);
  const bool colourLayers = bits.Has(LayerBit::ColourLayers);
  const LayerPixelResult* reflection =
      bits.Has(LayerBit::EnvironmentLayers) ? texture.EnvironmentResult() : nullptr;
  // The reflection's R, G, B: bytes 2, 1 and 0 of its result.
  const std::array<int32_t, 3> e =
      reflection ? std::array<int32_t, 3>{reflection->colour.red, reflection->colour.green,
                                          reflection->colour.blue}
                 : std::array<int32_t, 3>{};

  if (polygon.flags.Has(ScanPolygonFlag::Unlit)) {
    for (size_t c = 0; c < 3; ++c) out.colour[c] = colourLayers ? layered.colour[c] : base[c];
  } else {
    if (std::ranges::any_of(colour, [](int32_t v) { return v < 0 || v > 255; }) ||
        std::ranges::any_of(highlight, [](int32_t v) { return v < 0 || v > 255; })) {
      for (size_t c = 0; c < 3; ++c) {
        colour[c] = std::clamp(colour[c], 0, 255);
        highlight[c] = std::clamp(highlight[c], 0, 255);
      }
    }
    for (size_t c = 0; c < 3; ++c) {
      int32_t v = colour[c];
      if (selfLit != 0) v += (((polygon.shadingColour[c] * (255 - v)) >> 8) * selfLit) >> 8;
      if (colourLayers) v = ((v + 1) * layered.colour[c]) >> 8;
      out.colour[c] = v;
      int32_t h = highlight[c];
      if (bits.Has(LayerBit::SpecularMapLayers)) h = specularMap == 0 ? 0 : (h * specularMap) >> 8;
      out.highlight[c] = h;
    }
  }

  // The highlight shows through what the pixel's transparency leaves of its colour.
  const int32_t t = out.transparency;
  const int32_t k = polygon.highlightStrength + 1;
  const bool tinted = polygon.flags.Has(ScanPolygonFlag::ViewAngleShading);
  for (size_t c = 0; c < 3; ++c) {
    const int32_t shown = t == 0 ? out.colour[c] : (out.colour[c] * (256 - t)) >> 8;
    int32_t& h = out.highlight[c];
    if (polygon.flags.Has(ScanPolygonFlag::Unlit)) {
      h = reflection ? (e[c] * (256 - shown)) >> 8 : 0;
    } else if (reflection) {
      const int32_t reflected = tinted ? (e[c] * layered.colour[c] * k) >> 16 : (e[c] * k) >> 8;
      h = ((h + ((reflected * (256 - h)) >> 8)) * (256 - shown)) >> 8;
    } else {
      h = ((256 - shown) * h) >> 8;
    }
  }
  if (t == 0) {
    for (size_t c = 0; c < 3; ++c) out.colour[c] += std::exchange(out.highlight[c], 0);
  }
  return out;
}

std::array<uint8_t, 3> Bytes(const std::array<int32_t, 3>& v) {
  return {static_cast<uint8_t>(std::clamp(v[0], 0, 255)),
          static_cast<uint8_t>(std::clamp(v[1], 0, 255)),
          static_cast<uint8_t>(std::clamp(v[2], 0, 255))};
}

/// Shades pixels `x` to `endPixel` of a polygon without layers that is not a hold-out, under the
/// frame's sample coverage: its colours as stepped, no layer work. A fully covered pixel takes the
/// depth at its centre and is written straight into the line when opaque; the span's interior,
/// where every pixel is, runs in a loop of its own without the partial-coverage work. `kInRange`:
/// the depths stay in range over the whole span, so their conversions skip the saturation.
/// `kHighlights`: the highlight channels are stepped; without them the walk steps only R, G, B and
/// transparency.
template <bool kInRange, bool kHighlights>
void ShadePlainSpan(ScanlineFrame& frame, ScanPolygon& polygon, int32_t x, int32_t endPixel,
                    const DepthClamp& clamp, const PackedSpanColours& at, SpanDepth plane) {
  // Locals, which the line's stores cannot alias, so that the walk keeps them in registers.
  const uint16_t ownerId = polygon.ownerId;
  const int32_t bias = frame.depthBias;
  const CoverageMask* const coverage = frame.lines.coverage.data();
  uint32_t* const colourLine = frame.lines.colour.data();
  uint16_t* const depthLine = frame.lines.depth.data();
  uint16_t* const ownerLine = frame.lines.owner.data();
  // The channels in locals for the same reason: the colour in the order of a line pixel's bytes,
  // the highlights as R, G, B.
  FourWords colour = InLinePixelOrder(at.colour);
  const FourWords colourStep = InLinePixelOrder(at.colourStep);
  FourWords highlights = at.highlight;
  const FourWords highlightStep = at.highlightStep;
  // The colour's line pixel, transparency included.
  const auto pixel = [&colour] { return ClampedBytes(colour); };
  const auto highlight = [&highlights] {
    if constexpr (!kHighlights) return std::array<uint8_t, 3>{};
    const uint32_t bytes = ClampedBytes(highlights);
    return std::array<uint8_t, 3>{static_cast<uint8_t>(bytes), static_cast<uint8_t>(bytes >> 8),
                                  static_cast<uint8_t>(bytes >> 16)};
  };
  const auto advance = [&] {
    colour += colourStep;
    if constexpr (kHighlights) highlights += highlightStep;
    plane.Advance();
  };
  DepthCode z = clamp.low;
  bool drawn = false;
  for (; x <= endPixel; ++x, advance()) {
    const CoverageMask mask = coverage[static_cast<size_t>(x)];
    if (mask == 0) continue;
    if (mask == kFullCoverage) {
      // The interior, pixel by pixel until the coverage is partial again.
      for (;; ++x, advance()) {
        const auto i = static_cast<size_t>(x);
        z = clamp.Apply(plane.CodeUnder<kInRange>(kFullCoverage));
        if (const PixelMeeting meeting = MeetPixel(depthLine[i], ownerLine[i], bias, z, ownerId);
            meeting != PixelMeeting::Hidden) {
          drawn = true;
          const uint32_t shaded = pixel();
          const uint8_t transparency = LinePixelTransparency(shaded);
          if (transparency != 0) {
            InsertFragment(frame, x,
                           ShadedFragment(kFullCoverage, RgbOf(shaded), transparency, z,
                                          highlight(), ownerId));
          } else if (meeting == PixelMeeting::Replace) {
            colourLine[i] = shaded;
            depthLine[i] = z;
            ownerLine[i] = ownerId;
          } else {
            PutOpaquePixel(frame, BlendOf(meeting), x, z, ownerId, LinePixelRed(shaded),
                           LinePixelGreen(shaded), LinePixelBlue(shaded));
          }
        }
        if (x == endPixel || coverage[i + 1] != kFullCoverage) break;
      }
      continue;
    }
    // A partly covered pixel becomes a fragment. The clamp keeps its depth at or behind the
    // clamp's near end: a pixel that hides that needs no depth of its own.
    const auto i = static_cast<size_t>(x);
    const int32_t hiddenFrom = HiddenFrom(depthLine[i], ownerLine[i], bias, ownerId);
    if (clamp.low >= hiddenFrom) continue;
    z = clamp.Apply(plane.CodeUnder<kInRange>(mask));
    if (z >= hiddenFrom) continue;
    drawn = true;
    const uint32_t shaded = pixel();
    InsertFragment(frame, x,
                   ShadedFragment(mask, RgbOf(shaded), LinePixelTransparency(shaded), z,
                                  highlight(), ownerId));
  }
  if (drawn) polygon.flags.Clear(ScanPolygonFlag::NoPixelYet);
}

/// `ShadePlainSpan`, stepping the highlight channels only when the span has them.
template <bool kInRange>
void ShadePlainSpanByHighlights(ScanlineFrame& frame, ScanPolygon& polygon, int32_t x,
                                int32_t endPixel, const DepthClamp& clamp,
                                const PackedSpanColours& at, SpanDepth plane) {
  if (at.highlights) {
    ShadePlainSpan<kInRange, true>(frame, polygon, x, endPixel, clamp, at, plane);
  } else {
    ShadePlainSpan<kInRange, false>(frame, polygon, x, endPixel, clamp, at, plane);
  }
}

bool HasTextureLayers(const ScanPolygon& polygon) {
  return polygon.layers && polygon.layerCount > 0 &&
         (polygon.layerBits.Bits() & kTexturedLayerMask) != 0;
}

/// Shades the `pixels` of a polygon with texture layers, of a hold-out, or of any polygon under
/// the frame's exact coverage or widened spans: the layers, if any, laid over the stepped colours
/// at each covered pixel. Out of line, so that the plain spans' walk does not carry its frame; the
/// steppers come by value, so that the plain walk's can stay in registers.
[[gnu::noinline]] void ShadeGeneralSpan(ScanlineFrame& frame, ScanPolygon& polygon,
                                        const SpanEdges& edges, const SpanPixels& pixels,
                                        DepthClamp clamp, PackedSpanColours colours,
                                        SpanDepth depth) {
  const bool holdOut = polygon.flags.Has(ScanPolygonFlag::HoldOut);
  // The texture layers' coordinates along the span.
  Deferred<SpanSegments> segments;
  const ScopeGuard giveAttributesBack([&] {
    if (segments) GiveBackSpanAttributes(frame, *segments);
  });
  const bool layered = !holdOut && HasTextureLayers(polygon);
  Deferred<SpanTexture> texture;
  if (layered) {
    if (BuildSpanSegments(frame, edges, polygon.layerCount, segments.emplace()) == 0) return;
    texture.emplace(frame, polygon, edges, *segments);
  }

  const LineRect& viewport = frame.view.viewport;
  frame.touched.Touch(std::max(pixels.from, viewport.left));
  frame.touched.Touch(std::min(pixels.to, viewport.right));

  DepthCode z = clamp.low;
  // The steppers walk the pixels left of the viewport too, so that they reach its first one with
  // the same values; right of it nothing is drawn.
  const int32_t endPixel = std::min(pixels.to, viewport.right);
  const auto advance = [&](int32_t at) {
    if (pixels.StepsAfter(at)) colours.Advance(), depth.Advance();
    return at + 1;
  };
  int32_t x = pixels.from;
  while (x < viewport.left && x <= endPixel) x = advance(x);
  for (; x <= endPixel; x = advance(x)) {
    const CoverageMask mask = frame.lines.coverage[static_cast<size_t>(x)];
    if (mask == 0) continue;
    // A pixel that widens the span is shaded as its neighbour in it.
    const int32_t source = pixels.Source(x);
    // With exact coverage a partly covered pixel takes the depth of what of the outline lies in
    // it, unclamped; a pixel that holds none of it keeps the depth before.
    if (mask != kFullCoverage && frame.switches.exactCoverage) {
      if (const std::optional<int32_t> exact = ExactCoverageDepth(edges, source)) {
        z = static_cast<DepthCode>(std::clamp<int32_t>(*exact, 0, kDepthCodeEmpty));
      }
    } else {
      z = clamp.Apply(depth.CodeUnder(mask));
    }
    const PixelMeeting meeting = MeetPixel(frame, x, z, polygon.ownerId);
    if (meeting == PixelMeeting::Hidden) continue;
    polygon.flags.Clear(ScanPolygonFlag::NoPixelYet);

    std::array<uint8_t, 3> rgb = colours.Bytes(0);
    uint8_t transparency = colours.Byte(3);
    std::array<uint8_t, 3> highlight =
        colours.highlights ? colours.Bytes(4) : std::array<uint8_t, 3>{};
    if (texture) {
      const LitTexel lit = LayTexelOn(*texture, polygon, source, z, colours.Values(0),
                                      colours.Values(4), transparency);
      rgb = Bytes(lit.colour);
      highlight = Bytes(lit.highlight);
      transparency = lit.transparency;
    }

    if (mask == kFullCoverage && (transparency == 0 || holdOut)) {
      if (holdOut) {
        frame.lines.colour[static_cast<size_t>(x)] = PackLinePixel(0, 0, 0, 255);
        frame.lines.depth[static_cast<size_t>(x)] = z;
        frame.lines.owner[static_cast<size_t>(x)] = polygon.ownerId;
      } else {
        PutOpaquePixel(frame, BlendOf(meeting), x, z, polygon.ownerId, rgb[0], rgb[1], rgb[2]);
      }
      continue;
    }
    NewFragment fragment = ShadedFragment(mask, rgb, transparency, z, highlight, polygon.ownerId);
    fragment.clearing = holdOut;
    InsertFragment(frame, x, fragment);
  }
}

}  // namespace

void ShadeSpanVertexColours(ScanlineFrame& frame, ScanPolygon& polygon, const SpanEdges& edges) {
  polygon.flags.Set(ScanPolygonFlag::NoPixelYet);

  // Where the span lies, and what runs across it.
  const SpanQuarters quarters = SpanQuarters::Of(edges);
  const int32_t spanRight = std::max(quarters.topRight, quarters.bottomRight);
  const int32_t leftQuarter = quarters.left & ~3;
  // The plane first: its divide then runs while the channels are set up.
  std::optional<SpanDepth> plane = SpanDepth::Start(frame, polygon, leftQuarter);
  if (!plane) return;
  SpanDepth& depth = *plane;
  const SpanRun run = ChooseSpanRun(edges, quarters);
  const DepthClamp clamp = DepthClamp::Of(edges, kDepthMargin);
  PackedSpanColours colours(polygon, edges, run, quarters, leftQuarter);
  const SpanPixels pixels = SpanPixels::Of(frame, leftQuarter >> 2, spanRight >> 2);

  if (polygon.flags.Has(ScanPolygonFlag::HoldOut) || HasTextureLayers(polygon) ||
      frame.switches.exactCoverage || frame.switches.widenSpans) {
    ShadeGeneralSpan(frame, polygon, edges, pixels, clamp, colours, depth);
    return;
  }
  const LineRect& viewport = frame.view.viewport;
  frame.touched.Touch(std::max(pixels.first, viewport.left));
  frame.touched.Touch(std::min(pixels.last, viewport.right));

  // The steppers walk the pixels left of the viewport too, so that they reach its first one with
  // the same values; right of it nothing is drawn.
  const int32_t endPixel = std::min(pixels.last, viewport.right);
  int32_t x = pixels.first;
  for (; x < viewport.left && x <= endPixel; ++x) colours.Advance(), depth.Advance();
  if (depth.StaysInRange(endPixel - x)) {
    ShadePlainSpanByHighlights<true>(frame, polygon, x, endPixel, clamp, colours, depth);
  } else {
    ShadePlainSpanByHighlights<false>(frame, polygon, x, endPixel, clamp, colours, depth);
  }
}

}  // namespace loomcast
