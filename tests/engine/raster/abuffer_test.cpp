#include "engine/raster/abuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <random>
#include <vector>

#include "tests/support/raster/scan_fixture.h"

namespace loomcast {
namespace {

using test::Corner;
using test::ScanFixture;

struct Layer {
  std::array<double, 3> rgb;  ///< 0..255.
  int transparency;           ///< 0 opaque .. 255 clear.
  DepthCode depth;
};

/// Front-to-back "over" of full-coverage layers on an opaque pixel, in exact arithmetic: each
/// layer shows (256 - transparency) / 256 of its colour and passes the rest.
std::array<double, 3> Over(std::vector<Layer> layers, std::array<double, 3> below) {
  std::ranges::sort(layers, {}, &Layer::depth);
  std::array<double, 3> result{};
  double passed = 1;
  for (const Layer& layer : layers) {
    const double opacity = (256.0 - layer.transparency) / 256.0;
    for (size_t c = 0; c < 3; ++c) result[c] += passed * opacity * layer.rgb[c];
    passed *= 1 - opacity;
  }
  for (size_t c = 0; c < 3; ++c) result[c] += passed * below[c];
  return result;
}

/// One pixel of a one-pixel line, with an opaque colour below the fragments.
class OnePixel {
 public:
  explicit OnePixel(uint32_t below) {
    fixture_.frame.lines.colour[0] = below;
    fixture_.frame.lines.background[0] = below;
  }
  ScanlineFrame& Frame() { return fixture_.frame; }
  CoverageFragment* Insert(const NewFragment& f) { return InsertFragment(fixture_.frame, 0, f); }
  uint32_t Resolve() {
    ResolveFragmentsOnLine(fixture_.frame);
    return fixture_.frame.lines.colour[0];
  }

 private:
  ScanFixture fixture_{1, 1, true};
};

NewFragment FullFragment(const Layer& layer) {
  return {.mask = 0xFFFF,
          .red = static_cast<uint8_t>(layer.rgb[0]),
          .green = static_cast<uint8_t>(layer.rgb[1]),
          .blue = static_cast<uint8_t>(layer.rgb[2]),
          .transparency = static_cast<uint8_t>(layer.transparency),
          .depth = layer.depth,
          .ownerId = static_cast<uint16_t>(layer.depth)};
}

TEST(ABuffer, TransparentStacksEqualOverWhateverTheOrderOfInsertion) {
  // The composite adds each layer into the headroom that the layers behind leave, (o - v) / o
  // with o = 16 x 255 per sample; that departs from "over" by at most 1/16 of a layer's own
  // colour share, and 8-bit rounding adds about one level per layer.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> channel(0, 255), transparency(40, 230);
  for (const size_t count : {size_t{1}, size_t{3}, size_t{12}, size_t{80}}) {
    std::vector<Layer> layers;
    for (size_t i = 0; i < count; ++i) {
      layers.push_back({{double(channel(random)), double(channel(random)), double(channel(random))},
                        transparency(random),
                        static_cast<DepthCode>(0x4000 + 64 * (i + 1))});
    }
    const std::array<double, 3> below{30, 200, 90};
    const std::array<double, 3> expected = Over(layers, below);
    std::optional<uint32_t> first;
    for (int order = 0; order < 6; ++order) {
      std::ranges::shuffle(layers, random);
      OnePixel pixel(PackLinePixel(30, 200, 90, 0));
      for (const Layer& layer : layers) pixel.Insert(FullFragment(layer));
      const uint32_t resolved = pixel.Resolve();
      if (!first) first = resolved;
      EXPECT_EQ(resolved, *first) << count << " layers, order " << order;
      EXPECT_NEAR(LinePixelRed(resolved), expected[0], 6) << count;
      EXPECT_NEAR(LinePixelGreen(resolved), expected[1], 6) << count;
      EXPECT_NEAR(LinePixelBlue(resolved), expected[2], 6) << count;
      EXPECT_EQ(LinePixelTransparency(resolved), 0);
    }
  }
}

TEST(ABuffer, AHoldOutLeavesItsSamplesClear) {
  // Behind a half-transparent red layer: the red share over black, and the layer's transparency.
  const Layer red{{255, 0, 0}, 128, 0x4100};
  OnePixel pixel(PackLinePixel(0, 255, 0, 0));
  pixel.Insert(FullFragment(red));
  pixel.Insert({.mask = 0xFFFF, .depth = 0x4200, .ownerId = 9, .clearing = true});
  // An opaque surface behind the hold-out is hidden.
  pixel.Insert(FullFragment({{0, 0, 255}, 0, 0x4300}));
  const uint32_t resolved = pixel.Resolve();
  EXPECT_NEAR(LinePixelRed(resolved), 255 * 128 / 256.0, 2);
  EXPECT_EQ(LinePixelGreen(resolved), 0);
  EXPECT_EQ(LinePixelBlue(resolved), 0);
  EXPECT_NEAR(LinePixelTransparency(resolved), 128, 2);
}

TEST(ABuffer, AShadowOverTheBackgroundKeepsItsOwnTransparency) {
  // A black shadow of transparency 128 on a clear background: the transparency sum is formed
  // on the same scale as the colours, so the pixel ends half clear, not saturated.
  OnePixel pixel(PackLinePixel(200, 200, 200, 255));
  pixel.Insert({.mask = 0xFFFF, .transparency = 128, .depth = 0x4100, .showsBackground = true});
  const uint32_t resolved = pixel.Resolve();
  EXPECT_NEAR(LinePixelTransparency(resolved), 129, 1);
  EXPECT_NEAR(LinePixelRed(resolved), 200 * 128 / 256.0, 3);
}

TEST(ABuffer, OpaqueFragmentsHideWhatTheyCover) {
  OnePixel pixel(PackLinePixel(0, 0, 0, 0));
  ASSERT_NE(pixel.Insert({.mask = 0x00FF, .red = 255, .depth = 0x4100, .ownerId = 1}), nullptr);
  // Wholly behind it: dropped. Partly: keeps what it has left.
  EXPECT_EQ(pixel.Insert({.mask = 0x000F, .green = 255, .depth = 0x4200, .ownerId = 2}), nullptr);
  const CoverageFragment* rest =
      pixel.Insert({.mask = 0x0FF0, .blue = 255, .depth = 0x4200, .ownerId = 3});
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(rest->mask, 0x0F00);
  const uint32_t resolved = pixel.Resolve();
  EXPECT_EQ(LinePixelRed(resolved), 255 * 8 / 16);
  EXPECT_EQ(LinePixelBlue(resolved), 255 * 4 / 16);
  EXPECT_EQ(LinePixelGreen(resolved), 0);
  EXPECT_EQ(pixel.Frame().lines.fragments[0], nullptr);
}

TEST(ABuffer, IntersectingTransparentPlanesCompositeByDepthAtEachPixel) {
  // Two transparent planes that cross at x = 32, over an opaque one: left of the crossing the
  // red plane is nearer, right of it the blue one.
  ScanFixture fixture(64, 8, true);
  const auto plane = [](std::array<uint16_t, 4> colour, double leftDepth, double rightDepth) {
    return std::vector<Corner>{{.x = 0, .y = 0, .depth = leftDepth, .colour = colour},
                               {.x = 64, .y = 0, .depth = rightDepth, .colour = colour},
                               {.x = 64, .y = 8, .depth = rightDepth, .colour = colour},
                               {.x = 0, .y = 8, .depth = leftDepth, .colour = colour}};
  };
  ASSERT_NE(fixture.AddPolygon(plane({255, 0, 0, 96}, 0.2, 0.6), {.ownerId = 1}), nullptr);
  ASSERT_NE(fixture.AddPolygon(plane({0, 0, 255, 160}, 0.6, 0.2), {.ownerId = 2}), nullptr);
  ASSERT_NE(fixture.AddPolygon(plane({0, 255, 0, 0}, 0.9, 0.9), {.ownerId = 3}), nullptr);
  ASSERT_EQ(fixture.Render(), RenderResult::Done);
  for (const int32_t x : {2, 10, 20, 28, 36, 44, 54, 61}) {
    const double t = (x + 0.5) / 64;
    const double redDepth = 0.2 + 0.4 * t, blueDepth = 0.6 - 0.4 * t;
    const std::array<double, 3> expected =
        Over({{{255, 0, 0}, 96, static_cast<DepthCode>(redDepth * 30000)},
              {{0, 0, 255}, 160, static_cast<DepthCode>(blueDepth * 30000)}},
             {0, 255, 0});
    const uint32_t p = fixture.Pixel(x, 4);
    EXPECT_NEAR(LinePixelRed(p), expected[0], 4) << x;
    EXPECT_NEAR(LinePixelGreen(p), expected[1], 4) << x;
    EXPECT_NEAR(LinePixelBlue(p), expected[2], 4) << x;
  }
}

}  // namespace
}  // namespace loomcast

namespace loomcast {
namespace {

TEST(ABuffer, AnOpaqueFragmentWithinTheDepthBiasBlendsEvenlyWithTheSurface) {
  // Half the samples of a red 240 fragment over a surface of red 80 of another polygon: clearly
  // in front it covers them; at the surface's own depth they show an even mix of the two.
  struct Case {
    DepthCode depth;
    int red;
  };
  for (const Case c : {Case{0x4000, (240 + 80) / 2}, Case{0x4100, ((240 + 80) / 2 + 80) / 2}}) {
    OnePixel pixel(PackLinePixel(80, 0, 0, 0));
    ScanlineFrame& frame = pixel.Frame();
    frame.depthBias = 16;
    frame.lines.depth[0] = 0x4100;
    frame.lines.owner[0] = 2;
    pixel.Insert({.mask = 0x00FF, .red = 240, .depth = c.depth, .ownerId = 1});
    EXPECT_EQ(int{LinePixelRed(pixel.Resolve())}, c.red) << c.depth;
  }
}

TEST(ABuffer, WithTheBackgroundHiddenCoverageStretchesOverTheUncoveredSamples) {
  for (const bool shown : {true, false}) {
    OnePixel pixel(PackLinePixel(0, 0, 0, 0));
    pixel.Frame().output.showBackground = shown;
    pixel.Insert({.mask = 0x00FF, .red = 240, .depth = 0x4100, .ownerId = 1});
    const uint32_t resolved = pixel.Resolve();
    EXPECT_EQ(LinePixelRed(resolved), shown ? 120 : 240) << shown;
  }
}

}  // namespace
}  // namespace loomcast

namespace loomcast {
namespace {

TEST(ABuffer, FogBlendsFragmentsTowardTheFogColourAndDimsTheirAddedLight) {
  OnePixel pixel(PackLinePixel(0, 0, 0, 0));
  ScanlineFrame& frame = pixel.Frame();
  frame.switches.fog = true;
  // Half fog at every depth, toward green 100.
  frame.fog = {
      .start = 0, .length = 0, .startFactor = 32768, .endFactor = 32768, .colour = {0, 100, 0, 0}};
  pixel.Insert({.mask = 0xFFFF,
                .red = 240,
                .transparency = 128,
                .depth = 0x6000,
                .secondRed = 80,
                .secondColourFogged = 1,
                .ownerId = 1});
  const uint32_t resolved = pixel.Resolve();
  // Fogged: red 120 and green 50 over half, highlight red 40, over black.
  EXPECT_NEAR(LinePixelRed(resolved), 120 * 128 / 256.0 + 40, 3);
  EXPECT_NEAR(LinePixelGreen(resolved), 50 * 128 / 256.0, 2);
}

}  // namespace
}  // namespace loomcast

namespace loomcast {
namespace {

TEST(ABuffer, OpaqueFragmentsInFrontShareThePixelWithTheSurfaceBySamples) {
  // Sums over 16 samples: each fragment adds its colour and its highlight over the samples it
  // covers, the surface (with its transparency) fills the rest, and a sum past 255 saturates.
  struct Case {
    const char* name;
    std::vector<NewFragment> fragments;
    uint32_t surface;
    std::array<int, 4> rgba;  ///< The resolved red, green, blue and transparency.
  };
  const std::vector<Case> cases = {
      {"half over a clear surface",
       {{.mask = 0x00FF, .red = 200, .depth = 0x4100, .secondRed = 100}},
       PackLinePixel(0, 0, 0, 255),
       {150, 0, 0, 8 * 255 / 16}},
      {"colour and highlight past 255",
       {{.mask = 0xFFFF, .red = 200, .depth = 0x4100, .secondRed = 100}},
       PackLinePixel(0, 0, 0, 255),
       {255, 0, 0, 0}},
      {"two quarters over an opaque surface",
       {{.mask = 0x000F, .blue = 255, .depth = 0x4100, .ownerId = 1},
        {.mask = 0x00F0, .green = 128, .depth = 0x4200, .ownerId = 2}},
       PackLinePixel(64, 0, 0, 0),
       {8 * 64 / 16, 4 * 128 / 16, 4 * 255 / 16, 0}},
  };
  for (const Case& c : cases) {
    OnePixel pixel(c.surface);
    for (const NewFragment& f : c.fragments) ASSERT_NE(pixel.Insert(f), nullptr) << c.name;
    const uint32_t p = pixel.Resolve();
    EXPECT_EQ((std::array<int, 4>{LinePixelRed(p), LinePixelGreen(p), LinePixelBlue(p),
                                  LinePixelTransparency(p)}),
              c.rgba)
        << c.name;
  }
}

TEST(ABuffer, EveryPixelWithFragmentsIsResolvedWhereverItLiesOnTheLine) {
  // Line after line on the same buffers: first the line's first and last pixels with gaps of
  // every length from none to ten between them, then single pixels in the middle and at each
  // end, each resolved on its own after the line before; pixels without a list keep the surface.
  ScanFixture fixture(70, 1, true);
  ScanlineFrame& frame = fixture.frame;
  const uint32_t surface = PackLinePixel(10, 20, 30, 0);
  std::vector<int32_t> gaps = {0};
  for (int32_t gap = 0; gap <= 9; ++gap) gaps.push_back(gaps.back() + gap + 1);
  gaps.push_back(69);
  for (const std::vector<int32_t>& listed :
       {gaps, std::vector<int32_t>{35}, std::vector<int32_t>{69}, std::vector<int32_t>{0}}) {
    for (int32_t x = 0; x < 70; ++x) frame.lines.colour[static_cast<size_t>(x)] = surface;
    for (const int32_t x : listed) {
      ASSERT_NE(
          InsertFragment(frame, x,
                         {.mask = 0xFFFF, .red = static_cast<uint8_t>(x + 100), .depth = 0x4100}),
          nullptr);
    }
    ResolveFragmentsOnLine(frame);
    for (int32_t x = 0; x < 70; ++x) {
      const auto at = static_cast<size_t>(x);
      const bool hasList = std::ranges::find(listed, x) != listed.end();
      EXPECT_EQ(frame.lines.colour[at],
                hasList ? PackLinePixel(static_cast<uint8_t>(x + 100), 0, 0, 0) : surface)
          << listed.size() << " listed, pixel " << x;
      EXPECT_EQ(frame.lines.fragments[at], nullptr) << x;
    }
  }
}

}  // namespace
}  // namespace loomcast

namespace loomcast {
namespace {

/// The composite of one pixel's fragments, transcribed from its arithmetic with plain integers
/// and plain recursion, for comparison bit for bit: sums over 16 samples, B, G, R and the
/// inverted alpha.
class CompositeModel {
 public:
  struct Fragment {
    std::array<int64_t, 3> colour{};  ///< B, G, R.
    int64_t alpha = 0;                ///< 0 opaque .. 255 clear.
    int64_t depth = 0;
    uint16_t mask = 0;
    std::array<int64_t, 3> second{};
    bool clearing = false;
    bool seeThrough = false;
    uint16_t owner = 0;
  };
  struct Pixel {
    std::array<int64_t, 4> colour{};      ///< The line pixel: B, G, R, inverted alpha.
    std::array<int64_t, 4> background{};  ///< The background line's pixel.
    int64_t depth = 0;
    uint16_t owner = 0;
    int64_t bias = 0;
    bool backgroundShown = true;
  };

  /// Files a fragment by depth: opaque fragments it passes take their samples from it.
  void Insert(Fragment f) {
    size_t at = 0;
    if (!list_.empty() && list_[0].depth <= f.depth) {
      size_t passed = 0;
      for (;;) {
        if (list_[passed].alpha == 0) f.mask &= static_cast<uint16_t>(~list_[passed].mask);
        if (f.mask == 0) return;
        if (passed + 1 == list_.size() || list_[passed + 1].depth >= f.depth) break;
        ++passed;
      }
      at = passed + 1;
    }
    if (f.clearing) f.colour = f.second = {}, f.alpha = 255;
    list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(at), f);
  }

  /// The pixel as the resolve leaves it; the line pixel's own colour when the surface hides
  /// every fragment.
  uint32_t Resolve(const Pixel& pixel) {
    const auto packed = [](const std::array<int64_t, 4>& c) {
      return PackLinePixel(static_cast<uint8_t>(c[2]), static_cast<uint8_t>(c[1]),
                           static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[3]));
    };
    if (list_.empty() || pixel.depth < list_[0].depth - pixel.bias) return packed(pixel.colour);
    pixel_ = pixel;
    std::array<int64_t, 4> sums = Composite(0xFFFF, 0, 0);
    for (int64_t& s : sums) s = std::min<int64_t>(s >> 4, 255);
    return packed(sums);
  }

 private:
  static int64_t Count(uint16_t mask) { return std::popcount(mask); }

  /// Fragment `f`'s share over `w` samples: the three colours and the alpha, given what lies
  /// behind it (`s`) and whether it lies within the bias of the surface.
  std::array<int64_t, 4> Share(const Fragment& f, int64_t w, const std::array<int64_t, 4>& s,
                               bool nearSurface, bool top) const {
    const int64_t h = f.alpha, m = 256 - h, o = w * 4080;
    std::array<int64_t, 4> v{};
    for (size_t c = 0; c < 3; ++c) {
      const int64_t c1 = f.colour[c], c2 = f.second[c];
      if (h == 0) {
        v[c] = w * (c1 + c2);
      } else if (f.clearing) {
        v[c] = nearSurface ? 0 : w * c1;
      } else if (f.seeThrough) {
        const int64_t vc = (h * (pixel_.background[c] + (nearSurface ? 0 : 1)) * w) >> 8;
        v[c] = vc + (((m * c1) >> 8) + c2) * (o - vc) * w / o;
      } else if (h == 255) {
        v[c] = s[c] + (o - s[c]) * c2 * w / o;
      } else if (pixel_.backgroundShown || !top) {
        const int64_t vc = (h * s[c]) >> 8;
        v[c] = vc + (c2 + ((c1 * m) >> 8)) * (o - vc) * w / o;
      } else {
        v[c] = w * (c2 + c1);
      }
    }
    if (h == 0) {
      v[3] = 0;
    } else if (f.clearing) {
      v[3] = w * h;
    } else if (f.seeThrough) {
      // On the colours' scale, so that a shadow over a clear background stays as clear as the
      // shadow leaves it: a shift of 4 here would saturate every one.
      v[3] = ((h + 1) * pixel_.background[3] * w) >> 8;
    } else if (h == 255) {
      v[3] = s[3];
    } else {
      v[3] = (s[3] * h) >> 8;
    }
    return v;
  }

  /// What fragments `from` on add over the samples `mask`, `level` calls deep.
  std::array<int64_t, 4> Composite(uint16_t mask, size_t from, int level) {
    std::array<int64_t, 4> sums{};
    const bool top = level == 0;
    const auto behind = [&](const Fragment& f, uint16_t samples, size_t i) {
      const bool layered = f.alpha != 0 && !f.clearing && !f.seeThrough;
      return layered ? Composite(samples, i + 1, level + 1) : std::array<int64_t, 4>{};
    };
    size_t i = from;
    if (level < 75) {
      // Fragments in front of the surface.
      for (; i < list_.size() && mask != 0; ++i) {
        const Fragment& f = list_[i];
        const bool inFront = f.owner != pixel_.owner ? f.depth + pixel_.bias < pixel_.depth
                                                     : f.depth <= pixel_.depth;
        if (!inFront) break;
        const auto samples = static_cast<uint16_t>(mask & f.mask);
        if (samples == 0) continue;
        mask &= static_cast<uint16_t>(~samples);
        const std::array<int64_t, 4> v =
            Share(f, Count(samples), behind(f, samples, i), false, top);
        for (size_t c = 0; c < 4; ++c) sums[c] += v[c];
      }
      // Fragments of other surfaces within the bias of it, each weighed by its distance.
      uint16_t nearMask = 0;
      int64_t nearCount = 0, blendSum = 0, sampleSum = 0;
      for (; i < list_.size() && mask != 0; ++i) {
        const Fragment& f = list_[i];
        if (f.owner == pixel_.owner || pixel_.depth < f.depth - pixel_.bias) break;
        int64_t b = 128;
        if (pixel_.bias != 0) {
          b = f.depth >= pixel_.depth
                  ? (pixel_.depth + pixel_.bias - f.depth) * 128 / pixel_.bias
                  : 256 - (f.depth + pixel_.bias - pixel_.depth) * 128 / pixel_.bias;
        }
        const auto samples = static_cast<uint16_t>(mask & f.mask);
        if (samples == 0) continue;
        nearMask |= samples;
        ++nearCount;
        blendSum += b;
        sampleSum += Count(samples);
        const std::array<int64_t, 4> v = Share(f, Count(samples), behind(f, samples, i), true, top);
        for (size_t c = 0; c < 4; ++c) sums[c] += (v[c] * b) >> 8;
        mask &= static_cast<uint16_t>(~samples);
      }
      if (nearMask != 0) {
        const int64_t g = Count(nearMask), lw = 256 - blendSum / nearCount;
        for (size_t c = 0; c < 3; ++c) {
          sums[c] = ((pixel_.colour[c] * lw * g) >> 8) + g * sums[c] / sampleSum;
        }
        sums[3] = ((pixel_.colour[3] * lw) >> 4) + sums[3] * 16 / sampleSum;
      }
    }
    // The surface over the samples left open.
    if (mask == 0xFFFF) {
      for (size_t c = 0; c < 4; ++c) sums[c] += 16 * pixel_.colour[c];
    } else if (mask != 0) {
      const int64_t k = Count(mask);
      for (size_t c = 0; c < 3; ++c) {
        sums[c] += pixel_.backgroundShown || !top ? k * pixel_.colour[c] : k * sums[c] / (16 - k);
      }
      sums[3] += k * pixel_.colour[3];
    }
    return sums;
  }

  std::vector<Fragment> list_;
  Pixel pixel_;
};

TEST(ABuffer, EveryPixelResolvesAsTheCompositeArithmeticGives) {
  // Random pixels: lists of every kind of fragment (opaque, transparent, clear, holding out,
  // showing the background) in front of the line's surface, within the bias of it on either
  // side and behind it, of its owner and of others, with the background shown and hidden, a few
  // lists deeper than the composite follows. The lists are filed and resolved by the frame and
  // by the model; the bytes must agree.
  std::mt19937 random(41);
  const auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const auto byte = [&] { return static_cast<uint8_t>(below(256)); };
  int differing = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    ScanFixture fixture(1, 1, true);
    ScanlineFrame& frame = fixture.frame;
    CompositeModel model;
    CompositeModel::Pixel p;
    const uint8_t pixelAlpha = below(3) == 0 ? byte() : 0;
    const uint32_t colour = PackLinePixel(byte(), byte(), byte(), pixelAlpha);
    const uint32_t background = PackLinePixel(byte(), byte(), byte(), below(2) ? 255 : byte());
    frame.lines.colour[0] = colour;
    frame.lines.background[0] = background;
    p.colour = {LinePixelBlue(colour), LinePixelGreen(colour), LinePixelRed(colour),
                LinePixelTransparency(colour)};
    p.background = {LinePixelBlue(background), LinePixelGreen(background), LinePixelRed(background),
                    LinePixelTransparency(background)};
    p.depth = 0x6000 + below(64);
    p.owner = static_cast<uint16_t>(1 + below(3));
    p.bias = std::array{0, 16, 16, 40}[static_cast<size_t>(below(4))];
    p.backgroundShown = below(3) != 0;
    frame.lines.depth[0] = static_cast<DepthCode>(p.depth);
    frame.lines.owner[0] = p.owner;
    frame.depthBias = static_cast<uint16_t>(p.bias);
    frame.output.showBackground = p.backgroundShown;

    const int count = below(50) == 0 ? 90 : 1 + below(8);
    for (int i = 0; i < count; ++i) {
      NewFragment f{.mask = below(3) == 0 ? uint16_t{0xFFFF} : static_cast<uint16_t>(below(65536)),
                    .red = byte(),
                    .green = byte(),
                    .blue = byte(),
                    .depth = static_cast<DepthCode>(p.depth - 100 + below(200)),
                    .ownerId = static_cast<uint16_t>(1 + below(3))};
      switch (below(8)) {
        case 0:
          f.transparency = 0;
          break;
        case 1:
          f.transparency = 255;
          break;
        default:
          f.transparency = byte();
          break;
      }
      if (below(2) == 0) f.secondRed = byte(), f.secondGreen = byte(), f.secondBlue = byte();
      f.clearing = below(10) == 0;
      f.showsBackground = !f.clearing && below(6) == 0;
      (void)InsertFragment(frame, 0, f);
      model.Insert({.colour = {f.blue, f.green, f.red},
                    .alpha = f.transparency,
                    .depth = f.depth,
                    .mask = f.mask,
                    .second = {f.secondBlue, f.secondGreen, f.secondRed},
                    .clearing = f.clearing,
                    .seeThrough = f.showsBackground,
                    .owner = f.ownerId});
    }
    ResolveFragmentsOnLine(frame);
    const uint32_t expected = model.Resolve(p);
    if (frame.lines.colour[0] != expected && ++differing <= 10) {
      ADD_FAILURE() << "trial " << trial << ": " << std::hex << frame.lines.colour[0] << " for "
                    << expected;
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace loomcast
