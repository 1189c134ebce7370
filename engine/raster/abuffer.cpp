#include "engine/raster/abuffer.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "engine/core/scope_guard.h"
#include "engine/raster/span_setup.h"
#include "engine/shading/fog.h"

namespace loomcast {

namespace {

constexpr uint16_t kAllSamples = 0xFFFF;
constexpr int kSampleCount = 16;
/// A channel at 255 over 16 samples: the scale of a transparent layer's headroom.
constexpr int64_t kFullChannel = 16 * 255;

/// Covered samples of a mask, a byte at a time from the span shaders' sample-sum words, which
/// the line's shading has just had in the cache: the builds target processors without a
/// population-count instruction, and every fragment of the resolve counts its samples.
int CountSamples(uint16_t mask) {
  return static_cast<int>(SampleSumWords::Count(kSampleSumWords.lowByte[mask & 0xFF] +
                                                kSampleSumWords.highByte[mask >> 8]));
}

/// Colour sums over samples, B, G, R, and the inverted alpha: one unit per sample per level.
struct ChannelSums {
  std::array<int64_t, 3> colour{};
  int64_t alpha = 0;

  ChannelSums& operator+=(const ChannelSums& other) {
    for (size_t c = 0; c < 3; ++c) colour[c] += other.colour[c];
    alpha += other.alpha;
    return *this;
  }
};

/// The pixel's own values that fragments are composited against.
struct PixelContext {
  int32_t depth = 0;                ///< Of the opaque surface in the line.
  uint16_t owner = 0;               ///< Its owner.
  int32_t bias = 0;                 ///< The frame's depth bias.
  std::array<int64_t, 3> colour{};  ///< B, G, R of the line pixel.
  int64_t alpha = 0;
  std::array<int64_t, 3> background{};  ///< B, G, R of the background line.
  int64_t backgroundAlpha = 0;
  bool backgroundShown = true;
};

std::array<int64_t, 3> Channels(uint32_t pixel) {
  return {LinePixelBlue(pixel), LinePixelGreen(pixel), LinePixelRed(pixel)};
}

bool IsOpaque(const CoverageFragment& f) { return f.transparency == 0; }

/// A fragment whose contribution depends on the composite of what lies behind it.
bool SeesThroughToLayers(const CoverageFragment& f) {
  return !IsOpaque(f) && !f.flags.Has(FragmentFlag::Clearing) &&
         !f.flags.Has(FragmentFlag::ShowsBackground);
}

/// What fragment `f` adds over `samples` of its mask. `behind` is the composite of the fragments
/// behind it over the same samples (for transparent fragments). `nearBlend` is 0..256 for a
/// fragment within the depth bias of the surface, or -1 for one clearly in front.
ChannelSums Contribution(const PixelContext& pixel, const CoverageFragment& f, uint16_t samples,
                         const ChannelSums& behind, int32_t nearBlend, bool topCall) {
  const int64_t w = CountSamples(samples);
  const int64_t h = f.transparency;
  const int64_t m = 256 - h;
  const int64_t o = w * kFullChannel;
  const bool withinBias = nearBlend >= 0;
  ChannelSums out;
  for (size_t c = 0; c < 3; ++c) {
    const int64_t c1 = f.colour[c];
    const int64_t c2 = f.secondColour[c];
    const int64_t s = behind.colour[c];
    int64_t v;
    if (h == 0) {
      v = w * (c1 + c2);
    } else if (f.flags.Has(FragmentFlag::Clearing)) {
      v = withinBias ? 0 : w * c1;
    } else if (f.flags.Has(FragmentFlag::ShowsBackground)) {
      const int64_t vc = (h * (pixel.background[c] + (withinBias ? 0 : 1)) * w) >> 8;
      v = vc + (((m * c1) >> 8) + c2) * (o - vc) * w / o;
    } else if (h == 255) {
      v = s + (o - s) * c2 * w / o;
    } else if (pixel.backgroundShown || !topCall) {
      const int64_t vc = (h * s) >> 8;
      v = vc + (c2 + ((c1 * m) >> 8)) * (o - vc) * w / o;
    } else {
      v = w * (c2 + c1);
    }
    out.colour[c] = v;
  }
  if (h == 0) {
    out.alpha = 0;
  } else if (f.flags.Has(FragmentFlag::Clearing)) {
    out.alpha = w * h;
  } else if (f.flags.Has(FragmentFlag::ShowsBackground)) {
    out.alpha = ((h + 1) * pixel.backgroundAlpha * w) >> 8;
  } else if (h == 255) {
    out.alpha = behind.alpha;
  } else {
    out.alpha = (behind.alpha * h) >> 8;
  }
  if (withinBias) {
    for (int64_t& v : out.colour) v = (v * nearBlend) >> 8;
    out.alpha = (out.alpha * nearBlend) >> 8;
  }
  return out;
}

/// In front of the line's surface by more than the bias, or its own polygon's fragment no farther.
bool InFrontOf(const PixelContext& pixel, const CoverageFragment& f) {
  if (f.ownerId != pixel.owner) return f.depth + pixel.bias < pixel.depth;
  return f.depth <= pixel.depth;
}

/// Adds the line's surface over the samples of `mask` that no fragment filled.
void FillUncovered(const PixelContext& pixel, uint16_t mask, bool top, ChannelSums& sums) {
  if (mask == kAllSamples) {
    for (size_t c = 0; c < 3; ++c) sums.colour[c] += kSampleCount * pixel.colour[c];
    sums.alpha += kSampleCount * pixel.alpha;
  } else if (mask != 0) {
    const int64_t k = CountSamples(mask);
    for (size_t c = 0; c < 3; ++c) {
      if (pixel.backgroundShown || !top) {
        sums.colour[c] += k * pixel.colour[c];
      } else {
        // The background is hidden: what covers the rest of the pixel fills it.
        sums.colour[c] += k * sums.colour[c] / (kSampleCount - k);
      }
    }
    sums.alpha += k * pixel.alpha;
  }
}

/// A channel summed over the pixel's 16 samples, as one byte.
template <std::integral Sum>
uint8_t ResolvedChannel(Sum sum) {
  return static_cast<uint8_t>(std::clamp<Sum>(sum >> 4, 0, 255));
}

/// The resolved pixel of a list whose fragments, as far as they fill the pixel, are opaque and in
/// front of the surface, as at the outlines of opaque polygons: each adds its colour over the
/// samples still open, and the surface (`colour`) fills the rest, as the full composite has it at
/// the top level. None when the list needs the full composite. Reads only the surface's depth,
/// owner and the bias of `pixel`; a channel sums at most 16 samples of 255 + 255, so 32 bits
/// hold it.
std::optional<uint32_t> ResolveOpaqueInFront(const PixelContext& pixel, uint32_t colour,
                                             const CoverageFragment* list) {
  // A fragment is in front when its depth lies below its owner's limit: at most the surface's
  // depth for the surface's own polygon, nearer by more than the bias for any other.
  const int32_t ownLimit = pixel.depth + 1;
  const int32_t otherLimit = pixel.depth - pixel.bias;
  // Channel by channel, written out, so that the three sums are plain values the walk can keep
  // in registers rather than an array in memory.
  int32_t blue = 0, green = 0, red = 0;
  uint16_t mask = kAllSamples;
  for (const CoverageFragment* f = list; f; f = f->next) {
    const int32_t limit = f->ownerId == pixel.owner ? ownLimit : otherLimit;
    // One test for both, so that the walk takes one branch for them.
    if (static_cast<int>(!IsOpaque(*f)) | static_cast<int>(f->depth >= limit)) return std::nullopt;
    // A fragment whose samples are all filled adds nothing: its weight is 0.
    const auto samples = static_cast<uint16_t>(mask & f->mask);
    mask ^= samples;
    const int32_t w = CountSamples(samples);
    blue += w * (f->colour[0] + f->secondColour[0]);
    green += w * (f->colour[1] + f->secondColour[1]);
    red += w * (f->colour[2] + f->secondColour[2]);
    if (mask == 0) break;
  }
  // Sixteen samples of the surface resolve to it.
  if (mask == kAllSamples) return colour;
  int32_t alpha = 0;
  if (mask != 0) {
    const int32_t k = CountSamples(mask);
    const auto fill = [&](int32_t& sum, int32_t own) {
      // With the background hidden, what covers the rest of the pixel fills it.
      sum += pixel.backgroundShown ? k * own : k * sum / (kSampleCount - k);
    };
    fill(blue, LinePixelBlue(colour));
    fill(green, LinePixelGreen(colour));
    fill(red, LinePixelRed(colour));
    alpha = k * LinePixelTransparency(colour);
  }
  return PackLinePixel(ResolvedChannel(red), ResolvedChannel(green), ResolvedChannel(blue),
                       ResolvedChannel(alpha));
}

/// Composites one pixel's list. Each nested level is one call of the recursive definition (the
/// samples of a transparent fragment, over the fragments behind it), kept on an explicit stack.
class PixelCompositor {
 public:
  /// Channel sums over the pixel's 16 samples.
  ChannelSums Composite(const PixelContext& pixel, const CoverageFragment* list) {
    pixel_ = pixel;
    size_t depth = 0;
    Enter(0, {.mask = kAllSamples, .cursor = list});
    ChannelSums finished;
    bool resuming = false;
    for (;;) {
      Level& level = At(depth);
      const bool top = depth == 0;
      if (resuming) {
        level.sums += Contribution(pixel_, *level.waiting, level.waitingSamples, finished,
                                   level.waitingBlend, top);
        level.cursor = level.waiting->next;
        level.waiting = nullptr;
        resuming = false;
      }
      if (depth < static_cast<size_t>(kMaxCompositeDepth) && Advance(level, top)) {
        Enter(++depth, {.mask = level.waitingSamples, .cursor = level.waiting->next});
        continue;
      }
      finished = Finish(level, top);
      if (top) return finished;
      --depth;
      resuming = true;
    }
  }

 private:
  enum class Phase : uint8_t { InFront, Near };

  struct Level {
    uint16_t mask = 0;  ///< Samples still to fill.
    const CoverageFragment* cursor = nullptr;
    Phase phase = Phase::InFront;
    ChannelSums sums;
    // Fragments within the depth bias of the surface.
    uint16_t nearMask = 0;
    int64_t nearCount = 0;
    int64_t nearBlendSum = 0;
    int64_t nearSampleSum = 0;
    // A transparent fragment waiting for the composite of what lies behind it.
    const CoverageFragment* waiting = nullptr;
    uint16_t waitingSamples = 0;
    int32_t waitingBlend = -1;
  };

  bool InFront(const CoverageFragment& f) const { return InFrontOf(pixel_, f); }

  /// Within the bias of the surface: the weight of the fragment, 256 in front .. 0 behind.
  int32_t NearBlend(const CoverageFragment& f) const {
    if (pixel_.bias == 0) return 128;
    if (f.depth >= pixel_.depth) {
      return (pixel_.depth + pixel_.bias - f.depth) * 128 / pixel_.bias;
    }
    return 256 - (f.depth + pixel_.bias - pixel_.depth) * 128 / pixel_.bias;
  }

  /// Works through the level's fragments until its samples are filled or it needs the composite
  /// of what lies behind a transparent fragment (true: `waiting` is set).
  bool Advance(Level& level, bool top) {
    while (level.mask != 0 && level.cursor) {
      const CoverageFragment& f = *level.cursor;
      int32_t blend = -1;
      if (level.phase == Phase::InFront && !InFront(f)) level.phase = Phase::Near;
      if (level.phase == Phase::Near) {
        if (f.ownerId == pixel_.owner || pixel_.depth < f.depth - pixel_.bias) return false;
        blend = NearBlend(f);
      }
      const auto samples = static_cast<uint16_t>(level.mask & f.mask);
      if (samples != 0) {
        level.mask = static_cast<uint16_t>(level.mask & ~samples);
        if (blend >= 0) {
          level.nearMask = static_cast<uint16_t>(level.nearMask | samples);
          ++level.nearCount;
          level.nearBlendSum += blend;
          level.nearSampleSum += CountSamples(samples);
        }
        if (SeesThroughToLayers(f)) {
          level.waiting = &f;
          level.waitingSamples = samples;
          level.waitingBlend = blend;
          return true;
        }
        level.sums += Contribution(pixel_, f, samples, {}, blend, top);
      }
      level.cursor = f.next;
    }
    return false;
  }

  /// The level's sums, with the surface's colour where fragments left samples uncovered.
  ChannelSums Finish(Level& level, bool top) const {
    ChannelSums& sums = level.sums;
    if (level.nearMask != 0) {
      const int64_t g = CountSamples(level.nearMask);
      const int64_t lw = 256 - level.nearBlendSum / level.nearCount;
      for (size_t c = 0; c < 3; ++c) {
        sums.colour[c] =
            ((pixel_.colour[c] * lw * g) >> 8) + g * sums.colour[c] / level.nearSampleSum;
      }
      sums.alpha = ((pixel_.alpha * lw) >> 4) + sums.alpha * 16 / level.nearSampleSum;
    }
    FillUncovered(pixel_, level.mask, top, sums);
    return sums;
  }

  PixelContext pixel_;
  /// A level made as the walk enters it, in storage that is not cleared: clearing every level
  /// for every line would cost more than compositing the line's few fragments.
  Level& Enter(size_t depth, const Level& level) {
    return *std::construct_at(reinterpret_cast<Level*>(levels_.data()) + depth, level);
  }
  Level& At(size_t depth) {
    return *std::launder(reinterpret_cast<Level*>(levels_.data()) + depth);
  }

  alignas(Level) std::array<std::byte, sizeof(Level) * (kMaxCompositeDepth + 1)> levels_;
};

/// Fog, where the frame has it: each fragment's colour blends toward the fog colour by its depth,
/// and the light it adds dims toward black.
void FogFragments(const ScanlineFrame& frame, CoverageFragment* list) {
  for (CoverageFragment* f = list; f; f = f->next) {
    const uint32_t depth = FogDepth(f->depth);
    const auto fog = [&](std::array<uint8_t, 3>& colour, FogBlend blend) {
      uint32_t pixel = PackLinePixel(colour[2], colour[1], colour[0], 0);
      FogPixels(frame.fog, {&pixel, 1}, depth, blend);
      colour = {LinePixelBlue(pixel), LinePixelGreen(pixel), LinePixelRed(pixel)};
    };
    fog(f->colour, FogBlend::TowardColour);
    if (f->secondColourFogged != 0) fog(f->secondColour, FogBlend::Darken);
  }
}

/// The first pixel from `x` on that holds a list. Lists lie along the outlines of polygons, where
/// polygons are small mostly a pixel or two apart: a test of each head costs less than skipping
/// empty ones in groups. The caller marks the pixel after its range as listed, so that the search
/// needs no bound.
int32_t NextListedPixel(std::span<CoverageFragment* const> heads, int32_t x) {
  // Four heads a turn, each read only once those before it are empty, so that none is read past
  // the mark.
  for (;; x += 4) {
    const auto at = static_cast<size_t>(x);
    if (heads[at]) return x;
    if (heads[at + 1]) return x + 1;
    if (heads[at + 2]) return x + 2;
    if (heads[at + 3]) return x + 3;
  }
}

/// The resolved pixel of a list that needs the full composite, over the line pixel `colour` and
/// the background pixel `background`. Out of line: few pixels need it, and the walk over the
/// line keeps its values in registers without it.
[[gnu::noinline]] uint32_t CompositeLayers(PixelContext pixel, uint32_t colour, uint32_t background,
                                           const CoverageFragment* list) {
  pixel.colour = Channels(colour);
  pixel.alpha = LinePixelTransparency(colour);
  pixel.background = Channels(background);
  pixel.backgroundAlpha = LinePixelTransparency(background);
  PixelCompositor compositor;
  const ChannelSums sums = compositor.Composite(pixel, list);
  return PackLinePixel(ResolvedChannel(sums.colour[2]), ResolvedChannel(sums.colour[1]),
                       ResolvedChannel(sums.colour[0]), ResolvedChannel(sums.alpha));
}

void FreeList(FrameArena& arena, CoverageFragment*& head) {
  // The head is cleared once: stores to it in the walk could not be told from the arena's.
  CoverageFragment* f = std::exchange(head, nullptr);
  while (f) arena.Give(std::exchange(f, f->next));
}

}  // namespace

void ResolveFragmentsOnLine(ScanlineFrame& frame) {
  const LineRect& viewport = frame.view.viewport;
  frame.touched.first = std::max(frame.touched.first, viewport.left);
  frame.touched.last = std::min(frame.touched.last, viewport.right);
  if (!frame.lines.HasFragments()) return;
  LineBuffers& lines = frame.lines;
  const std::span<CoverageFragment*> heads = lines.fragments;
  // The line's buffers reach past every pixel that can hold a list.
  const int32_t first = std::max(viewport.left, lines.firstFragmentPixel);
  const int32_t last =
      std::min({viewport.right, lines.lastFragmentPixel, static_cast<int32_t>(heads.size()) - 2});
  if (first > last) {
    lines.ForgetFragmentRange();
    return;
  }
  // The pixel after the range reads as listed until the line is resolved: its head holds the end
  // mark, which is never followed.
  CoverageFragment endMark;
  const ScopedValue markEnd(heads[static_cast<size_t>(last + 1)], &endMark);
  // One context for the line: each pixel sets its surface, and its colours where the full
  // composite reads them.
  PixelContext pixel{.bias = frame.depthBias, .backgroundShown = frame.output.showBackground};
  // Read once: the line's colour stores could otherwise be taken to change them.
  const int32_t bias = frame.depthBias;
  const bool fog = frame.switches.fog;
  // The line's buffers as locals, so that the pixel stores are not taken to move them.
  const std::span<DepthCode> depthLine = lines.depth;
  const std::span<uint16_t> ownerLine = lines.owner;
  const std::span<uint32_t> colourLine = lines.colour;
  // The next listed pixel is found, and its first fragment fetched into the cache, before this
  // one resolves: the search ends in a branch that is hard to foresee, and the fragment is often
  // not in the nearest cache.
  int32_t next = NextListedPixel(heads, first);
  while (next <= last) {
    const int32_t x = next;
    next = NextListedPixel(heads, x + 1);
    PrefetchLine(heads[static_cast<size_t>(next)]);
    const auto at = static_cast<size_t>(x);
    CoverageFragment*& head = heads[at];
    const int32_t d = depthLine[at];
    // A surface nearer than every fragment by more than the bias hides them all.
    if (d >= head->depth - bias) {
      if (fog) FogFragments(frame, head);
      uint32_t& colour = colourLine[at];
      pixel.depth = d;
      pixel.owner = ownerLine[at];
      if (const std::optional<uint32_t> simple = ResolveOpaqueInFront(pixel, colour, head)) {
        colour = *simple;
      } else {
        colour = CompositeLayers(pixel, colour, lines.background[at], head);
      }
    }
    FreeList(frame.arena, head);
  }
  lines.ForgetFragmentRange();
}

}  // namespace loomcast
