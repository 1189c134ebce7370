// Minification by the area samplers against ImageMagick's box-filtered resize of the same picture,
// in grey, indexed and 32-bit forms of one content.
//
// The samplers truncate the weighted mean; ImageMagick is asked for 16-bit output, which it rounds
// (after two passes), so each sampled byte b must satisfy 257 b - 1 <= reference <= 257 b + 257.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/image/bitmap.h"
#include "engine/raster/texture/footprint_sampler.h"
#include "engine/raster/texture/texture_samplers.h"
#include "tests/support/platform/temp_folder.h"
#include "tests/support/raster/texture_pictures.h"

namespace loomcast {
namespace {

constexpr PixelSize kSize{48, 40};

/// ImageMagick's box resize of the grey plane to `out`, 16 bits a value, top row first.
std::vector<uint16_t> BoxResize(const std::vector<uint8_t>& grey, PixelSize out) {
  const TempFolder folder;
  folder.Write("in.raw", grey);
  const std::string command = "cd '" + folder.NativePathOf("") + "' && convert -size " +
                              std::to_string(kSize.width) + "x" + std::to_string(kSize.height) +
                              " -depth 8 gray:in.raw -filter box -resize " +
                              std::to_string(out.width) + "x" + std::to_string(out.height) +
                              "! -depth 16 -endian LSB gray:out.raw </dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<uint8_t> raw = folder.Read("out.raw");
  std::vector<uint16_t> values(raw.size() / 2);
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = static_cast<uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
  }
  return values;
}

std::unique_ptr<Bitmap> MakePicture(PixelCode code, const std::vector<uint8_t>& grey) {
  return MakeGreyPicture(
      code, kSize, [&](int x, int k) { return grey[static_cast<size_t>(k) * kSize.width + x]; },
      true);
}

TEST(AreaSamplerOracle, MinificationMatchesABoxResize) {
  std::mt19937 random(12);
  std::vector<uint8_t> grey(static_cast<size_t>(kSize.width) * kSize.height);
  for (uint8_t& v : grey) v = static_cast<uint8_t>(random());
  // Square and stretched footprints, up to the 64 texels that the exact samplers take.
  for (const auto& [fx, fy] :
       {std::pair{2, 2}, std::pair{4, 4}, std::pair{8, 8}, std::pair{8, 4}, std::pair{2, 8}}) {
    const PixelSize out{kSize.width / fx, kSize.height / fy};
    const std::vector<uint16_t> reference = BoxResize(grey, out);
    ASSERT_EQ(reference.size(), static_cast<size_t>(out.width) * out.height);
    for (const PixelCode code : {PixelCode::Grey8, PixelCode::Indexed8, PixelCode::Argb32}) {
      const auto picture = MakePicture(code, grey);
      TextureSampleState state;
      for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
          // Output row y covers buffer rows fy y .. fy y + fy - 1, texel rows counting upwards.
          const int firstRow = kSize.height - fy * (y + 1);
          SampleTexelArea(
              *picture, state,
              {static_cast<uint16_t>(fx * x), 256, static_cast<uint16_t>(firstRow), 256,
               static_cast<uint16_t>(fx * (x + 1)), 0, static_cast<uint16_t>(firstRow + fy), 0});
          const int expected = reference[static_cast<size_t>(y) * out.width + x];
          const int got = state.colour.green;
          EXPECT_TRUE(257 * got - 1 <= expected && expected <= 257 * got + 257)
              << fx << "x" << fy << " at " << x << "," << y << " format " << int(code) << ": "
              << got << " against " << expected / 257.0;
          if (code == PixelCode::Argb32) {
            EXPECT_EQ(state.colour.alpha, got);
          }
        }
      }
    }
  }
}

TEST(AreaSamplerOracle, FilteredFootprintsMinifyAsABoxResize) {
  // The same through footprint sampling: a pixel's footprint covering fx x fy texels, its corners
  // a half texel before the texel centres, so that its box runs from texel border to border.
  // (The far border counts towards the 64 texels of the exact samplers, so 8 x 8 is jittered.)
  std::mt19937 random(21);
  std::vector<uint8_t> grey(static_cast<size_t>(kSize.width) * kSize.height);
  for (uint8_t& v : grey) v = static_cast<uint8_t>(random());
  for (const auto& [fx, fy] :
       {std::pair{2, 2}, std::pair{4, 4}, std::pair{8, 4}, std::pair{4, 8}}) {
    const PixelSize out{kSize.width / fx, kSize.height / fy};
    const std::vector<uint16_t> reference = BoxResize(grey, out);
    ASSERT_EQ(reference.size(), static_cast<size_t>(out.width) * out.height);
    for (const PixelCode code : {PixelCode::Grey8, PixelCode::Indexed8, PixelCode::Argb32}) {
      const auto picture = MakePicture(code, grey);
      for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
          TextureSampleState state;
          state.tileWindow = {0, 0, kSize.width - 1, kSize.height - 1};
          const int firstRow = kSize.height - fy * (y + 1);
          const int32_t u0 = fx * x * 256 - 128, u1 = fx * (x + 1) * 256 - 128;
          const int32_t v0 = firstRow * 256 - 128, v1 = (firstRow + fy) * 256 - 128;
          Footprint f{TexelPoint{u0, v1}, TexelPoint{u1, v1}, TexelPoint{u0, v0},
                      TexelPoint{u1, v0}};
          ASSERT_EQ(SampleTextureFootprint(*picture, state, f, {.filtered = true}),
                    FootprintStatus::Done);
          const int expected = reference[static_cast<size_t>(y) * out.width + x];
          const int got = state.colour.green;
          EXPECT_TRUE(257 * got - 1 <= expected && expected <= 257 * got + 257)
              << fx << "x" << fy << " at " << x << "," << y << " format " << int(code) << ": "
              << got << " against " << expected / 257.0;
          EXPECT_EQ(state.coverage, 255);
        }
      }
    }
  }
}

}  // namespace
}  // namespace loomcast
