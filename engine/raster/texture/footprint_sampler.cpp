/*
 * Averages the texels under a pixel's four-cornered footprint into a colour, a coverage and, for
 * bump layers, height gradients that become perturbations of the pixel's normal.
 * SampleTextureFootprint shifts and spreads the corners, settles the split depth, then either
 * reads one centre texel or cuts the footprint into halves or quarters whose bounding boxes are
 * sampled. A box of a stored picture is wrapped into the repeat window, clipped to the tile window
 * and picture, and averaged by the area sampler, the mip sampler or a jittered pattern. Results
 * travel through the shared TextureSampleState: a sampled piece overwrites what the last one left,
 * so parents save or sum between calls. A layer that misses its window reports Done with coverage
 * 0.
 */
#include "engine/raster/texture/footprint_sampler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/numeric.h"
#include "engine/raster/texture/texel_source.h"
#include "engine/raster/texture/texture_samplers.h"
#include "engine/shading/vector16.h"

namespace loomcast {
namespace {

/// A side counts as long when it is at least 1 << this times another.
constexpr int kFootprintAspectShift = 1;
/// Perturbations are tangents (unit 8191) times texel-space offsets, shifted back by this.
constexpr int kBumpTangentShift = 13;
/// A box of this many texels or more is averaged from jittered samples.
constexpr int64_t kJitterTexels = kMaxAreaTexels + 1;
// Tied to the shift by 5 that forms the mean colour in Jitter, and to the length of both tables:
// changing one means changing all.
constexpr int kJitterSamples = 32;
/// The jittered pattern, in 1/256 of the box: columns, and rows.
constexpr std::array<uint8_t, kJitterSamples> kJitterColumns{
    147, 97,  12, 241, 44,  201, 166, 77, 17,  129, 231, 21,  199, 58, 72,  114,
    207, 240, 16, 43,  215, 133, 102, 54, 167, 222, 93,  134, 166, 33, 170, 204};
// The rows rise steadily while the columns are scattered, so the samples spread over the box in
// both directions. The largest entry, 255, still lands inside it: the offset is scaled by the size
// less one.
constexpr std::array<uint8_t, kJitterSamples> kJitterRows{
    6,   8,   12,  22,  31,  41,  53,  58,  69,  72,  87,  99,  112, 119, 127, 130,
    136, 147, 153, 166, 178, 185, 193, 200, 214, 216, 225, 233, 239, 244, 251, 255};

/// A texel rectangle in 24.8 fixed point, bounds inclusive.
struct TexelRect {
  // vMax stands before vMin, so a positional initializer has to give u.min, u.max, v.max, v.min,
  // as RepeatedBox does.
  int64_t uMin = 0;
  int64_t uMax = 0;
  int64_t vMax = 0;
  int64_t vMin = 0;
};

// The corners may come in any order or orientation; only the extremes count, so a slanted
// footprint yields the upright box around it.
TexelRect FootprintBounds(const Footprint& f) {
  // The corners are 32-bit: their bounds are found in 32 bits and widened once.
  const auto [uMin, uMax] = std::minmax({f[0].u, f[1].u, f[2].u, f[3].u});
  const auto [vMin, vMax] = std::minmax({f[0].v, f[1].v, f[2].v, f[3].v});
  return {.uMin = uMin, .uMax = uMax, .vMax = vMax, .vMin = vMin};
}

/// Widens each axis by blur / 8 of its extent on both sides.
void GrowByBlur(TexelRect& r, uint8_t blur) {
  // The product is formed before the shift. With blur 4, an axis from 0 to 511 has extent 512 and
  // du = 2048 >> 3 = 256: one texel on each side, doubling the width.
  const int64_t du = blur * (r.uMax - r.uMin + 1) >> 3;
  const int64_t dv = blur * (r.vMax - r.vMin + 1) >> 3;
  r.uMin -= du;
  r.uMax += du;
  r.vMin -= dv;
  r.vMax += dv;
}

/// As `GrowByBlur`; without blur an axis that lies within one texel grows by 1/16 texel a side.
void GrowTexelRect(TexelRect& r, uint8_t blur) {
  if (blur != 0) {
    GrowByBlur(r, blur);
    return;
  }
  // The xor has no bits above the fraction just when both ends share a whole texel number. So
  // 272..496, all in texel 1, becomes 256..512, while 250..260 crosses a texel border and stays as
  // it is.
  if ((r.uMin ^ r.uMax) >> 8 == 0) {
    r.uMin -= 16;
    r.uMax += 16;
  }
  if ((r.vMin ^ r.vMax) >> 8 == 0) {
    r.vMin -= 16;
    r.vMax += 16;
  }
}

// The sum is taken in 64 bits because two 32-bit coordinates can overflow 32. The shift rounds
// towards minus infinity, for negative coordinates too, so the pieces on both sides of a cut share
// exactly the same corner.
TexelPoint Midpoint(const TexelPoint& a, const TexelPoint& b) {
  const auto mid = [](int32_t x, int32_t y) { return static_cast<int32_t>((int64_t{x} + y) >> 1); };
  return {mid(a.u, b.u), mid(a.v, b.v), mid(a.w, b.w)};
}

/// A side's length in whole texels, never 0. `withW`: the third coordinate counts too.
uint64_t SideTexels(const TexelPoint& a, const TexelPoint& b, bool withW = false) {
  // Differences are widened first, since two 32-bit coordinates can lie further apart than 32 bits
  // hold. Each axis drops its fraction: offsets of 600 and 300 count as 2 + 1 + 1 = 4. The final 1
  // keeps a collapsed side from making the aspect tests compare against 0.
  const uint64_t w = withW ? std::llabs(int64_t{a.w} - b.w) >> 8 : 0;
  return (std::llabs(int64_t{a.u} - b.u) >> 8) + (std::llabs(int64_t{a.v} - b.v) >> 8) + w + 1;
}

/// A side's length for the mip level: the longer axis plus half the shorter.
int64_t SideSize(const TexelPoint& a, const TexelPoint& b) {
  const int64_t du = std::llabs(int64_t{a.u} - b.u);
  const int64_t dv = std::llabs(int64_t{a.v} - b.v);
  return std::max(du, dv) + (std::min(du, dv) >> 1);
}

/// One texel as B, G, R, A: grey levels in all four, palette colours as the palette has them,
/// other pixels converted to 32 bits.
Pixel ReadTexel(const TexelSource& source, const PixelFormat& format, int64_t column,
                int64_t texelRow) {
  // Texel rows count in the opposite direction to the rows that At takes: with a height of 100,
  // texel row 0 reads row 99.
  const uint8_t* texel = source.At(column, source.Height() - 1 - texelRow);
  switch (format.Code()) {
    case PixelCode::Grey8:
      return {texel[0], texel[0], texel[0], texel[0]};
    case PixelCode::Indexed8:
      return format.EffectivePalette().Entries()[texel[0]];
    default:
      break;
  }
  if (source.BytesPerPixel() == 4) return {texel[0], texel[1], texel[2], texel[3]};
  return source.Converted(texel, format);
}

/// The height of a texel for jittered bump gradients, in 1/256 of a byte step.
int32_t JitterHeight(const TexelSource& source, const PixelFormat& format, BumpKind kind,
                     int64_t column, int64_t texelRow) {
  const Pixel p = ReadTexel(source, format, column, texelRow);
  // `kind` matters only for formats other than grey and palette; those two give their brightness
  // either way. The palette weights 77, 151 and 28 add up to 256, so white gives 255 << 8, the
  // same as a white grey texel.
  switch (format.Code()) {
    case PixelCode::Grey8:
      return p.blue << 8;
    case PixelCode::Indexed8:
      return ((77 * p.red + 151 * p.green + 28 * p.blue) >> 8) << 8;
    default:
      return kind == BumpKind::Luminance ? 36 * p.red + 76 * p.green + 14 * p.blue : p.alpha << 8;
  }
}

/// One jittered sample: its texel and weight (-1 counts once).
struct JitterSample {
  int64_t column = 0;
  int64_t row = 0;
  int16_t weight = -1;
};

/// Each sample's height minus that of its nearest neighbour to the right and below, summed.
struct GradientSums {
  // The u fields take the pairs formed to the right, the v fields those formed below. A sample
  // without such a neighbour adds to neither sum nor count, so the counts may differ from each
  // other and from the number of samples.
  int64_t sumU = 0;
  int64_t pairsU = 0;
  int64_t sumV = 0;
  int64_t pairsV = 0;
};

// Compares each sample with all the others, because tiling may have wrapped their positions out of
// table order. The cost is fixed by the sample count, not by the size of the box.
GradientSums EstimateBumpGradients(const TexelSource& source, const PixelFormat& format,
                                   BumpKind kind,
                                   const std::array<JitterSample, kJitterSamples>& s) {
  std::array<int32_t, kJitterSamples> heights{};
  for (size_t i = 0; i < s.size(); ++i) {
    heights[i] = JitterHeight(source, format, kind, s[i].column, s[i].row);
  }
  GradientSums sums;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i].weight == 0) continue;
    int right = -1, below = -1;
    int64_t rightKey = 0, belowKey = 0;
    for (size_t j = 0; j < s.size(); ++j) {
      // A right neighbour must lie strictly further along u and not before the sample in v. Steps
      // along u count four times: seen from (10, 10), a sample at (12, 11) has key 59 and beats
      // one at (11, 16) with key 60, though the latter is nearer in u. On equal keys the earlier
      // sample stays.
      if (s[j].column > s[i].column && s[j].row >= s[i].row) {
        const int64_t key = 4 * s[j].column + s[j].row;
        if (right < 0 || key < rightKey) right = static_cast<int>(j), rightKey = key;
      }
      if (s[j].row > s[i].row && s[j].column >= s[i].column) {
        const int64_t key = s[j].column + 4 * s[j].row;
        if (below < 0 || key < belowKey) below = static_cast<int>(j), belowKey = key;
      }
    }
    // Neighbour minus sample: a height rising along u or v is a positive gradient, as the area
    // and mip samplers give it, so that a bump keeps its sign when its box passes 64 texels.
    if (right >= 0) {
      sums.sumU += heights[static_cast<size_t>(right)] - heights[i];
      ++sums.pairsU;
    }
    if (below >= 0) {
      sums.sumV += heights[static_cast<size_t>(below)] - heights[i];
      ++sums.pairsV;
    }
  }
  return sums;
}

/// Averages the footprint of one layer into its state. Gradient pairs of the leaf boxes are
/// collected for the bump perturbation.
class FootprintSampler {
 public:
  // The sampler keeps references to the picture's format and texels, the state and the request, so
  // all of them must outlive it. `bump_` is fixed here from state.bumpKind, which therefore has to
  // be settled before construction.
  FootprintSampler(const SampledPicture& picture, TextureSampleState& state,
                   const FootprintRequest& request)
      : picture_(*picture.picture),
        state_(state),
        request_(request),
        format_(picture.format),
        source_(picture.texels),
        live_(picture.live),
        liveRecord_(picture.liveRecord),
        bump_(state.bumpKind != BumpKind::None) {}

  FootprintStatus Filtered(Footprint& f);
  FootprintStatus Point(Footprint& f);

  int GradientCount() const { return gradientCount_; }
  std::pair<int32_t, int32_t> Gradient(int i) const {
    return {gradientU_[static_cast<size_t>(i)], gradientV_[static_cast<size_t>(i)]};
  }

 private:
  // Off means the pieces need no further window test, On that each piece must test itself, Outside
  // that nothing is left to sample and coverage is already 0.
  enum class Clip { Off, On, Outside };
  Clip ClipDecision(const Footprint& f, bool clip, bool repeatClips, TexelRect& grown, bool& grew);
  FootprintStatus Halves(const Footprint& f, int level, bool clip);
  FootprintStatus Quarters(const Footprint& f, int level, bool clip);
  FootprintStatus Box(const Footprint& f, bool clip, const TexelRect* given);
  FootprintStatus RepeatedBox(TexelRect box, bool clip, int64_t centreU, int64_t centreV,
                              int64_t size);
  FootprintStatus Rect(TexelRect r, bool clip, int64_t centreU, int64_t centreV, int64_t size);
  FootprintStatus Jitter(int64_t x0, int64_t y0, int64_t nx, int64_t ny);
  FootprintStatus Live(const Footprint& f);
  /// The halves of a live source's footprint, split across its longer pair of sides, and the
  /// midpoint of the split's first side.
  struct Split {
    Footprint first;
    Footprint second;
    TexelPoint midpoint;
  };
  static Split LiveHalves(const Footprint& f);
  // Called once per sampled box, or once per part of a box that wraps round the repeat window.
  // Pairs beyond the array's capacity are dropped, which keeps both arrays in bounds even when
  // wrapping yields more parts than the quartering alone would.
  void AppendGradients() {
    if (!bump_ || gradientCount_ >= kMaxPixelBumpSamples) return;
    gradientU_[static_cast<size_t>(gradientCount_)] = state_.gradientU;
    gradientV_[static_cast<size_t>(gradientCount_)] = state_.gradientV;
    ++gradientCount_;
  }

  ImageBase& picture_;
  TextureSampleState& state_;
  const FootprintRequest& request_;
  const PixelFormat& format_;
  const TexelSource& source_;
  bool live_;
  const LiveSourceRecord* liveRecord_;
  bool bump_;
  // Only the first `gradientCount_` are read.
  std::array<int32_t, kMaxPixelBumpSamples> gradientU_;
  std::array<int32_t, kMaxPixelBumpSamples> gradientV_;
  int gradientCount_ = 0;
};

FootprintStatus FootprintSampler::Live(const Footprint& f) {
  // Without a record nothing computes the texels: the layer covers nothing here.
  if (!liveRecord_) {
    state_.coverage = 0;
    state_.colour = {};
    return FootprintStatus::Done;
  }
  state_.coverage = 255;
  const auto sample = [&](const TexelPoint& point, Pixel& colour) {
    return liveRecord_->Sample(point, colour, state_.pixelNormal);
  };
  int32_t result = 0;
  if (state_.bumpKind == BumpKind::None) {
    // One sample, at the centre.
    const auto mean = [&](auto coordinate) {
      int64_t sum = 0;
      for (const TexelPoint& c : f) sum += coordinate(c);
      return static_cast<int32_t>(sum >> 2);
    };
    const TexelPoint centre{mean([](const TexelPoint& c) { return c.u; }),
                            mean([](const TexelPoint& c) { return c.v; }),
                            mean([](const TexelPoint& c) { return c.w; })};
    result = sample(centre, state_.colour);
  } else {
    // A sample at each corner: their heights give the gradients across the footprint.
    std::array<int32_t, 4> height{};
    std::array<int32_t, 4> sum{};
    for (size_t k = 0; k < f.size(); ++k) {
      Pixel c;
      result = sample(f[k], c);
      // Both kinds put a full byte at 255 << 8, since the luminance weights add up to 256. That is
      // the scale JitterHeight uses for grey and palette texels.
      height[k] = state_.bumpKind == BumpKind::Luminance ? 77 * c.red + 151 * c.green + 28 * c.blue
                                                         : c.alpha << 8;
      sum[0] += c.blue;
      sum[1] += c.green;
      sum[2] += c.red;
      sum[3] += c.alpha;
    }
    if (state_.colourWanted) {
      const auto quarter = [](int32_t x) { return static_cast<uint8_t>(x >> 2); };
      state_.colour = {quarter(sum[0]), quarter(sum[1]), quarter(sum[2]), quarter(sum[3])};
    }
    // c1 and c2 on one side, c3 and c4 on the other; c1 and c3 on top.
    state_.gradientU = (height[3] + height[2] - height[1] - height[0]) >> 1;
    state_.gradientV = (height[3] + height[1] - height[2] - height[0]) >> 1;
  }
  return result == 0 ? FootprintStatus::Done : FootprintStatus::LiveSampleFailed;
}

FootprintSampler::Split FootprintSampler::LiveHalves(const Footprint& f) {
  const uint64_t l12 = SideTexels(f[0], f[1], true), l34 = SideTexels(f[2], f[3], true);
  const uint64_t l13 = SideTexels(f[0], f[2], true), l24 = SideTexels(f[1], f[3], true);
  const auto shorter = [](uint64_t a, uint64_t b) { return a < b << kFootprintAspectShift; };
  // Sides 1-2 and 3-4 are cut only if one of them is at least twice as long as one of the other
  // two. Otherwise, for a square too, the cut goes through sides 1-3 and 2-4, so there is a split
  // in every case.
  if (shorter(l12, l24) && shorter(l12, l13) && shorter(l34, l24) && shorter(l34, l13)) {
    const TexelPoint m13 = Midpoint(f[0], f[2]), m24 = Midpoint(f[1], f[3]);
    // Each half keeps the corner order of the whole, so later splits and the corner gradients
    // still find sides 1-2 and 1-3 where they expect them.
    return {{f[0], f[1], m13, m24}, {m13, m24, f[2], f[3]}, m13};
  }
  const TexelPoint m12 = Midpoint(f[0], f[1]), m34 = Midpoint(f[2], f[3]);
  return {{f[0], m12, f[2], m34}, {m12, f[1], m34, f[3]}, m12};
}

// Reads a single texel without blur, splitting or partial coverage. It relies on the caller having
// set coverage to 255 and writes it only where the centre misses the tile window.
FootprintStatus FootprintSampler::Point(Footprint& f) {
  if (live_) return Live(f);
  // The centre texel, summed without overflow: the fractions apart from the whole texels.
  const auto centre = [&](auto coordinate) {
    int64_t fractions = 0, wholes = 0;
    for (const TexelPoint& c : f) {
      fractions += coordinate(c) & 255;
      wholes += coordinate(c) >> 8;
    }
    // Corners at 100, 300, 500 and 700 have fractions adding up to 576 and wholes adding up to 4,
    // so (144 + 256) >> 8 gives texel 1, the texel of their mean 400. Masking and shifting agree
    // for negative values as well: -1 is whole -1 with fraction 255.
    return ((fractions >> 2) + wholes * 64) >> 8;
  };
  int64_t cx = centre([](const TexelPoint& c) { return int64_t{c.u}; });
  int64_t cy = centre([](const TexelPoint& c) { return int64_t{c.v}; });

  const TexelWindow& tile = state_.tileWindow;
  // The repeat window is applied first, and its result is then wrapped into or tested against the
  // tile window; swapping the two would test the unrepeated position.
  if (state_.repeat) {
    const TexelWindow& rw = state_.repeatWindow;
    cx = WrapInPeriod(cx, rw.x0, WindowPeriod(rw.x0, rw.x1));
    cy = WrapInPeriod(cy, rw.y0, WindowPeriod(rw.y0, rw.y1));
  }
  if (state_.wrapInWindow) {
    // The point sample's window period is one texel short of the window, as stored textures
    // were made for; it is never less than 1.
    cx = WrapInPeriod(cx, tile.x0, WindowPeriod(tile.x0, tile.x1 - 1));
    cy = WrapInPeriod(cy, tile.y0, WindowPeriod(tile.y0, tile.y1 - 1));
  } else {
    // A centre one texel outside the window is taken onto its edge.
    const auto onto = [](int64_t c, int32_t first, int32_t last) {
      return c == int64_t{first} - 1 ? first : c == int64_t{last} + 1 ? last : c;
    };
    cx = onto(cx, tile.x0, tile.x1);
    cy = onto(cy, tile.y0, tile.y1);
    if (cx < tile.x0 || cx > tile.x1 || cy < tile.y0 || cy > tile.y1) {
      state_.coverage = 0;
      state_.colour = {};
      return FootprintStatus::Done;
    }
  }
  // Tested after the window, so a centre outside the window is reported as uncovered even when the
  // picture has no texels.
  if (source_.IsEmpty()) return FootprintStatus::NoTexels;
  state_.colour = ReadTexel(source_, format_, cx, cy);
  return FootprintStatus::Done;
}

// Decides once for a whole piece whether its parts need clipping. `grown` is filled only when
// `grew` comes back true, and may then be passed to Box, which saves computing it again. Repeat
// answers On at once where the caller asks for it, because the unwrapped bounds say nothing about
// where the wrapped box will lie.
FootprintSampler::Clip FootprintSampler::ClipDecision(const Footprint& f, bool clip,
                                                      bool repeatClips, TexelRect& grown,
                                                      bool& grew) {
  grew = false;
  if (repeatClips && state_.repeat) return Clip::On;
  if (!clip || state_.wrapInWindow) return Clip::Off;
  grown = FootprintBounds(f);
  GrowTexelRect(grown, request_.blur);
  grew = true;
  const TexelWindow& w = state_.tileWindow;
  const int64_t x0 = grown.uMin >> 8, x1 = grown.uMax >> 8;
  const int64_t y0 = grown.vMin >> 8, y1 = grown.vMax >> 8;
  if (x0 >= w.x0 && x1 <= w.x1 && y0 >= w.y0 && y1 <= w.y1) {
    // Has to be set here: with clipping off Rect does not reset coverage, and a neighbouring piece
    // may have left 0 or a partial value in the shared state.
    state_.coverage = 255;
    return Clip::Off;
  }
  // Some overlap is left at this point, so the parts are tested one by one. The bounds are
  // inclusive, and sharing a single edge texel counts as overlap.
  if (w.x1 >= x0 && x1 >= w.x0 && w.y1 >= y0 && y1 >= w.y0) return Clip::On;
  state_.coverage = 0;
  return Clip::Outside;
}

// Splits a long footprint down its longer direction until the pieces are compact or the depth is
// used up, then averages the two halves. Each level adds at most a factor of two, so depth 3
// reaches at most 8 boxes.
FootprintStatus FootprintSampler::Halves(const Footprint& f, int level, bool clip) {
  TexelRect grown;
  bool grew = false;
  const Clip decision = ClipDecision(f, clip, true, grown, grew);
  if (decision == Clip::Outside) return FootprintStatus::Done;
  clip = decision == Clip::On;

  const uint64_t l12 = SideTexels(f[0], f[1]), l34 = SideTexels(f[2], f[3]);
  const uint64_t l13 = SideTexels(f[0], f[2]), l24 = SideTexels(f[1], f[3]);
  // True from twice the length on: with sides of 8 and 3 texels, 8 >= 6 cuts the long pair; with 5
  // and 3 neither pair qualifies and the piece is sampled whole. Opposite sides can differ, so one
  // long side against one short neighbour is enough.
  const auto longer = [](uint64_t a, uint64_t b) { return a >= b << kFootprintAspectShift; };
  Footprint first, second;
  TexelPoint firstMidpoint;
  if (live_) {
    // A live source is always split, so that every level of its depth samples it.
    const Split split = LiveHalves(f);
    first = split.first;
    second = split.second;
    firstMidpoint = split.midpoint;
  } else if (longer(l12, l24) || longer(l12, l13) || longer(l34, l24) || longer(l34, l13)) {
    const TexelPoint m12 = Midpoint(f[0], f[1]), m34 = Midpoint(f[2], f[3]);
    first = {f[0], m12, f[2], m34};
    second = {m12, f[1], m34, f[3]};
    firstMidpoint = m12;
  } else if (longer(l24, l12) || longer(l24, l34) || longer(l13, l12) || longer(l13, l34)) {
    const TexelPoint m13 = Midpoint(f[0], f[2]), m24 = Midpoint(f[1], f[3]);
    first = {f[0], f[1], m13, m24};
    second = {m13, m24, f[2], f[3]};
    firstMidpoint = m13;
  } else {
    // A compact piece ends the recursion at any level. The rectangle from the clip test is handed
    // on already grown, so Box must not grow it a second time.
    return Box(f, clip, grew ? &grown : nullptr);
  }
  // Puts the half on the side of smaller v first. The means below are symmetric, so the order
  // matters only for which failure returns first and for what the first half leaves in the state
  // while the second is sampled.
  if (firstMidpoint.v < f[0].v) std::swap(first, second);

  // Levels count from 0, so depth 1 means one split with both halves sampled as boxes.
  const bool leaf = level + 1 >= request_.depth;
  const auto sample = [&](const Footprint& half) {
    return leaf ? Box(half, clip, nullptr) : Halves(half, level + 1, clip);
  };
  FootprintStatus status = sample(first);
  if (status != FootprintStatus::Done) return status;
  // The second half writes to the same state, so the first half's results have to be copied out
  // before it runs.
  const Pixel colourA = state_.colour;
  const uint8_t coverageA = state_.coverage;
  const int32_t gradientUA = state_.gradientU, gradientVA = state_.gradientV;
  status = sample(second);
  if (status != FootprintStatus::Done) return status;
  if (coverageA == 0 && state_.coverage == 0) return FootprintStatus::Done;
  const auto mean = [](int a, int b) { return static_cast<uint8_t>((a + b) >> 1); };
  state_.colour = {mean(colourA.blue, state_.colour.blue), mean(colourA.green, state_.colour.green),
                   mean(colourA.red, state_.colour.red), mean(colourA.alpha, state_.colour.alpha)};
  // A covered half beside an uncovered one gives (255 + 0) >> 1 = 127, so partial coverage builds
  // up level by level.
  state_.coverage = mean(coverageA, state_.coverage);
  state_.gradientU = static_cast<int32_t>((int64_t{gradientUA} + state_.gradientU) >> 1);
  state_.gradientV = static_cast<int32_t>((int64_t{gradientVA} + state_.gradientV) >> 1);
  return FootprintStatus::Done;
}

FootprintStatus FootprintSampler::Quarters(const Footprint& f, int level, bool clip) {
  TexelRect grown;
  bool grew = false;
  const Clip decision = ClipDecision(f, clip, false, grown, grew);
  if (decision == Clip::Outside) return FootprintStatus::Done;
  clip = decision == Clip::On;

  const TexelPoint m12 = Midpoint(f[0], f[1]), m13 = Midpoint(f[0], f[2]);
  const TexelPoint m24 = Midpoint(f[1], f[3]), m34 = Midpoint(f[2], f[3]);
  const TexelPoint mc = Midpoint(m12, m34);
  // Corner order is kept in each quarter, so that a live source's corner gradients point the same
  // way in all four.
  const std::array<Footprint, 4> quarters{
      Footprint{f[0], m12, m13, mc}, Footprint{m12, f[1], mc, m24}, Footprint{m13, mc, f[2], m34},
      Footprint{mc, m24, m34, f[3]}};
  const bool leaf = level + 1 >= request_.depth;
  std::array<int, 4> sum{};
  int coverage = 0;
  bool any = false;
  for (const Footprint& q : quarters) {
    // A piece's failure leaves it out; the others still count.
    (void)(leaf ? Box(q, clip, nullptr) : Quarters(q, level + 1, clip));
    sum[0] += state_.colour.blue;
    sum[1] += state_.colour.green;
    sum[2] += state_.colour.red;
    sum[3] += state_.colour.alpha;
    coverage += state_.coverage;
    any = any || state_.coverage != 0;
  }
  // The last piece has already left coverage at 0, which is what the caller needs to see.
  if (!any) return FootprintStatus::Done;
  const auto quarter = [](int s) { return static_cast<uint8_t>(s >> 2); };
  state_.colour = {quarter(sum[0]), quarter(sum[1]), quarter(sum[2]), quarter(sum[3])};
  state_.coverage = quarter(coverage);
  return FootprintStatus::Done;
}

// `given` is a rectangle already grown by blur; without it the bounds are computed here. A live
// source takes neither path and ignores clipping, since it is evaluated at points rather than read
// from texels.
FootprintStatus FootprintSampler::Box(const Footprint& f, bool clip, const TexelRect* given) {
  if (live_) {
    const FootprintStatus status = Live(f);
    AppendGradients();
    return status;
  }
  TexelRect box;
  if (given) {
    box = *given;
  } else {
    box = FootprintBounds(f);
    if (request_.blur != 0) GrowByBlur(box, request_.blur);
  }
  int64_t size = 0, centreU = 0, centreV = 0;
  if (state_.filter == TextureFilter::Mip) {
    // The longest of the four sides, taken from the corners themselves and not from the upright
    // box. Size and centre are found before wrapping and clipping, so all parts of a repeated box
    // ask for the same level and place.
    size = std::max(
        {SideSize(f[0], f[1]), SideSize(f[0], f[2]), SideSize(f[1], f[3]), SideSize(f[2], f[3])});
    centreU = (box.uMax + box.uMin) >> 1;
    centreV = (box.vMax + box.vMin) >> 1;
  }
  // RepeatedBox appends a gradient pair for each of its parts, so this path must return before the
  // append below.
  if (state_.repeat) return RepeatedBox(box, clip, centreU, centreV, size);
  const FootprintStatus status = Rect(box, clip, centreU, centreV, size);
  if (status == FootprintStatus::Done) AppendGradients();
  return status;
}

FootprintStatus FootprintSampler::RepeatedBox(TexelRect box, bool clip, int64_t centreU,
                                              int64_t centreV, int64_t size) {
  // The box wrapped into the repeat window, 24.8; a box across the window's end splits in two.
  struct Range {
    int64_t min, max;
  };
  const auto ranges = [](int64_t min, int64_t max, int32_t first, int32_t last) {
    const int64_t x0 = int64_t{first} << 8;
    const int64_t x1 = int64_t{std::max(first, last)} << 8;
    const int64_t period = x1 - x0 + 1;
    const int64_t offset = period - x0 % period - 1;
    const auto map = [&](int64_t x) {
      const int64_t shifted = x + offset;
      // Both branches stay within x0..x1. For a window from 0 to 4 the period is 1025 and the
      // offset 1024: x = 300 maps to 1324 % 1025 = 299, and x = 1025 maps to 1024, the far end.
      return shifted >= 0 ? x0 + shifted % period : x0 + shifted % period + period - 1;
    };
    const int64_t a = map(min), b = map(max);
    std::array<Range, 2> r{Range{a, b}, Range{x0, b}};
    // With that window, a box from 900 to 1200 maps to a = 899 and b = 174. As b is not above a,
    // it becomes 899..1024 and 0..174. Only the two ends are wrapped, so even a box longer than
    // the period gives no more than two ranges an axis, or four parts in all.
    if (b > a) return std::pair{r, 1};
    r[0] = {a, x1};
    return std::pair{r, 2};
  };
  const TexelWindow& rw = state_.repeatWindow;
  const auto [us, uCount] = ranges(box.uMin, box.uMax, rw.x0, rw.x1);
  const auto [vs, vCount] = ranges(box.vMin, box.vMax, rw.y0, rw.y1);

  double area = 0, coverage = 0;
  std::array<double, 4> colour{};
  for (int i = 0; i < uCount; ++i) {
    for (int j = 0; j < vCount; ++j) {
      const Range u = us[static_cast<size_t>(i)], v = vs[static_cast<size_t>(j)];
      const FootprintStatus status =
          Rect({u.min, u.max, v.max, v.min}, clip, centreU, centreV, size);
      if (status != FootprintStatus::Done) return status;
      AppendGradients();
      // The extents are inclusive, hence the + 1, which also keeps each weight above 0. The
      // product is formed in floating point, where large extents cannot overflow.
      const double weight = static_cast<double>(u.max - u.min + 1) * (v.max - v.min + 1);
      area += weight;
      coverage += weight * state_.coverage;
      colour[0] += weight * state_.colour.blue;
      colour[1] += weight * state_.colour.green;
      colour[2] += weight * state_.colour.red;
      colour[3] += weight * state_.colour.alpha;
    }
  }
  // A single part keeps exactly what Rect wrote; only a split box needs the area-weighted mean.
  if (area > 0 && (uCount > 1 || vCount > 1)) {
    const auto mean = [&](double s) {
      return static_cast<uint8_t>(std::clamp(s / area, 0.0, 255.0));
    };
    state_.coverage = mean(coverage);
    state_.colour = {mean(colour[0]), mean(colour[1]), mean(colour[2]), mean(colour[3])};
  }
  return FootprintStatus::Done;
}

// Takes a rectangle that no longer wraps, cuts it to the tile window and then to the picture, and
// picks the sampler. With clipping on, coverage becomes the share of the rectangle's area inside
// the window; with it off, coverage stays as the caller left it.
FootprintStatus FootprintSampler::Rect(TexelRect r, bool clip, int64_t centreU, int64_t centreV,
                                       int64_t size) {
  if (clip && !state_.wrapInWindow) {
    const TexelWindow& w = state_.tileWindow;
    const int64_t x0 = r.uMin >> 8, x1 = r.uMax >> 8, y0 = r.vMin >> 8, y1 = r.vMax >> 8;
    // The window is inclusive: a rectangle that starts on its last texel still lies on it.
    if (!(x0 <= w.x1 && w.x0 <= x1 && y0 <= w.y1 && w.y0 <= y1)) {
      state_.coverage = 0;
      return FootprintStatus::Done;
    }
    state_.coverage = 255;
    const uint64_t full =
        static_cast<uint64_t>(r.vMax - r.vMin) * static_cast<uint64_t>(r.uMax - r.uMin);
    // A far side past the window stops at the window's far border, which keeps its last texel
    // (the border itself weighs nothing).
    bool moved = false;
    if (x0 < w.x0) r.uMin = int64_t{w.x0} << 8, moved = true;
    if (x1 > w.x1) r.uMax = (int64_t{w.x1} + 1) << 8, moved = true;
    if (y0 < w.y0) r.vMin = int64_t{w.y0} << 8, moved = true;
    if (y1 > w.y1) r.vMax = (int64_t{w.y1} + 1) << 8, moved = true;
    if (moved) {
      const uint64_t clipped = static_cast<uint64_t>(std::max<int64_t>(r.vMax - r.vMin, 0)) *
                               static_cast<uint64_t>(std::max<int64_t>(r.uMax - r.uMin, 0));
      // Dividing by a 256th of the full area gives the share directly. A rectangle 1024 by 256
      // units with its left half outside has full = 262144 and divisor = 1024, and the remaining
      // 131072 gives 128. An area under 128 units has divisor 0 and counts as uncovered once it is
      // cut.
      const uint64_t divisor = (full + 128) >> 8;
      uint64_t share = divisor == 0 ? 0 : clipped / divisor;
      // The divisor is rounded, so an almost complete share can come out above 255; the larger
      // divisor and the limit below keep it within a byte.
      if (share > 255) share = clipped / (divisor + 1);
      state_.coverage = static_cast<uint8_t>(std::min<uint64_t>(share, 255));
    }
    if (state_.coverage == 0) return FootprintStatus::Done;
  }
  // Whatever the windows said, the rectangle stays on the picture.
  if (source_.IsEmpty()) return FootprintStatus::NoTexels;
  const int64_t width = source_.Width(), height = source_.Height();
  r.uMin = std::max<int64_t>(r.uMin, 0);
  r.vMin = std::max<int64_t>(r.vMin, 0);
  // The far bound may sit on the border just past the last texel, so the index taken from it is
  // limited to width - 1 further down.
  r.uMax = std::min(r.uMax, width << 8);
  r.vMax = std::min(r.vMax, height << 8);
  if (r.uMax < r.uMin || r.vMax < r.vMin) return FootprintStatus::Done;

  const int64_t x0 = r.uMin >> 8, y0 = r.vMin >> 8;
  const int64_t x1 = std::min(r.uMax >> 8, width - 1), y1 = std::min(r.vMax >> 8, height - 1);
  const int64_t nx = x1 - x0 + 1, ny = y1 - y0 + 1;
  if (state_.filter == TextureFilter::Mip) {
    const auto clamp32 = [](int64_t x) {
      // Sizes and centres can exceed 32 bits, as the longer axis plus half the shorter may pass
      // the full range of a coordinate. Limiting them avoids a wrap to the opposite sign.
      return static_cast<int32_t>(std::clamp<int64_t>(x, -0x7FFFFFFF, 0x7FFFFFFF));
    };
    return SampleTexelMip(picture_, state_, clamp32(centreU), clamp32(centreV), clamp32(size))
               ? FootprintStatus::Done
               : FootprintStatus::NoPyramid;
  }
  if (nx * ny >= kJitterTexels) return Jitter(x0, y0, nx, ny);
  const auto weight = [](int64_t w) { return static_cast<uint16_t>(w); };
  // Edge texels count by the part covered, in 1/256: a left bound of 0x140 gives texel 1 a weight
  // of 256 - 64 = 192, and a right bound of 0x2C0 gives texel 2 a weight of 192. If the right
  // bound was on the picture's border, x1 was pulled back by one and its texel counts in full,
  // 256.
  SampleTexelArea(
      source_, format_, state_,
      {static_cast<uint16_t>(x0), weight(256 - (r.uMin & 255)), static_cast<uint16_t>(y0),
       weight(256 - (r.vMin & 255)), static_cast<uint16_t>(x1),
       x1 < r.uMax >> 8 ? uint16_t{256} : weight(r.uMax & 255), static_cast<uint16_t>(y1),
       y1 < r.vMax >> 8 ? uint16_t{256} : weight(r.vMax & 255)});
  return FootprintStatus::Done;
}

// Keeps the cost of a large box constant by reading a fixed pattern instead of every texel.
// Coverage is not touched, so the share found by Rect stands.
FootprintStatus FootprintSampler::Jitter(int64_t x0, int64_t y0, int64_t nx, int64_t ny) {
  const TexelWindow& w = state_.tileWindow;
  const int64_t tw = WindowPeriod(w.x0, w.x1), th = WindowPeriod(w.y0, w.y1);
  std::array<JitterSample, kJitterSamples> samples;
  for (size_t i = 0; i < samples.size(); ++i) {
    // Scales a table entry to the box with rounding: for 101 columns, entry 147 gives (14700 +
    // 128) >> 8 = 57. Multiplying by nx - 1 keeps the result within the box's own columns.
    int64_t x = x0 + ((kJitterColumns[i] * (nx - 1) + 128) >> 8);
    int64_t y = y0 + ((kJitterRows[i] * (ny - 1) + 128) >> 8);
    if (state_.tiled) {
      // Placed as the tiled area samplers place their columns and rows.
      x = PlaceInTile(x + TilePhase(w.x0, tw), w.x0, tw);
      y = PlaceInTile(y + TilePhase(w.y0, th), w.y0, th);
    } else {
      x = std::max<int64_t>(x, 0);
      y = std::max<int64_t>(y, 0);
    }
    samples[i] = {x, y, -1};
  }
  if (bump_) {
    const GradientSums g = EstimateBumpGradients(source_, format_, state_.bumpKind, samples);
    // The mean over the pairs found; testing the count first prevents a division by zero when no
    // sample has a neighbour on that axis, for instance in a box one texel wide.
    state_.gradientU = g.pairsU != 0 && g.sumU != 0 ? static_cast<int32_t>(g.sumU / g.pairsU) : 0;
    state_.gradientV = g.pairsV != 0 && g.sumV != 0 ? static_cast<int32_t>(g.sumV / g.pairsV) : 0;
  }
  if (state_.colourWanted) {
    std::array<int64_t, 4> sum{};
    for (const JitterSample& s : samples) {
      const Pixel p = ReadTexel(source_, format_, s.column, s.row);
      sum[0] += p.blue;
      sum[1] += p.green;
      sum[2] += p.red;
      sum[3] += p.alpha;
    }
    const auto mean = [](int64_t s) { return static_cast<uint8_t>(s >> 5); };
    state_.colour = {mean(sum[0]), mean(sum[1]), mean(sum[2]), mean(sum[3])};
  }
  return FootprintStatus::Done;
}

/// Moves the corners away from their centre by (blur + 8) / 8.
void SpreadFootprint(Footprint& f, uint8_t blur) {
  int64_t su = 0, sv = 0;
  for (const TexelPoint& c : f) {
    su += c.u;
    sv += c.v;
  }
  const int64_t mu = su >> 2, mv = sv >> 2;
  for (TexelPoint& c : f) {
    // With blur 8 the factor is 16 / 8, so each corner moves to twice its distance from the
    // centre. The work is done in 64 bits and saturated, as a corner near the end of the range
    // would otherwise wrap round. The third coordinate is left alone.
    c.u = Saturate<int32_t>(mu + ((c.u - mu) * (blur + 8) >> 3));
    c.v = Saturate<int32_t>(mv + ((c.v - mv) * (blur + 8) >> 3));
  }
}

/// How often a bump layer's footprint is quartered, for each sampling depth.
int BumpDepth(int depth) {
  // The largest entry is 3, which AddBumpEntries depends on for its weights. Depths outside the
  // table quarter once.
  constexpr std::array<int, 6> kQuarterings{0, 1, 1, 2, 1, 3};
  return depth >= 0 && depth < 6 ? kQuarterings[static_cast<size_t>(depth)] : 1;
}

/// Turns the layer's gradient samples into perturbations of the pixel's normal, merging equal
/// ones.
void AddBumpEntries(TextureSampleState& state, const FootprintSampler& sampler, int depth,
                    const FootprintRequest& request) {
  PixelBumps& bumps = *request.bumps;
  BumpScreenAxes& axes = *request.axes;
  Vector16 tangentU = state.tangentU;
  Vector16 tangentV = state.tangentV;
  NormalizeVector16(tangentU);
  NormalizeVector16(tangentV);
  // The axes are rescaled per texture axis, so that u and v offsets keep their proportion.
  const double lengthU = std::sqrt(axes.au * axes.au + axes.bu * axes.bu);
  const double lengthV = std::sqrt(axes.av * axes.av + axes.bv * axes.bv);
  // The caller's axes are changed in place, so they stay scaled after this call; scaling them
  // again for a further layer leaves them practically unchanged. An axis of length 0 is left as it
  // is to avoid a division by zero.
  if (lengthU > 0) axes.au /= lengthU, axes.bu /= lengthU;
  if (lengthV > 0) axes.av /= lengthV, axes.bv /= lengthV;
  bumps.active = true;
  // Depths 0, 1, 2 and 3 give 64, 16, 4 and 1, so a layer's full set of 1, 4, 16 or 64 leaves adds
  // up to 64 at each depth and layers count alike. A depth above 3 would make the shift negative.
  const auto weight = static_cast<int16_t>(1 << (2 * (3 - depth)));
  for (int j = 0; j < sampler.GradientCount(); ++j) {
    if (bumps.sampleCount >= kMaxPixelBumpSamples) return;
    const auto [gu, gv] = sampler.Gradient(j);
    int found = -1;
    for (int e = 0; e < bumps.entryCount; ++e) {
      const BumpNormalEntry& entry = bumps.entries[static_cast<size_t>(e)];
      // The layer is compared too, because equal gradients on another layer meet other tangents
      // and another strength.
      if (entry.gradientU == gu && entry.gradientV == gv && entry.layer == request.layer) {
        found = e;
        break;
      }
    }
    if (found >= 0) {
      bumps.entries[static_cast<size_t>(found)].weight += weight;
    } else {
      found = bumps.entryCount++;
      BumpNormalEntry& entry = bumps.entries[static_cast<size_t>(found)];
      entry = {{}, weight, request.layer, gu, gv};
      // A flat sample keeps a zero perturbation but is still recorded, so its weight holds the
      // averaged normal towards the unperturbed one.
      if (gu != 0 || gv != 0) {
        // A strength of 128 leaves the gradient unchanged.
        int64_t su = int64_t{gu} * state.bumpStrength >> 7;
        int64_t sv = int64_t{gv} * state.bumpStrength >> 7;
        if (state.bumpInvert) su = -su, sv = -sv;
        const int64_t i = Truncate<int64_t>(sv * axes.av) + Truncate<int64_t>(su * axes.au);
        const int64_t k = Truncate<int64_t>(sv * axes.bv) + Truncate<int64_t>(su * axes.bu);
        const auto component = [&](int16_t a, int16_t b) {
          // The tangents have length 8191, so the shift by 13 almost cancels it: a component of
          // 8191 with i = 100 gives 819100 >> 13 = 99. The sum is limited because a steep gradient
          // can exceed 16 bits.
          return static_cast<int16_t>(std::clamp<int64_t>(
              (a * i >> kBumpTangentShift) + (b * k >> kBumpTangentShift), -32768, 32767));
        };
        entry.perturbation = {component(tangentU.x, tangentV.x), component(tangentU.y, tangentV.y),
                              component(tangentU.z, tangentV.z)};
      }
    }
    bumps.sampleEntry[static_cast<size_t>(bumps.sampleCount++)] = static_cast<int16_t>(found);
  }
}

}  // namespace

// The result runs from 0 to period - 1 and does not include `first`, which only sets the phase.
// With first 0 and period 4, x = 1 gives 0, x = 4 gives 3 and x = 5 gives 0 again. A period below
// 1 is taken as 1, so the remainder is always defined.
int64_t WrapInPeriod(int64_t x, int64_t first, int64_t period) {
  period = std::max<int64_t>(period, 1);
  const int64_t shifted = x + period - first % period - 1;
  return shifted >= 0 ? shifted % period : period + shifted % period - 1;
}

// Bump layers go through Quarters and others through Halves; depth 0 samples the whole footprint
// as one box. Live sources pass no clipping, as the tile window does not limit them.
FootprintStatus FootprintSampler::Filtered(Footprint& f) {
  const bool clip = !live_;
  if (bump_) {
    return request_.depth == 0 ? Box(f, true, nullptr) : Quarters(f, 0, clip);
  }
  return request_.depth == 0 ? Box(f, true, nullptr) : Halves(f, 0, clip);
}

// Members are initialized in the order the class declares them, so `format` has to be declared
// before `texels`, and `live` before `liveRecord`, because the later ones read the earlier.
SampledPicture::SampledPicture(ImageBase& image)
    : picture(&image),
      format(image.GetPixelFormat()),
      texels(TexelSource::Of(image, format)),
      live(image.IsLiveSource()),
      liveRecord(live ? image.GetLiveSourceRecord() : nullptr) {}

FootprintStatus SampleTextureFootprint(ImageBase& picture, TextureSampleState& state,
                                       Footprint& footprint, const FootprintRequest& request) {
  // Checked before the SampledPicture is built, so a layer that is switched off does not touch the
  // picture at all.
  if (!state.sampleLayer) return FootprintStatus::Done;
  return SampleTextureFootprint(SampledPicture(picture), state, footprint, request);
}

FootprintStatus SampleTextureFootprint(const SampledPicture& picture, TextureSampleState& state,
                                       Footprint& footprint, const FootprintRequest& request) {
  if (!state.sampleLayer) return FootprintStatus::Done;
  // To texel centres; coordinates from a file may lie at the end of the range.
  for (TexelPoint& c : footprint) {
    c.u = Saturate<int32_t>(int64_t{c.u} + 128);
    c.v = Saturate<int32_t>(int64_t{c.v} + 128);
  }
  state.coverage = 255;
  if (!request.filtered) return FootprintSampler(picture, state, request).Point(footprint);

  state.colour = {};
  state.gradientU = 0;
  state.gradientV = 0;
  const bool bump = state.bumpKind != BumpKind::None && request.bumps && request.axes;
  // Must come before the sampler is constructed, which reads bumpKind to decide whether it
  // quarters the footprint and collects gradients.
  if (!bump) state.bumpKind = BumpKind::None;
  const bool live = picture.live;
  if ((bump || state.filter == TextureFilter::Mip || live) && request.blur != 0) {
    SpreadFootprint(footprint, request.blur);
  }
  // The depth comes from the material as stored: the split stays within its few levels. A live
  // source is split at least once.
  const uint8_t depth = live && request.depth == 0 ? 1 : request.depth;
  // A copy, because the depth is adjusted while the request is const. The sampler refers to it, so
  // it has to live as long as the sampler does.
  FootprintRequest how = request;
  how.depth = std::min(depth, kMaxSamplingDepth);
  if (bump) {
    how.depth = static_cast<uint8_t>(BumpDepth(depth));
    // Makes sure the pixel has room for one sample per leaf, 4 to the power of the depth: depth 3
    // needs 64 free places. It is tested before sampling, so a refused layer adds no entries.
    if (kMaxPixelBumpSamples - (1 << (2 * how.depth)) < request.bumps->sampleCount) {
      return FootprintStatus::NoBumpRoom;
    }
  }
  FootprintSampler sampler(picture, state, how);
  const FootprintStatus status = sampler.Filtered(footprint);
  // Only a bump layer that was sampled and covers something may disturb the normal; a strength of
  // 0 skips the entries but keeps the colour and coverage already found.
  if (status != FootprintStatus::Done || state.coverage == 0 || !bump) return status;
  if (state.bumpStrength == 0) return FootprintStatus::Done;
  AddBumpEntries(state, sampler, how.depth, how);
  return FootprintStatus::Done;
}

}  // namespace loomcast
