// Every level of a mip pyramid against ImageMagick's box scaling of the level above it.
//
// ImageMagick scales 8-bit input in 16 bits and rounds; the pyramid truncates. Asking for 16-bit
// output keeps the exact mean recoverable: level byte == ImageMagick's value / 257.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/image/bitmap.h"
#include "engine/shading/texture/mip_pyramid.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

/// One picture plane as ImageMagick reads it: 1 (grey) or 3 (R, G, B) channels, top row first.
struct Plane {
  int width = 0;
  int height = 0;
  int channels = 1;
  std::vector<uint8_t> bytes;
};

class MipPyramidOracleTest : public testing::Test {
 protected:
  /// One block [x, x + w) x [y, y + h) of the plane scaled to `outW` x `outH`, 16 bits a channel.
  std::vector<uint16_t> ScaleBlock(const Plane& plane, int x, int y, int w, int h, int outW,
                                   int outH) {
    const std::string kind = plane.channels == 1 ? "gray" : "rgb";
    folder_.Write("in.raw", plane.bytes);
    const std::string in = folder_.NativePathOf("in.raw");
    const std::string out = folder_.NativePathOf("out.raw");
    const std::string command = "convert -size " + std::to_string(plane.width) + "x" +
                                std::to_string(plane.height) + " -depth 8 " + kind + ":'" + in +
                                "' -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" +
                                std::to_string(x) + "+" + std::to_string(y) + " +repage -scale " +
                                std::to_string(outW) + "x" + std::to_string(outH) +
                                "! -depth 16 -endian LSB " + kind + ":'" + out + "' </dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<uint8_t> raw = folder_.Read("out.raw");
    std::vector<uint16_t> values(raw.size() / 2);
    for (size_t i = 0; i < values.size(); ++i) {
      values[i] = static_cast<uint16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
    }
    return values;
  }

  /// The half-size plane, as 8-bit truncated means: pairs of columns and rows, and with `Fold` the
  /// last three of an odd side averaged together, each block scaled on its own.
  Plane Reduce(const Plane& plane, OddEdge oddEdge) {
    struct Cut {
      int first, count, out;
    };
    const auto cuts = [&](int n) {
      std::vector<Cut> result;
      const bool fold = oddEdge == OddEdge::Fold && n % 2 == 1 && n >= 3;
      const int pairs = fold ? n - 3 : n - n % 2;
      if (pairs > 0) result.push_back({0, pairs, pairs / 2});
      if (fold) result.push_back({n - 3, 3, 1});
      return result;
    };
    Plane half{plane.width / 2, plane.height / 2, plane.channels, {}};
    half.bytes.resize(static_cast<size_t>(half.width) * half.height * plane.channels);
    int outY = 0;
    for (const Cut& rows : cuts(plane.height)) {
      int outX = 0;
      for (const Cut& columns : cuts(plane.width)) {
        const std::vector<uint16_t> block = ScaleBlock(
            plane, columns.first, rows.first, columns.count, rows.count, columns.out, rows.out);
        EXPECT_EQ(block.size(), static_cast<size_t>(columns.out) * rows.out * plane.channels);
        for (int y = 0; y < rows.out; ++y) {
          for (int x = 0; x < columns.out; ++x) {
            for (int c = 0; c < plane.channels; ++c) {
              const size_t from = (static_cast<size_t>(y) * columns.out + x) * plane.channels + c;
              const size_t to =
                  (static_cast<size_t>(outY + y) * half.width + outX + x) * plane.channels + c;
              if (from < block.size()) half.bytes[to] = static_cast<uint8_t>(block[from] / 257);
            }
          }
        }
        outX += columns.out;
      }
      outY += rows.out;
    }
    return half;
  }

  TempFolder folder_;
};

/// The colour planes (R, G, B) and the alpha plane of 4-byte rows B, G, R, A.
std::pair<Plane, Plane> SplitPixels(const uint8_t* pixels, int width, int height) {
  Plane colour{width, height, 3, {}};
  Plane alpha{width, height, 1, {}};
  for (int i = 0; i < width * height; ++i) {
    const uint8_t* p = pixels + 4 * i;
    colour.bytes.insert(colour.bytes.end(), {p[2], p[1], p[0]});
    alpha.bytes.push_back(p[3]);
  }
  return {colour, alpha};
}

struct OracleCase {
  PixelCode code;
  PixelSize size;
};

class MipLevelsMatchScaling : public MipPyramidOracleTest,
                              public testing::WithParamInterface<OracleCase> {};

TEST_P(MipLevelsMatchScaling, EachLevelIsTheBoxScaleOfTheOneAbove) {
  const auto [code, size] = GetParam();
  std::mt19937 random(7);
  std::vector<Pixel> palette(256);
  for (Pixel& entry : palette) entry = Pixel::FromWord(static_cast<uint32_t>(random()));
  const PixelFormat format = code == PixelCode::Indexed8
                                 ? PixelFormat(code, std::make_shared<Palette>(palette))
                                 : PixelFormat(code);
  Bitmap picture(size, format);
  for (uint8_t& byte : picture.GetPixelBuffer()) byte = static_cast<uint8_t>(random());

  std::vector<uint8_t> block;
  ASSERT_EQ(BuildMipPyramid(picture, block), MipStatus::Built);
  const bool grey = code == PixelCode::Grey8;
  const MipPyramidView pyramid(block, size.width, size.height, grey ? 1 : 4);
  ASSERT_GE(pyramid.LevelCount(), 2);

  // The level above level 1 is the picture's colours.
  std::vector<uint8_t> above(picture.GetPixelBuffer().begin(), picture.GetPixelBuffer().end());
  if (code == PixelCode::Indexed8) {
    above.clear();
    for (const uint8_t index : picture.GetPixelBuffer()) {
      const Pixel colour = format.EffectivePalette().Entries()[index];
      above.insert(above.end(), {colour.blue, colour.green, colour.red, colour.alpha});
    }
  }
  int width = size.width, height = size.height;
  for (int level = 1; level <= pyramid.LevelCount(); ++level) {
    const MipLevel ours = pyramid.Level(level);
    ASSERT_EQ(ours.width, width / 2);
    ASSERT_EQ(ours.height, height / 2);
    if (ours.IsEmpty()) break;
    // Grey pictures, and the first level of an indexed one, leave odd edges out.
    const OddEdge oddEdge =
        grey || (level == 1 && code == PixelCode::Indexed8) ? OddEdge::Drop : OddEdge::Fold;
    const std::vector<uint8_t> got(ours.pixels, ours.pixels + static_cast<size_t>(ours.width) *
                                                                  ours.height * ours.bytesPerPixel);
    if (grey) {
      const Plane expected = Reduce({width, height, 1, above}, oddEdge);
      EXPECT_EQ(got, expected.bytes) << "level " << level;
    } else {
      const auto [colour, alpha] = SplitPixels(above.data(), width, height);
      const auto [gotColour, gotAlpha] = SplitPixels(got.data(), ours.width, ours.height);
      EXPECT_EQ(gotColour.bytes, Reduce(colour, oddEdge).bytes) << "level " << level;
      EXPECT_EQ(gotAlpha.bytes, Reduce(alpha, oddEdge).bytes) << "level " << level;
    }
    above = got;
    width = ours.width;
    height = ours.height;
  }
}

INSTANTIATE_TEST_SUITE_P(OddAndEven, MipLevelsMatchScaling,
                         testing::Values(OracleCase{PixelCode::Argb32, {37, 23}},
                                         OracleCase{PixelCode::Argb32, {16, 8}},
                                         OracleCase{PixelCode::Argb32, {5, 4}},
                                         OracleCase{PixelCode::Grey8, {21, 14}},
                                         OracleCase{PixelCode::Indexed8, {19, 13}}));

}  // namespace
}  // namespace loomcast
