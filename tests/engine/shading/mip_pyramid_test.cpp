// The mip pyramid's layout, limits and formats. Its averages are checked against ImageMagick in
// posix/mip_pyramid_oracle_test.cpp.

#include <gmock/gmock.h>

#include <vector>

#include "engine/core/byte_order.h"
#include "engine/image/bitmap.h"
#include "engine/shading/frame_state.h"
#include "engine/shading/texture/mip_pyramid.h"

namespace loomcast {
namespace {

using testing::ElementsAre;

// Reads one little-endian word of the 48-byte header, so the index must lie in 0 to 11. The first
// words hold the byte offsets of the levels, starting with level 1, and word 11 holds the level
// count.
int32_t HeaderWord(const std::vector<uint8_t>& block, int index) {
  return LoadLittle<int32_t>(&block[4 * index]);
}

TEST(MipPyramid, LevelsHalveDownToAnEmptyLastLevel) {
  Bitmap picture({256, 256}, PixelCode::Argb32);
  std::vector<uint8_t> block;
  ASSERT_EQ(BuildMipPyramid(picture, block), MipStatus::Built);
  // A third of the picture's 262144 bytes, cut to 87381, plus the header makes 87429. Levels 1 to
  // 8 fill 87380 bytes of that, and the full-size picture is not stored.
  EXPECT_EQ(block.size(), 256u * 256 * 4 / 3 + 48);
  // Eight levels from 128 x 128 down to 1 x 1, and the empty one that ends them.
  EXPECT_EQ(HeaderWord(block, 11), 9);
  EXPECT_EQ(HeaderWord(block, 0), 48);
  EXPECT_EQ(HeaderWord(block, 1), 48 + 128 * 128 * 4);
  const MipPyramidView pyramid(block, 256, 256, 4);
  EXPECT_EQ(pyramid.Level(8).width, 1);
  EXPECT_TRUE(pyramid.Level(9).IsEmpty());
  // A level past the count comes back with null pixels, so a caller can test for it before
  // reading.
  EXPECT_EQ(pyramid.Level(10).pixels, nullptr);
}

TEST(MipPyramid, AnOddLastColumnAveragesThreeColumns) {
  Bitmap picture({5, 4}, PixelCode::Argb32);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      // The value tells column and row apart, so an average shows which pixels went into it.
      const auto v = static_cast<uint8_t>(10 * x + y);
      *reinterpret_cast<Pixel*>(picture.PixelAddress(x, y)) = {v, v, v, 200};
    }
  }
  std::vector<uint8_t> block;
  ASSERT_EQ(BuildMipPyramid(picture, block), MipStatus::Built);
  const MipLevel level = MipPyramidView(block, 5, 4, 4).Level(1);
  // Five columns halve to two, and the second takes in the leftover column. The first averages (0
  // + 10 + 1 + 11) / 4 = 5.5, cut to 5.
  ASSERT_EQ(level.width, 2);
  // Columns 2, 3 and 4 of rows 0 and 1: (20 + 30 + 40) + (21 + 31 + 41) = 183, / 6 = 30.
  EXPECT_THAT(std::vector<uint8_t>(level.Row(0), level.Row(0) + 8),
              ElementsAre(5, 5, 5, 200, 30, 30, 30, 200));
}

TEST(MipPyramid, GreyLevelsHoldOneBytePerPixel) {
  Bitmap picture({4, 4}, PixelCode::Grey8);
  std::vector<uint8_t> block;
  ASSERT_EQ(BuildMipPyramid(picture, block), MipStatus::Built);
  // The gap between the offsets of levels 1 and 2 is the size of level 1: 2 x 2 pixels of one
  // byte. At four bytes a pixel it would be 16.
  EXPECT_EQ(HeaderWord(block, 1) - HeaderWord(block, 0), 4);
}

TEST(MipPyramid, RefusesWhatItCannotHold) {
  struct Case {
    PixelSize size;
    PixelCode code;
    MipStatus status;
  };
  // The first two cases close in on the pixel limit: 1024 x 1024 = 1048576 still fits, while one
  // more column, 1049600 pixels, is refused.
  for (const auto& [size, code, status] : {
           Case{{1024, 1024}, PixelCode::Argb32, MipStatus::Built},
           Case{{1025, 1024}, PixelCode::Argb32, MipStatus::TooManyPixels},
           Case{{kMaxLineWidth + 1, 2}, PixelCode::Grey8, MipStatus::TooWide},
           // 16- and 24-bit pictures would be over-read as 4 bytes a pixel.
           Case{{8, 8}, PixelCode::Rgb24, MipStatus::UnsupportedFormat},
           Case{{8, 8}, PixelCode::Rgb565, MipStatus::UnsupportedFormat},
           Case{{8, 8}, PixelCode::Argb1555, MipStatus::UnsupportedFormat},
       }) {
    Bitmap picture(size, code);
    std::vector<uint8_t> block;
    EXPECT_EQ(BuildMipPyramid(picture, block), status) << size.width << " " << int(code);
  }
}

TEST(MipPyramid, GreyIndexedAndArgbGiveTheSameColours) {
  constexpr PixelSize kSize{16, 8};
  std::vector<Pixel> greys(256);
  // Palette entry i is grey i, so the same byte means the same colour in the grey and the indexed
  // picture. The alpha of 0 is what the fourth byte must still show after averaging.
  for (int i = 0; i < 256; ++i) greys[i] = Pixel::FromRgb(i, i, i, 0);
  Bitmap grey(kSize, PixelCode::Grey8);
  Bitmap indexed(kSize, PixelFormat(PixelCode::Indexed8, std::make_shared<Palette>(greys)));
  Bitmap argb(kSize, PixelCode::Argb32);
  for (int y = 0; y < kSize.height; ++y) {
    for (int x = 0; x < kSize.width; ++x) {
      const auto v = static_cast<uint8_t>((x * 37 + y * 91) % 256);
      *grey.PixelAddress(x, y) = v;
      *indexed.PixelAddress(x, y) = v;
      *reinterpret_cast<Pixel*>(argb.PixelAddress(x, y)) = greys[v];
    }
  }
  std::vector<uint8_t> greyBlock, indexedBlock, argbBlock;
  ASSERT_EQ(BuildMipPyramid(grey, greyBlock), MipStatus::Built);
  ASSERT_EQ(BuildMipPyramid(indexed, indexedBlock), MipStatus::Built);
  ASSERT_EQ(BuildMipPyramid(argb, argbBlock), MipStatus::Built);
  // The last argument is the bytes per pixel of the levels: grey stays at one, while indexed
  // pixels are expanded through the palette to four.
  const MipPyramidView greyLevels(greyBlock, 16, 8, 1);
  const MipPyramidView indexedLevels(indexedBlock, 16, 8, 4);
  const MipPyramidView argbLevels(argbBlock, 16, 8, 4);
  // 16 x 8 halves to 8 x 4, 4 x 2 and 2 x 1, and the fourth level is empty, so the loop stops at
  // 3.
  ASSERT_EQ(greyLevels.LevelCount(), 4);
  for (int level = 1; level <= 3; ++level) {
    const MipLevel g = greyLevels.Level(level), i = indexedLevels.Level(level),
                   a = argbLevels.Level(level);
    // One index runs through the whole level, which relies on rows that follow each other without
    // padding.
    for (int p = 0; p < g.width * g.height; ++p) {
      const uint8_t v = g.pixels[p];
      EXPECT_THAT(std::vector<uint8_t>(i.pixels + 4 * p, i.pixels + 4 * p + 4),
                  ElementsAre(v, v, v, 0));
      EXPECT_THAT(std::vector<uint8_t>(a.pixels + 4 * p, a.pixels + 4 * p + 4),
                  ElementsAre(v, v, v, 0));
    }
  }
}

}  // namespace
}  // namespace loomcast
