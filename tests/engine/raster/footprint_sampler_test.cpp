#include "engine/raster/texture/footprint_sampler.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/image/bitmap.h"
#include "engine/shading/texture/mip_pyramid.h"
#include "tests/support/raster/ramp_source.h"
#include "tests/support/raster/texture_pictures.h"

namespace loomcast {
namespace {

constexpr PixelSize kSize{40, 36};

/// The footprint whose box, after the half-texel move, is columns x0 .. x0 + nx - 1 and texel
/// rows y0 .. y0 + ny - 1, all but the last 1/256 texel of each.
Footprint BoxFootprint(int x0, int y0, int nx, int ny) {
  const int32_t u0 = x0 * 256 - 128, u1 = (x0 + nx) * 256 - 129;
  const int32_t v0 = y0 * 256 - 128, v1 = (y0 + ny) * 256 - 129;
  return {TexelPoint{u0, v1}, TexelPoint{u1, v1}, TexelPoint{u0, v0}, TexelPoint{u1, v0}};
}

Footprint PointFootprint(int x, int y) {
  const TexelPoint p{x * 256, y * 256, 0};
  return {p, p, p, p};
}

TextureSampleState WholePicture() {
  TextureSampleState state;
  state.tileWindow = {0, 0, kSize.width - 1, kSize.height - 1};
  state.repeatWindow = state.tileWindow;
  return state;
}

TEST(FootprintSampler, PointSamplesTakeACentreOneTexelOutsideTheWindowOntoItsEdge) {
  const auto picture = MakeGreyPicture(PixelCode::Grey8, kSize, [](int x, int k) {
    return static_cast<uint8_t>(x + 50 * (kSize.height - 1 - k) % 200);
  });
  struct Case {
    int x, y;
    int expectX, expectY;  ///< -1: off the texture.
  };
  const TexelWindow window{2, 1, 5, 4};
  for (const Case c :
       {Case{3, 3, 3, 3}, Case{1, 2, 2, 2}, Case{6, 4, 5, 4}, Case{3, 0, 3, 1}, Case{3, 5, 3, 4},
        Case{0, 2, -1, -1}, Case{7, 2, -1, -1}, Case{3, 6, -1, -1}}) {
    TextureSampleState state = WholePicture();
    state.tileWindow = window;
    Footprint f = PointFootprint(c.x, c.y);
    ASSERT_EQ(SampleTextureFootprint(*picture, state, f, {}), FootprintStatus::Done);
    if (c.expectX < 0) {
      EXPECT_EQ(state.coverage, 0) << c.x << "," << c.y;
      EXPECT_EQ(state.colour.green, 0);
    } else {
      EXPECT_EQ(state.coverage, 255);
      EXPECT_EQ(state.colour.green, c.expectX + 50 * c.expectY % 200) << c.x << "," << c.y;
    }
  }
}

TEST(FootprintSampler, RepeatedPointSamplesWrapWithoutASeam) {
  const auto picture =
      MakeGreyPicture(PixelCode::Grey8, kSize, [](int x, int) { return static_cast<uint8_t>(x); });
  TextureSampleState state = WholePicture();
  state.repeat = true;
  state.repeatWindow = {0, 0, 9, kSize.height - 1};
  int previous = -1;
  // From 0 on (a negative position lands one texel short, as stored textures expect).
  for (int x = 0; x < 45; ++x) {
    Footprint f = PointFootprint(x, 3);
    ASSERT_EQ(SampleTextureFootprint(*picture, state, f, {}), FootprintStatus::Done);
    if (previous >= 0) {
      EXPECT_EQ(state.colour.green, (previous + 1) % 10) << x;
    }
    previous = state.colour.green;
  }
}

/// A height ramp rising along u (or v): grey levels, and the same in the alpha of 32-bit pixels.
std::unique_ptr<Bitmap> Ramp(PixelCode code, bool alongV) {
  return MakeGreyPicture(
      code, kSize,
      [alongV](int x, int k) {
        return static_cast<uint8_t>(alongV ? 6 * (kSize.height - 1 - k) : 6 * x);
      },
      true);
}

TEST(FootprintSampler, BumpGradientsKeepTheirSignWhateverTheBoxSize) {
  // 64 texels go to the exact samplers, 65 and more are jittered: a ramp must bump the same way.
  struct Box {
    int nx, ny;
  };
  for (const PixelCode code : {PixelCode::Grey8, PixelCode::Indexed8, PixelCode::Argb32}) {
    for (const bool alongV : {false, true}) {
      const auto picture = Ramp(code, alongV);
      for (const Box b : {Box{2, 2}, Box{8, 8}, Box{5, 13}, Box{13, 5}, Box{30, 30}}) {
        SCOPED_TRACE(testing::Message()
                     << "format " << int(code) << (alongV ? " v " : " u ") << b.nx << "x" << b.ny);
        TextureSampleState state = WholePicture();
        state.bumpKind = BumpKind::Alpha;
        state.bumpStrength = 100;
        state.tangentU = {8191, 0, 0};
        state.tangentV = {0, 8191, 0};
        PixelBumps bumps;
        BumpScreenAxes axes{1, 0, 0, 1};
        Footprint f = BoxFootprint(3, 2, b.nx, b.ny);
        const FootprintRequest request{.filtered = true, .bumps = &bumps, .axes = &axes};
        ASSERT_EQ(SampleTextureFootprint(*picture, state, f, request), FootprintStatus::Done);
        EXPECT_GT(alongV ? state.gradientV : state.gradientU, 0);
        // The exact samplers see no slope across the ramp; jittered neighbours may lie a little
        // across it.
        const bool exact = b.nx * b.ny <= 64;
        if (exact) {
          EXPECT_EQ(alongV ? state.gradientU : state.gradientV, 0);
        }
        // One sample of the whole weight, perturbing the normal along the rising axis.
        ASSERT_EQ(bumps.entryCount, 1);
        EXPECT_EQ(bumps.entries[0].weight, 64);
        const Vector16 p = bumps.entries[0].perturbation;
        EXPECT_GT(alongV ? p.y : p.x, 0);
        if (exact) {
          EXPECT_EQ(alongV ? p.x : p.y, 0);
        }
      }
    }
  }
}

TEST(FootprintSampler, APictureKeepsItsColourWhateverTheBoxSize) {
  // A point sample, the exact samplers (up to 64 texels) and the jittered samples (65 and more)
  // must all read a pixel as the same colour, in every format a picture may hold.
  const Pixel painted = Pixel::FromRgb(200, 100, 40);
  for (const PixelCode code : {PixelCode::Argb32, PixelCode::Rgb24, PixelCode::Rgb565,
                               PixelCode::Argb1555, PixelCode::Argb4444}) {
    // One pixel in the format, copied to all: a written row would be dithered.
    Bitmap picture(kSize, code);
    const auto bytes = static_cast<size_t>(picture.GetPixelFormat().BytesPerPixel());
    std::array<uint8_t, 4> pixel{};
    ASSERT_TRUE(picture.GetPixelFormat().StoreRow(pixel, AsRowView({&painted, 1}),
                                                  PixelCode::Argb32, 1, 0));
    for (int k = 0; k < kSize.height; ++k) {
      for (int x = 0; x < kSize.width; ++x) std::memcpy(picture.PixelAddress(x, k), &pixel, bytes);
    }
    TextureSampleState state = WholePicture();
    Footprint point = PointFootprint(5, 5);
    ASSERT_EQ(SampleTextureFootprint(picture, state, point, {}), FootprintStatus::Done);
    const Pixel texel = state.colour;
    // The format's own rounding, not a grey level, whatever it does to the painted colour.
    EXPECT_NE(texel.red, texel.blue) << int(code);
    for (const int side : {2, 8, 9, 30}) {
      state = WholePicture();
      Footprint box = BoxFootprint(3, 2, side, side);
      ASSERT_EQ(SampleTextureFootprint(picture, state, box, {.filtered = true}),
                FootprintStatus::Done);
      EXPECT_EQ(Pixel::FromRgb(state.colour.red, state.colour.green, state.colour.blue),
                Pixel::FromRgb(texel.red, texel.green, texel.blue))
          << "format " << int(code) << ", " << side << " x " << side << " texels";
    }
  }
}

TEST(FootprintSampler, QuarteredBumpsFillTheListByDepthAndRefuseWhenItIsFull) {
  const auto picture = Ramp(PixelCode::Grey8, false);
  struct Case {
    uint8_t depth;
    int samples;
  };
  for (const Case c : {Case{0, 1}, Case{1, 4}, Case{3, 16}, Case{5, 64}}) {
    TextureSampleState state = WholePicture();
    state.bumpKind = BumpKind::Luminance;
    state.bumpStrength = 50;
    PixelBumps bumps;
    BumpScreenAxes axes{1, 0, 0, 1};
    Footprint f = BoxFootprint(4, 4, 16, 16);
    const FootprintRequest request{
        .filtered = true, .depth = c.depth, .bumps = &bumps, .axes = &axes};
    ASSERT_EQ(SampleTextureFootprint(*picture, state, f, request), FootprintStatus::Done);
    EXPECT_EQ(bumps.sampleCount, c.samples) << int{c.depth};
    int weight = 0;
    for (int e = 0; e < bumps.entryCount; ++e) weight += bumps.entries[e].weight;
    EXPECT_EQ(weight, 64) << int{c.depth};

    bumps.sampleCount = kMaxPixelBumpSamples - c.samples + 1;
    f = BoxFootprint(4, 4, 16, 16);
    EXPECT_EQ(SampleTextureFootprint(*picture, state, f, request), FootprintStatus::NoBumpRoom);
  }
}

TEST(FootprintSampler, AFootprintPartlyOffTheWindowIsCoveredByTheShareOnIt) {
  const auto picture = MakeGreyPicture(PixelCode::Grey8, kSize, [](int, int) { return 200; });
  TextureSampleState state = WholePicture();
  state.tileWindow = {10, 0, 29, kSize.height - 1};
  // Columns 6 .. 13, of which 10 .. 13 lie in the window: half.
  Footprint f = BoxFootprint(6, 4, 8, 4);
  ASSERT_EQ(SampleTextureFootprint(*picture, state, f, {.filtered = true}), FootprintStatus::Done);
  EXPECT_NEAR(state.coverage, 128, 2);
  EXPECT_EQ(state.colour.green, 200);
  // Wholly past the window: nothing.
  f = BoxFootprint(30, 4, 8, 4);
  ASSERT_EQ(SampleTextureFootprint(*picture, state, f, {.filtered = true}), FootprintStatus::Done);
  EXPECT_EQ(state.coverage, 0);
}

TEST(FootprintSampler, ASamplingSwitchThatIsOffLeavesTheStateAlone) {
  const auto picture = MakeGreyPicture(PixelCode::Grey8, kSize, [](int, int) { return 9; });
  TextureSampleState state = WholePicture();
  state.sampleLayer = false;
  state.colour = {1, 2, 3, 4};
  state.coverage = 77;
  Footprint f = BoxFootprint(1, 1, 2, 2);
  ASSERT_EQ(SampleTextureFootprint(*picture, state, f, {.filtered = true}), FootprintStatus::Done);
  EXPECT_EQ(state.coverage, 77);
  EXPECT_EQ(state.colour.red, 3);
}

TEST(FootprintSampler, NothingReadsOutsideThePicture) {
  // Hostile windows and footprints over every kind of picture: the sanitizers watch the reads.
  std::mt19937 random(7);
  const auto any = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  for (const PixelCode code : {PixelCode::Grey8, PixelCode::Indexed8, PixelCode::Argb32,
                               PixelCode::Rgb24, PixelCode::Rgb565}) {
    const PixelSize size{any(1, 9), any(1, 9)};
    const auto picture = MakeGreyPicture(
        code, size, [](int x, int k) { return static_cast<uint8_t>(x * 31 + k * 7); });
    std::vector<uint8_t> block;
    const bool pyramid = BuildMipPyramid(*picture, block) == MipStatus::Built;
    for (int i = 0; i < 3000; ++i) {
      TextureSampleState state;
      const auto window = [&] {
        return TexelWindow{any(-70000, 70000) >> any(0, 16), any(-70000, 70000) >> any(0, 16),
                           any(-70000, 70000) >> any(0, 16), any(-70000, 70000) >> any(0, 16)};
      };
      state.tileWindow = window();
      state.repeatWindow = window();
      state.tiled = any(0, 1);
      state.wrapInWindow = any(0, 1);
      state.repeat = any(0, 1);
      state.bumpKind = static_cast<BumpKind>(any(0, 2));
      state.bumpStrength = static_cast<int16_t>(any(-300, 300));
      state.tangentU = {static_cast<int16_t>(any(-8191, 8191)), 100, 0};
      state.tangentV = {0, static_cast<int16_t>(any(-8191, 8191)), 100};
      if (pyramid && any(0, 1)) {
        state.filter = TextureFilter::Mip;
        state.mipPyramid = block;
      }
      Footprint f;
      const int reach = 1 << any(4, 24);
      for (TexelPoint& c : f) c = {any(-reach, reach), any(-reach, reach), 0};
      PixelBumps bumps;
      BumpScreenAxes axes{any(-9, 9) * 0.5, any(-9, 9) * 0.5, any(-9, 9) * 0.5, any(-9, 9) * 0.5};
      const FootprintRequest request{.filtered = any(0, 3) != 0,
                                     .blur = static_cast<uint8_t>(any(0, 255)),
                                     .depth = static_cast<uint8_t>(any(0, 255)),
                                     .bumps = &bumps,
                                     .axes = &axes};
      (void)SampleTextureFootprint(*picture, state, f, request);
      ASSERT_LE(bumps.sampleCount, kMaxPixelBumpSamples);
    }
  }
}

TEST(FootprintSampler, LiveSourcesAreAskedAtTheFootprintsCentreOrItsHalvesWhateverTheWindow) {
  RampSource ramp;
  LivePicture picture({4, 4}, &ramp);
  // Corners far outside the picture and its window: a live source has neither.
  const Footprint corners{TexelPoint{1000, 3000, 256}, TexelPoint{1000, 2000, 512},
                          TexelPoint{3000, 3000, 768}, TexelPoint{3000, 2000, 1024}};
  TextureSampleState state = WholePicture();
  state.pixelNormal = {0, 0, 8191};

  // Point sampling: once, at the corners' mean moved half a texel (w is not moved).
  Footprint f = corners;
  ASSERT_EQ(SampleTextureFootprint(picture, state, f, {}), FootprintStatus::Done);
  const TexelPoint centre{2000 + 128, 2500 + 128, 640};
  ASSERT_EQ(ramp.points.size(), 1u);
  EXPECT_EQ(ramp.points[0].u, centre.u);
  EXPECT_EQ(ramp.points[0].v, centre.v);
  EXPECT_EQ(ramp.points[0].w, centre.w);
  EXPECT_EQ(ramp.normals[0], state.pixelNormal);
  EXPECT_EQ(state.colour, RampSource::ColourAt(centre));
  EXPECT_EQ(state.coverage, 255);

  // Filtered at depth 0 it is split once, across its longer sides (c1-c3 here), and the halves'
  // samples averaged; a failing sample stops at the first half.
  for (const bool fail : {false, true}) {
    ramp.points.clear();
    ramp.fail = fail;
    f = corners;
    const FootprintStatus status = SampleTextureFootprint(picture, state, f, {.filtered = true});
    EXPECT_EQ(status, fail ? FootprintStatus::LiveSampleFailed : FootprintStatus::Done);
    ASSERT_EQ(ramp.points.size(), fail ? 1u : 2u);
    EXPECT_EQ(ramp.points[0].v, centre.v);
    if (fail) continue;
    EXPECT_EQ(ramp.points[0].u + ramp.points[1].u, 2 * centre.u);
    EXPECT_NE(ramp.points[0].u, ramp.points[1].u);
    EXPECT_EQ(
        state.colour.red,
        (RampSource::ColourAt(ramp.points[0]).red + RampSource::ColourAt(ramp.points[1]).red) >> 1);
  }

  // Without a record nothing is computed: no coverage and a cleared colour, filtered or not, and
  // nothing of the previous sample left behind.
  LivePicture silent({4, 4});
  for (const bool filtered : {false, true}) {
    state.colour = Pixel::FromRgb(1, 2, 3, 4);
    state.coverage = 255;
    f = corners;
    ASSERT_EQ(SampleTextureFootprint(silent, state, f, {.filtered = filtered}),
              FootprintStatus::Done);
    EXPECT_EQ(state.colour, Pixel{}) << filtered;
    EXPECT_EQ(state.coverage, 0) << filtered;
  }
}

TEST(FootprintSampler, ALiveBumpLayerTakesItsGradientsFromTheHeightsAtTheFourCorners) {
  // The layers' corner order: left side top (c1) and bottom (c2), right side top (c3) and bottom
  // (c4). Alpha is 255 from texel row 2 up, so the top corners stand high.
  RampSource ramp;
  ramp.alphaRow = 2;
  LivePicture picture({8, 8}, &ramp);
  TextureSampleState state = WholePicture();
  state.bumpKind = BumpKind::Alpha;
  state.colourWanted = 1;
  Footprint f{TexelPoint{0, 512}, TexelPoint{0, 0}, TexelPoint{512, 512}, TexelPoint{512, 0}};
  ASSERT_EQ(SampleTextureFootprint(picture, state, f, {}), FootprintStatus::Done);
  ASSERT_EQ(ramp.points.size(), 4u);
  // Across (right minus left) nothing changes; down (bottom minus top) the height falls.
  EXPECT_EQ(state.gradientU, 0);
  EXPECT_EQ(state.gradientV, -255 * 256);
  // The colour is the corners' mean.
  EXPECT_EQ(state.colour.alpha, 127);
  EXPECT_EQ(state.colour.red,
            (RampSource::ColourAt({128, 0}).red + RampSource::ColourAt({640, 0}).red) >> 1);
}

}  // namespace
}  // namespace loomcast
