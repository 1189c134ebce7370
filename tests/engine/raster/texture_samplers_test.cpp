// The area and mip samplers on small pictures whose averages are known, and on windows and
// rectangles that reach outside the picture. ImageMagick checks minification in
// posix/area_sampler_oracle_test.cpp.

#include <gmock/gmock.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/image/bitmap.h"
#include "engine/raster/texture/texture_samplers.h"
#include "engine/shading/texture/mip_pyramid.h"
#include "tests/support/raster/texture_pictures.h"

namespace loomcast {
namespace {

constexpr PixelSize kSize{16, 8};

/// A grey ramp, 16 x column + 3 x texel row, as a picture of each kind.
uint8_t RampValue(int column, int texelRow) {
  return static_cast<uint8_t>(15 * column + 3 * texelRow);
}

std::unique_ptr<Bitmap> MakeRamp(PixelCode code, PixelSize size = kSize) {
  return MakeGreyPicture(code, size,
                         [&](int x, int k) { return RampValue(x, size.height - 1 - k); });
}

/// The rectangle of whole texels [column, column + w) x [row, row + h).
AreaRect WholeTexels(int column, int row, int w, int h) {
  return {static_cast<uint16_t>(column),     256, static_cast<uint16_t>(row),     256,
          static_cast<uint16_t>(column + w), 0,   static_cast<uint16_t>(row + h), 0};
}

class SamplerFormats : public testing::TestWithParam<PixelCode> {};

TEST_P(SamplerFormats, AreaSamplesAverageWholeTexels) {
  const auto picture = MakeRamp(GetParam());
  TextureSampleState state;
  SampleTexelArea(*picture, state, WholeTexels(2, 1, 4, 2));
  // Columns 2..5 and rows 1..2: 15 x 3.5 + 3 x 1.5.
  EXPECT_EQ(state.colour.red, 57);
  EXPECT_EQ(state.colour.blue, 57);
  // One texel whose edge weights 200 and 100 combine to 44 is that texel alone; a right edge on
  // a texel border does not read the texel after it.
  SampleTexelArea(*picture, state, {7, 200, 3, 256, 7, 100, 3, 0});
  EXPECT_EQ(state.colour.green, RampValue(7, 3));
  SampleTexelArea(*picture, state, {15, 256, 0, 256, 16, 0, 0, 0});
  EXPECT_EQ(state.colour.green, RampValue(15, 0));
}

TEST_P(SamplerFormats, TiledRectanglesWrapAtTheWindowsLastTexel) {
  const auto picture = MakeRamp(GetParam());
  TextureSampleState state{.tileWindow = {2, 0, 9, 7}, .tiled = true};
  // Window columns 2..9 with phase 5: column 0 of the texture lands on column 7, so five columns
  // read 7, 8, 9 and then 2, 3.
  SampleTexelArea(*picture, state, {0, 256, 0, 256, 4, 256, 0, 256});
  const int sum =
      RampValue(7, 0) + RampValue(8, 0) + RampValue(9, 0) + RampValue(2, 0) + RampValue(3, 0);
  EXPECT_EQ(state.colour.red, sum / 5);
}

TEST_P(SamplerFormats, OneTexelAndReversedWindowsRepeatTheirFirstTexel) {
  const auto picture = MakeRamp(GetParam());
  std::vector<uint8_t> block;
  ASSERT_EQ(BuildMipPyramid(*picture, block), MipStatus::Built);
  for (const TexelWindow window : {TexelWindow{3, 2, 3, 2}, TexelWindow{5, 4, 1, 0}}) {
    TextureSampleState state{.mipPyramid = block, .tileWindow = window, .tiled = true};
    SampleTexelArea(*picture, state, WholeTexels(9, 3, 6, 4));
    EXPECT_EQ(state.colour.red, RampValue(window.x0, window.y0)) << window.x0;
    // The mip sample lands on the window's texel too; only the 4-byte sampler keeps its
    // neighbours inside the window, and only a one-texel window makes them that texel.
    ASSERT_TRUE(SampleTexelMip(*picture, state, 40 * 256, -7 * 256, 100));
    if (GetParam() == PixelCode::Argb32 && window.x0 == window.x1) {
      EXPECT_EQ(state.colour.red, RampValue(window.x0, window.y0));
    }
  }
}

TEST_P(SamplerFormats, MipSamplesPickAndBlendLevels) {
  const auto picture = MakeRamp(GetParam());
  std::vector<uint8_t> block;
  ASSERT_EQ(BuildMipPyramid(*picture, block), MipStatus::Built);
  TextureSampleState state{.mipPyramid = block, .tileWindow = {0, 0, 15, 7}};
  const auto sample = [&](int32_t u, int32_t v, int32_t size) {
    EXPECT_TRUE(SampleTexelMip(*picture, state, u, v, size));
    return state.colour.red;
  };
  // Below one texel: level 0 alone. On a texel's corner the sample is the texel below it.
  EXPECT_EQ(sample(6 * 256, 4 * 256, 255), RampValue(6, 3));
  // At the last column the sample blends with column 0 of the row.
  const uint8_t lastColumn = RampValue(15, 3);
  EXPECT_EQ(sample(15 * 256 + 128, 4 * 256, 255),
            lastColumn + static_cast<int>((RampValue(0, 3) - lastColumn) * 0.5));
  // 767 lies 127/256 of the way from level 1 (512) to level 2 (1024).
  const int level1 = sample(1000, 700, 512);
  const int level2 = sample(1000, 700, 1024);
  EXPECT_EQ(sample(1000, 700, 767), level1 + static_cast<int>((level2 - level1) * 127 / 256.0));
  // Beyond the pyramid the last level, 1 x 1 for a square picture, stands alone.
  const auto square = MakeRamp(GetParam(), {16, 16});
  ASSERT_EQ(BuildMipPyramid(*square, block), MipStatus::Built);
  const MipLevel last =
      MipPyramidView(block, 16, 16, GetParam() == PixelCode::Grey8 ? 1 : 4).Level(4);
  ASSERT_EQ(last.width, 1);
  state.mipPyramid = block;
  for (const int32_t u : {0, 3000, -900}) {
    ASSERT_TRUE(SampleTexelMip(*square, state, u, 2 * u, 1 << 20));
    EXPECT_EQ(state.colour.red, last.pixels[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(GreyIndexedAndArgb, SamplerFormats,
                         testing::Values(PixelCode::Grey8, PixelCode::Indexed8, PixelCode::Argb32));

TEST(MipSampler, WithoutAPyramidLeavesTheStateAlone) {
  const auto picture = MakeRamp(PixelCode::Argb32);
  TextureSampleState state{.colour = {1, 2, 3, 4}};
  EXPECT_FALSE(SampleTexelMip(*picture, state, 0, 0, 1000));
  EXPECT_EQ(state.colour, (Pixel{1, 2, 3, 4}));
}

TEST(AreaSampler, BumpGradientsOfAOneTexelRectangleUseANeighbour) {
  const auto picture = MakeRamp(PixelCode::Grey8);
  TextureSampleState state{.bumpKind = BumpKind::Alpha};
  // At column 0 with the last weight not below the first, the rectangle grows to the right.
  SampleTexelArea(*picture, state, {0, 128, 2, 128, 0, 200, 2, 200});
  EXPECT_EQ(state.gradientU, 15 * 256);
  EXPECT_EQ(state.gradientV, 3 * 256);
  // A picture one texel wide keeps its one column and gives no gradient across it.
  const auto thin = MakeRamp(PixelCode::Grey8, {1, 8});
  SampleTexelArea(*thin, state, {0, 128, 2, 256, 0, 200, 3, 0});
  EXPECT_EQ(state.gradientU, 0);
}

TEST(AreaSampler, RefusesPackedIndices) {
  // A picture one texel wide has rows of one byte either way: its packed index must still not
  // pass for an 8-bit one.
  for (const PixelCode code : {PixelCode::Indexed1, PixelCode::Indexed4}) {
    Bitmap picture({1, 4}, code);
    ASSERT_EQ(picture.GetBufferSize(), 4u);
    std::fill_n(picture.PixelAddress(0, 0), 4, uint8_t{0xFF});
    TextureSampleState state{.colour = {1, 2, 3, 4}};
    SampleTexelArea(picture, state, WholeTexels(0, 0, 1, 2));
    EXPECT_EQ(state.colour, Pixel{}) << static_cast<int>(code);
  }
}

TEST(Samplers, NothingReadsOutsideThePicture) {
  // Windows from the file may reach past the picture or run backwards; the sanitizer build
  // checks every read.
  for (const PixelCode code : {PixelCode::Grey8, PixelCode::Indexed8, PixelCode::Argb32}) {
    const auto picture = MakeRamp(code, {5, 3});
    std::vector<uint8_t> block;
    ASSERT_EQ(BuildMipPyramid(*picture, block), MipStatus::Built);
    for (const TexelWindow window : {TexelWindow{0, 0, 65535, 65535}, TexelWindow{4, 2, -3, -9},
                                     TexelWindow{-70000, -5, 0, 0}}) {
      for (const bool tiled : {false, true}) {
        TextureSampleState state{.mipPyramid = block,
                                 .tileWindow = window,
                                 .tiled = tiled,
                                 .bumpKind = BumpKind::Luminance};
        SampleTexelArea(*picture, state, {3, 10, 1, 30, 12, 200, 9, 0});
        SampleTexelArea(*picture, state, {60000, 1, 60000, 1, 60007, 255, 60007, 255});
        for (const int32_t size : {0, 300, 5000, 1 << 24}) {
          EXPECT_TRUE(SampleTexelMip(*picture, state, 4 * 256 + 200, 3 * 256, size));
          EXPECT_TRUE(SampleTexelMip(*picture, state, -2000000000, 2000000000, size));
        }
      }
    }
  }
}

}  // namespace
}  // namespace loomcast
