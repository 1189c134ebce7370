/*
 * Tests the conversion of pixel rows between formats, together with the related formats for files
 * and for device-independent bitmaps. Most conversions go through Convert, which turns one source
 * row into bytes that can be compared directly. Exact values cover single pixels, while dithering
 * is judged by averages over many rows, because single pixels are then meant to differ.
 */
#include "engine/image/pixel_format.h"

#include <gmock/gmock.h>

#include "tests/support/image/bitmaps.h"

namespace loomcast {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using Bytes = std::vector<uint8_t>;
using enum PixelCode;

// Sizes the buffer for the target format and copies the result out, because the returned view may
// point into that local buffer. An empty result means the conversion was refused.
Bytes Convert(const PixelFormat& to, const PixelFormat& from, RowView source, int count,
              int row = 0) {
  Bytes buffer(to.RowBytes(count));
  const RowView result = to.ConvertRow(buffer, source, from, count, row);
  return {result.begin(), result.end()};
}

SharedPalette PaletteOf(std::initializer_list<Pixel> colours) {
  return std::make_shared<Palette>(std::span(colours));
}

TEST(PixelFormat, ConvertsSinglePixelsAndPackedIndices) {
  // Entry 0 has alpha 4, but the expected bytes end in 0: palette alpha is not carried over. Index
  // 200 lies beyond these three entries and gives black.
  const SharedPalette palette = PaletteOf({Pixel{1, 2, 3, 4}, Pixel{0x18, 0x24, 0xF8}, kWhite});
  // Bytes run blue, green, red, alpha, and words are stored low byte first. Packed indices start
  // at the high bits: 0x20, 0x0F with a count of 3 reads as 2, 0, 0 and leaves the last nibble
  // alone. Entry 1 as Rgb555 has red 31, green 4 and blue 3, so the word is 0x7C83, stored as
  // 0x83, 0x7C.
  const struct {
    PixelFormat to, from;
    int count;
    // Widening 0x8420 from Rgb565 gives red 16 and green 33; repeating the top bits makes them 128
    // + 4 = 132 and 132 + 2 = 134.
    Bytes source, expected;
  } cases[] = {
      {Argb32, Indexed8, 2, {255, 28}, {255, 255, 255, 0, 0, 255, 0, 0}},
      {Argb32, {Indexed8, palette}, 2, {0, 200}, {1, 2, 3, 0, 0, 0, 0, 0}},
      {Argb32, {Indexed4, palette}, 3, {0x20, 0x0F}, {255, 255, 255, 0, 1, 2, 3, 0, 1, 2, 3, 0}},
      {Rgb24, {Indexed1, palette}, 2, {0x80}, {0x18, 0x24, 0xF8, 1, 2, 3}},
      {Argb32, Grey8, 1, {0x80}, {0x80, 0x80, 0x80, 0x80}},
      {Argb32, Rgb32, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {Rgb32, Argb32, 1, {1, 2, 3, 4}, {1, 2, 3, 0}},
      {Rgb24, Argb32, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 5, 6, 7}},
      {Grey8, Argb32, 2, {255, 255, 255, 0, 0, 0, 255, 0}, {251, 75}},
      {Grey8, {Indexed8, palette}, 1, {2}, {251}},
      {Argb1555, Grey8, 1, {255}, {0xFF, 0x7F}},
      {Rgb565, Grey8, 1, {255}, {0xFF, 0xFF}},
      {Rgb555, {Indexed8, palette}, 1, {1}, {0x83, 0x7C}},
      {Rgb565, {Indexed8, palette}, 1, {1}, {0x23, 0xF9}},
      {Argb1555, Argb32, 1, {255, 255, 255, 1}, {0xFF, 0xFF}},
      {Argb1555, Argb32, 1, {255, 255, 255, 0}, {0xFF, 0x7F}},
      {Argb1555, Rgb32, 1, {255, 255, 255, 255}, {0xFF, 0x7F}},
      {Rgb555, Argb32, 1, {255, 255, 255, 255}, {0xFF, 0x7F}},
      {Argb4444, Argb32, 1, {0x10, 0x20, 0x30, 0x4F}, {0x21, 0x43}},
      // Words widen by repeating each channel's top bits; only the alpha codes keep alpha.
      {Argb32, Argb1555, 1, {0x1F, 0x80}, {0xFF, 0, 0, 0xFF}},
      {Rgb32, Argb1555, 1, {0x1F, 0x80}, {0xFF, 0, 0, 0}},
      {Argb32, Rgb555, 1, {0x1F, 0x80}, {0xFF, 0, 0, 0}},
      {Argb32, Rgb565, 1, {0x20, 0x84}, {0, 134, 132, 0}},
      {Argb32, Argb4444, 1, {0x21, 0xA3}, {0x11, 0x22, 0x33, 0xAA}},
      {Argb32, Rgb24, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 0, 4, 5, 6, 0}},
      // Pairs that do not convert, and a source that is too short.
      {Rgb24, Argb1555, 1, {0, 0}, {}},
      {Rgb24, Raw8, 1, {0}, {}},
      {Indexed8, Grey8, 1, {0}, {}},
      {Rgb565, Rgb555, 1, {0, 0}, {}},
      {Argb32, Grey8, 2, {0}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Convert(c.to, c.from, c.source, c.count), c.expected)
        << ToUnderlying(c.from.Code()) << " to " << ToUnderlying(c.to.Code());
  }
}

TEST(PixelFormat, EqualFormatsHandBackTheSourceAndNothingOverrunsTheBuffer) {
  const Bytes source{1, 2, 3, 4};
  // A palette with the default entries is dropped, so this format equals plain Indexed8 and the
  // row below needs no conversion.
  const PixelFormat likeDefault(Indexed8, std::make_shared<Palette>(DefaultPalette()));
  EXPECT_EQ(likeDefault.GetFormatPalette(), nullptr);
  // The buffer is empty, so the result can only be a view of the source itself.
  EXPECT_EQ(PixelFormat(Indexed8).ConvertRow({}, source, likeDefault, 4, 0).data(), source.data());

  // Each call makes its own palette object, so equality has to rest on the entries and not on the
  // pointers.
  EXPECT_EQ(PixelFormat(Indexed8, PaletteOf({kRed})), PixelFormat(Indexed8, PaletteOf({kRed})));
  EXPECT_NE(PixelFormat(Indexed8, PaletteOf({kRed})), PixelFormat(Indexed8, PaletteOf({kBlue})));

  // One Argb32 pixel needs four bytes. Both the converting and the plain copying path must refuse,
  // and the nines show that neither wrote part of a pixel first.
  Bytes small(3, 9);
  EXPECT_FALSE(PixelFormat(Argb32).StoreRow(small, source, Grey8, 1, 0));
  EXPECT_FALSE(PixelFormat(Argb32).StoreRow(small, source, Argb32, 1, 0));
  EXPECT_THAT(small, Each(9));
}

TEST(PixelFormat, DitheringPreservesTheAverageColour) {
  constexpr int kWidth = 512, kRows = 16;
  const Pixel colour = Pixel::FromRgb(101, 54, 204);
  const std::vector<Pixel> row(kWidth, colour);
  // Every index 0 stands for the test colour, which sends the same row through the index-to-index
  // path as well.
  const PixelFormat one(Indexed8, PaletteOf({colour}));
  const Bytes zeros(kWidth);

  double red565 = 0, green565 = 0, dithered = 0, remapped = 0;
  for (int y = 0; y < kRows; ++y) {
    // The row number is passed on so that the dither pattern can change from row to row; the
    // averages are taken over all of them.
    const Bytes words = Convert(Rgb565, Argb32, AsRowView(row), kWidth, y);
    const Bytes fromPixels = Convert(Indexed8, Argb32, AsRowView(row), kWidth, y);
    const Bytes fromIndices = Convert(Indexed8, one, zeros, kWidth, y);
    for (int x = 0; x < kWidth; ++x) {
      const int word = words[2 * x] | words[2 * x + 1] << 8;
      // Five bits leave steps of 8, so red 101 averages out when 5 of 8 pixels get 104 and the
      // others 96. Green has steps of 4 and needs 52 and 56 equally often.
      red565 += word >> 11 << 3;
      green565 += (word >> 5 & 63) << 2;
      dithered += DefaultPalette()[fromPixels[x]].blue;
      remapped += DefaultPalette()[fromIndices[x]].blue;
    }
  }
  // Without dithering these would be 96, 52 and 255.
  EXPECT_NEAR(red565 / (kWidth * kRows), 101, 0.2);
  EXPECT_NEAR(green565 / (kWidth * kRows), 54, 0.2);
  // The default palette has just four blue levels, 85 apart, so the tolerance is wider here.
  EXPECT_NEAR(dithered / (kWidth * kRows), 204, 5);
  EXPECT_NEAR(remapped / (kWidth * kRows), 204, 5);
}

TEST(PixelFormat, BlackStaysCleanInAPicturesOwnPalette) {
  // The near-black entries on both sides of black are what dithering could stray to; all 300
  // pixels must still get index 1.
  const PixelFormat dark(Indexed8, PaletteOf({Pixel{3, 3, 3}, kBlack, Pixel{4, 0, 0}}));
  EXPECT_THAT(Convert(dark, Argb32, AsRowView(std::vector<Pixel>(300)), 300), Each(1));
}

TEST(FilePixelFormat, TrueColourIsThreeBytesOnDiskAndFourInMemory) {
  FilePixelFormat format(Rgb32);
  // A true-colour format ignores a palette, as the null below shows, whereas an indexed one keeps
  // the very same shared object.
  format.SetFormatPalette(PaletteOf({kRed}));
  EXPECT_EQ(format.GetFormatPalette(), nullptr);
  EXPECT_EQ(format.BytesPerPixel(), 3);
  EXPECT_EQ(format.ToStoredPixelFormat().BytesPerPixel(), 3);
  EXPECT_EQ(format.ToMemoryPixelFormat(), Argb32);

  const SharedPalette palette = PaletteOf({kRed});
  EXPECT_EQ(FilePixelFormat(Indexed8, palette).ToMemoryPixelFormat().GetFormatPalette(), palette);
}

TEST(DepthPixelFormat, UnpacksRowsAndRefusesOddDepths) {
  std::vector<Pixel> row(1);
  // The word is 0x8C41: red 3, green 2, blue 1, with the top bit ignored. Here the channels are
  // only shifted up, without repeating their top bits.
  EXPECT_TRUE(DepthPixelFormat(16).ConvertRowFromDib(row, Bytes{0x41, 0x8C}));
  EXPECT_THAT(row, ElementsAre(Pixel::FromRgb(3 << 3, 2 << 3, 1 << 3)));
  // Two bytes are too few for a 24-bit pixel; depth 12 is refused even though there are bytes
  // enough.
  EXPECT_FALSE(DepthPixelFormat(24).ConvertRowFromDib(row, Bytes{1, 2}));
  EXPECT_FALSE(DepthPixelFormat(12).ConvertRowFromDib(row, Bytes{1, 2, 3, 4}));
}

}  // namespace
}  // namespace loomcast
