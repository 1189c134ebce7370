/*
 * Exercises Bitmap on its own: storage, row and rectangle transfer, drawing, resizing and
 * conversion to and from DIBs. A test typically makes a small picture, changes it through one
 * group of calls and compares the pixels read back, either as values or as a text sketch.
 * Coordinates need care, because rectangle fills count lines from the bottom while lines, single
 * pixels and rectangle transfers count from the top. The stop flag and the render pass are shared
 * by the whole process, so guards put them back at the end of a scope.
 */
#include "engine/image/bitmap.h"

#include <gmock/gmock.h>

#include <climits>

#include "engine/core/byte_order.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/image/image_system.h"
#include "tests/support/image/bitmaps.h"

namespace loomcast {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using enum PixelCode;

/// One character per pixel, and a blank between rows.
std::string Sketch(Bitmap& bitmap) {
  // Pixels are compared as colours, so the same sketch serves for indexed and true-colour
  // pictures. Whatever is not exactly kBlack shows as '#', so a wrong colour goes unnoticed here.
  std::string text;
  for (int y = 0; y < bitmap.Height(); ++y) {
    if (y > 0) text += ' ';
    for (const Pixel pixel : PixelsOf(bitmap, {0, y, bitmap.Width(), y + 1})) {
      text += pixel == kBlack ? '.' : '#';
    }
  }
  return text;
}

// The second size has other dimensions, so the red has to go and the new storage starts at zero.
// Row 1 begins at byte 80000, which is 20000 pixels of four bytes with no padding between rows.
TEST(Bitmap, ReallocationKeepsPixelsOnlyWhenNothingChanges) {
  const auto bitmap = FlatBitmap({4, 3}, kRed);
  ASSERT_EQ(bitmap->ReallocateBitmap({4, 3}, Argb32), ImageStatus::Done);
  EXPECT_THAT(PixelsOf(*bitmap), Each(kRed));
  ASSERT_EQ(bitmap->ReallocateBitmap({20000, 2}, Argb32), ImageStatus::Done);
  EXPECT_EQ(bitmap->RowAddress(1).data() - bitmap->GetPixelData(), 80000);
  EXPECT_THAT(bitmap->GetPixelBuffer(), Each(0));
}

TEST(Bitmap, AnImpossibleSizeLeavesAnEmptyBitmapThatIgnoresEverything) {
  // The first two sizes have one side too long. In the third the sides are within reach but the
  // storage is not: 65535 x 65535 pixels of four bytes come to about 16 GiB, more than 32 bits can
  // count. Two negative sides have a positive product, so testing the product alone would let them
  // through.
  for (const PixelSize size : {PixelSize{65537, 1}, {1, 65536}, {65535, 65535}, {-1, -1}}) {
    const auto bitmap = FlatBitmap({2, 2}, kRed);
    EXPECT_EQ(bitmap->ReallocateBitmap(size, Argb32), ImageStatus::OutOfMemory);
    EXPECT_EQ(bitmap->GetSize(), PixelSize());
    EXPECT_EQ(bitmap->GetPixelFormat(), None);
    EXPECT_EQ(bitmap->PixelAddress(0, 0), nullptr);
    // After the failure there is no storage to write to, so each of these calls has to return
    // without touching memory.
    bitmap->Clear(kRed);
    bitmap->LineTo(1, 1);
    bitmap->WriteRow(0, AsRowView({&kRed, 1}), Argb32);
    EXPECT_THAT(bitmap->ReadRow({}, 0, None), IsEmpty());
  }
}

// Bottom-up, red goes to row 2, green to row 1 and blue to row 0. White then has no row left and
// must not wrap round or run past the storage.
TEST(Bitmap, SequentialRowsFollowTheModeAndSurplusRowsAreDropped) {
  Bitmap bitmap({1, 3}, Argb32);
  bitmap.BeginWrite(TransferFlag::BottomUp, {});
  for (const Pixel pixel : {kRed, kGreen, kBlue, kWhite}) {
    bitmap.WriteNextRow(AsRowView({&pixel, 1}), Argb32);
  }
  EXPECT_THAT(PixelsOf(bitmap), ElementsAre(kBlue, kGreen, kRed));
}

TEST(Bitmap, RectanglesAreOneRowHighAndClipped) {
  Bitmap bitmap({2, 2}, Argb32);
  const std::vector<Pixel> row{kRed, kGreen, kBlue, kWhite};
  // Nothing is written by the first two calls: one rectangle is two rows high, the other lies
  // below the picture. The third starts at column -1, so red is skipped, green and blue land in
  // columns 0 and 1, and white falls off the right.
  bitmap.WriteRect({0, 0, 2, 2}, AsRowView(row), Argb32);
  bitmap.WriteRect({0, 2, 2, 3}, AsRowView(row), Argb32);
  bitmap.WriteRect({-1, 1, 3, 2}, AsRowView(row), Argb32);
  EXPECT_THAT(PixelsOf(bitmap), ElementsAre(kBlack, kBlack, kGreen, kBlue));

  EXPECT_THAT(AsPixels(bitmap.ReadRect({}, {1, 1, 2, 2}, Argb32)), ElementsAre(kBlue));
  // Reading is stricter than writing. A rectangle that sticks out gives no pixels at all instead
  // of a shortened row, so a caller never gets fewer pixels than asked for without noticing.
  EXPECT_THAT(bitmap.ReadRect({}, {0, 0, 1, 2}, Argb32), IsEmpty());
  EXPECT_THAT(bitmap.ReadRect({}, {1, 1, 3, 2}, Argb32), IsEmpty());
}

// While the mirror pass is on, the rectangle's own position is ignored for a material picture: the
// row is scanLine - firstLine = 11 - 10 = 1 and the column is 0. Reading at (50, 60) therefore
// finds the same pixel. A picture without the material flag takes nothing during the pass.
TEST(Bitmap, AReflectionPassRedirectsRectanglesIntoMaterialPictures) {
  const ScopedValue pass(GetImageSystem().GetRenderPass(),
                         {.mirror = true, .scanLine = 11, .firstLine = 10});
  Bitmap frame({2, 2}, Argb32), reflection({2, 2}, Argb32);
  reflection.TextureCache().flags.Set(TextureCacheFlag::MadeForMaterial);
  for (Bitmap* target : {&frame, &reflection}) {
    target->WriteRect({1, 0, 2, 1}, AsRowView({&kRed, 1}), Argb32);
  }
  EXPECT_EQ(Sketch(frame), ".. ..");
  EXPECT_EQ(Sketch(reflection), ".. #.");
  EXPECT_THAT(AsPixels(reflection.ReadRect({}, {50, 60, 51, 61}, Argb32)), ElementsAre(kRed));
}

TEST(Bitmap, FillsCountUpwardsAndUseTheFormatsColours) {
  Bitmap bitmap({3, 3}, Argb32);
  bitmap.FillRect({0, 1, 2, 0}, kRed);
  bitmap.FillRect({2, INT_MAX, INT_MAX, 2}, kRed);
  bitmap.FillRect({0, 0, 3, 3}, kRed);
  EXPECT_EQ(Sketch(bitmap), "..# ... ##.");

  Bitmap cube({2, 2}, Indexed8);
  cube.Clear(kRed);
  EXPECT_THAT(cube.GetPixelBuffer(), Each(0xE0));
  // With a palette of its own the picture takes the nearest entry: (200, 10, 10) is not in it, and
  // red at index 2 comes closest.
  Bitmap own({2, 2}, {Indexed8, std::make_shared<Palette>(std::vector{kBlue, kGreen, kRed})});
  own.Clear(Pixel::FromRgb(200, 10, 10));
  EXPECT_THAT(own.GetPixelBuffer(), Each(2));
}

// Where a line runs exactly between two pixels, it takes the one on the side of its right end, or
// of its lower end if it is steep. From (0, 0) to (4, 2) the height at x = 1 is 0.5, which gives
// row 1; from (0, 2) to (4, 1) it is 1.5 at x = 2, which also gives row 1. Tying the choice to the
// picture and not to the drawing direction makes both directions agree. The extreme cases need
// wide arithmetic, as INT_MAX - INT_MIN does not fit an int.
TEST(Bitmap, LinesAreClippedAndTheSameFromEitherEnd) {
  const struct {
    int x0, y0, x1, y1;
    const char* expected;
  } cases[] = {
      {-10, 1, 10, 1, "..... ##### ....."},
      {0, 0, 4, 2, "#.... .##.. ...##"},
      {0, 2, 4, 1, "..... ..### ##..."},
      {1, 0, 2, 2, ".#... ..#.. ..#.."},
      {3, -50, 3, 50, "...#. ...#. ...#."},
      {-2, -2, 6, 6, "#.... .#... ..#.."},
      {2, 1, 2, 1, "..... ..#.. ....."},
      {5, 1, 5, 1, "..... ..... ....."},
      {-3, 1, 1, -3, "..... ..... ....."},
      {INT_MIN, 3, INT_MAX, 3, "..... ..... ....."},
      {INT_MIN, 1, INT_MAX, 1, "..... ##### ....."},
      {1, INT_MIN, 1, INT_MAX, ".#... .#... .#..."},
      {-1'000'000'000, -1'000'000'000, 1'000'000'000, 1'000'000'000, "#.... .#... ..#.."},
  };
  // Taken by value because the ends are swapped after the first round. The second round draws the
  // line backwards, on an indexed picture.
  for (auto c : cases) {
    for (int direction = 0; direction < 2; ++direction) {
      Bitmap bitmap({5, 3}, direction ? Indexed8 : Argb32);
      bitmap.SetDrawColour({0xFFFF, 0, 0, 0});
      bitmap.MoveTo(c.x0, c.y0);
      bitmap.LineTo(c.x1, c.y1);
      EXPECT_EQ(Sketch(bitmap), c.expected) << "from " << c.x0 << ", " << c.y0;
      std::swap(c.x0, c.x1);
      std::swap(c.y0, c.y1);
    }
  }
}

TEST(Bitmap, ALineCutByAClipKeepsThePixelsOfTheWholeLine) {
  // Every line between points of a 12 x 9 area around a 6 x 4 picture, drawn whole on a picture
  // large enough for it and cut by clips that lie across it: the cut line is the whole line's
  // pixels inside the clip and the picture, and nothing else.
  constexpr PixelSize kLarge{12, 9};
  constexpr int kOffset = 3;  // the small picture's origin in the large one
  const PixelRect clips[] = {{0, 0, 6, 4}, {1, 1, 5, 3}, {2, 0, 3, 4}, {0, 2, 6, 3}, {4, 3, 9, 9}};
  int compared = 0;
  // The offset moves x from -3..8 to 0..11 and y from -3..5 to 0..8, which just fits the large
  // picture, so no whole line is ever clipped. The ends are taken in coarser steps than the starts
  // to keep the number of lines down.
  for (int y0 = -3; y0 < 6; ++y0) {
    for (int x0 = -3; x0 < 9; ++x0) {
      for (int y1 = -3; y1 < 6; y1 += 2) {
        for (int x1 = -3; x1 < 9; x1 += 3) {
          Bitmap whole(kLarge, Argb32);
          whole.SetDrawColour({0xFFFF, 0, 0, 0});
          whole.MoveTo(x0 + kOffset, y0 + kOffset);
          whole.LineTo(x1 + kOffset, y1 + kOffset);
          for (const PixelRect& clip : clips) {
            Bitmap cut({6, 4}, Argb32);
            cut.SetDrawColour({0xFFFF, 0, 0, 0});
            cut.DrawLineWithin({x0, y0}, {x1, y1}, clip);
            for (int y = 0; y < 4; ++y) {
              for (int x = 0; x < 6; ++x) {
                // The last clip reaches beyond the small picture, but only positions inside the
                // picture are visited, so the expected pixels are limited by both.
                const Pixel want = clip.Contains(x, y)
                                       ? PixelsOf(whole, {x + kOffset, y + kOffset, x + kOffset + 1,
                                                          y + kOffset + 1})[0]
                                       : kBlack;
                ASSERT_EQ(PixelsOf(cut, {x, y, x + 1, y + 1})[0], want)
                    << "line " << x0 << ", " << y0 << " to " << x1 << ", " << y1 << " at " << x
                    << ", " << y;
                ++compared;
              }
            }
          }
        }
      }
    }
  }
  // There are 108 starts, 20 ends, 5 clips and 24 pixels, 259,200 comparisons in all. The bound
  // catches a change to the loops that would leave the test with little to compare.
  EXPECT_GT(compared, 100'000);
}

TEST(Bitmap, SetPixelKeepsAlpha) {
  const auto bitmap = FlatBitmap({2, 1}, kRed);
  // The high byte of each 16-bit channel is used and the rest cut off, so 0x12FF becomes 0x12 and
  // is not rounded up. The alpha given is 0, yet the 0xFF already there stays. Column 2 lies
  // outside and is ignored.
  bitmap->SetPixel(1, 0, {0x12FF, 0x3400, 0x5600, 0});
  bitmap->SetPixel(2, 0, {});
  EXPECT_THAT(PixelsOf(*bitmap), ElementsAre(kRed, Pixel::FromWord(0xFF123456)));
}

TEST(Bitmap, CopiesARectangleToItsTopRows) {
  const auto source = NoiseBitmap({5, 5});
  Bitmap target({4, 2}, Argb32);
  // The 3 x 3 rectangle goes to column 2 of a target with only two columns and two rows left
  // there, so just its upper left 2 x 2 part, (1, 2) to (3, 4), arrives.
  target.CopyFromBitmap(2, *source, {1, 2, 4, 5});
  EXPECT_EQ(PixelsOf(target, {2, 0, 4, 2}), PixelsOf(*source, {1, 2, 3, 4}));
  EXPECT_THAT(PixelsOf(target, {0, 0, 2, 2}), Each(kBlack));
}

TEST(Bitmap, ResizeResamplesOrChangesNothing) {
  Bitmap bitmap({4, 4}, Argb32, 1.25, FitMode::Centre);
  bitmap.FillRect({0, 4, 2, 0}, kRed);
  {
    // The guard sits in a block of its own so that the flag is down again before the next resizes,
    // which would otherwise stop as well.
    EngineStopFlag::Raise();
    const ScopeGuard clear(EngineStopFlag::Clear);
    EXPECT_EQ(bitmap.Resize({2, 2}), ImageStatus::Stopped);
  }
  EXPECT_EQ(bitmap.Resize({0, 2}), ImageStatus::BadArguments);
  EXPECT_EQ(bitmap.Resize({70000, 2}), ImageStatus::OutOfMemory);

  ASSERT_EQ(bitmap.Resize({2, 2}), ImageStatus::Done);
  // Each new pixel covers a 2 x 2 block of one colour, so the values are exact. They also prove
  // that the three refused attempts left the picture as it was. The fit mode falls back to
  // Letterbox, while the pixel aspect is kept.
  EXPECT_THAT(PixelsOf(bitmap), ElementsAre(kRed, kBlack, kRed, kBlack));
  EXPECT_EQ(bitmap.GetFitMode(), FitMode::Letterbox);
  EXPECT_EQ(bitmap.GetPixelAspect(), 1.25);
}

TEST(Bitmap, ResizingGreyKeepsItsLevels) {
  for (const PixelSize size : {PixelSize{3, 2}, PixelSize{17, 9}, PixelSize{40, 41}}) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    // Black on the left, white on the right: each side stays flat wherever it is two columns wide.
    Bitmap bitmap({8, 5}, Grey8);
    for (int y = 0; y < 5; ++y) std::ranges::fill(bitmap.RowAddress(y).last(4), 255);
    ASSERT_EQ(bitmap.Resize(size), ImageStatus::Done);
    ASSERT_EQ(bitmap.GetPixelFormat(), Grey8);
    for (int y = 0; y < size.height; ++y) {
      // At 3 columns each new one covers 2.67 old ones, so the first and last lie wholly within
      // the four black and the four white columns. Any level other than 0 or 255 would be a
      // rounding loss.
      const RowView row = bitmap.RowAddress(y);
      EXPECT_EQ(row.front(), 0) << "row " << y;
      EXPECT_EQ(row.back(), 255) << "row " << y;
    }
  }
}

TEST(Bitmap, DibsHoldPaddedRowsBottomUpAndLoadBack) {
  // Alpha is zero because 24-bit rows cannot carry it, and the pixels loaded back are compared
  // whole.
  const std::vector<Pixel> colours{kRed.WithAlpha(0), kGreen.WithAlpha(0), kBlue.WithAlpha(0)};
  const std::vector<Pixel> pixels{colours[0], colours[1], colours[2],
                                  colours[2], colours[2], colours[1]};
  const auto picture = BitmapOf({3, 2}, pixels);
  // Rows are padded to four bytes: three pixels take 3 bytes at depth 8, stored as 4, and 9 bytes
  // at depth 24, stored as 12. Only depth 8 has a colour table, of three entries.
  for (const auto& [depth, table, stride] : {std::array{8, 3, 4}, {24, 0, 12}, {32, 0, 12}}) {
    const DepthPixelFormat format(depth, std::make_shared<Palette>(colours));
    const std::vector<uint8_t> dib = picture->BuildDib(format).value();
    // The header takes 40 bytes and each table entry 4, so at depth 8 the rows start at byte 52
    // and the whole DIB has 60 bytes.
    const size_t rowsOffset = 40 + 4 * table;
    ASSERT_EQ(dib.size(), rowsOffset + 2 * stride);
    EXPECT_EQ(LoadLittle<uint16_t>(&dib[14]), depth);
    EXPECT_EQ(LoadLittle<int32_t>(&dib[32]), table);
    EXPECT_EQ(dib[rowsOffset], depth == 8 ? 2 : 255) << "the bottom row starts with blue";

    Bitmap loaded;
    ASSERT_TRUE(loaded.LoadFromDibBits(RowView(dib).subspan(rowsOffset), {3, 2}, format, stride));
    EXPECT_EQ(PixelsOf(loaded), pixels);
  }
  // A DIB is refused, with no value returned, for a grey picture at depth 24 and for this picture
  // at depth 16.
  EXPECT_FALSE(Bitmap({1, 1}, Grey8).BuildDib(DepthPixelFormat(24)));
  EXPECT_FALSE(picture->BuildDib(DepthPixelFormat(16)));
}

TEST(Bitmap, DibFieldsInterleaveAndShortDataIsRefused) {
  const std::vector<uint8_t> bits{1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};
  const RowView first = RowView(bits).first(6), second = RowView(bits).subspan(6);
  const DepthPixelFormat format(24);
  Bitmap bitmap;
  // A field of two rows makes a picture of four. Counted from 0 at the top, the odd rows are 3 and
  // 1, filled from the bottom with 1 and 2; the second field puts 3 and 4 in rows 2 and 0 and
  // keeps the first. A stride of 0 means packed rows, here of 3 bytes.
  ASSERT_TRUE(bitmap.LoadFromDibBits(first, {1, 2}, format, 0, DibField::OddRows));
  ASSERT_TRUE(bitmap.LoadFromDibBits(second, {1, 2}, format, 0, DibField::EvenRows));

  // Six bytes are too few for three rows of 3 bytes, and also for two rows 4 bytes apart, as the
  // second would end at byte 7. A stride of 5 cannot hold two 3-byte pixels, and depth 4 is not
  // taken. None of these attempts may disturb the picture already loaded.
  EXPECT_FALSE(bitmap.LoadFromDibBits(first, {1, 3}, format));
  EXPECT_FALSE(bitmap.LoadFromDibBits(first, {1, 2}, format, 4));
  EXPECT_FALSE(bitmap.LoadFromDibBits(bits, {2, 2}, format, 5));
  EXPECT_FALSE(bitmap.LoadFromDibBits(bits, {1, 1}, DepthPixelFormat(4)));
  EXPECT_THAT(PixelsOf(bitmap), ElementsAre(Pixel{4}, Pixel{2}, Pixel{3}, Pixel{1}));
}

}  // namespace
}  // namespace loomcast
