/*
 * Checks the reading of AVI clips: probing the header, decoding frames by number, and use as an
 * ordinary picture file that shows the first frame. Most tests build a small clip in memory, some
 * overwrite a header field in its bytes, and a temporary folder holds the result for the reader to
 * open. The fixture is made anew for each test, so changes to its clip do not carry over.
 */
#include "engine/image/format/avi.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/byte_order.h"
#include "tests/support/image/picture_files.h"
#include "tests/support/image/test_picture.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

constexpr Pixel kRed = Pixel::FromRgb(250, 1, 2);
constexpr Pixel kGreen = Pixel::FromRgb(3, 240, 4);
constexpr Pixel kBlue = Pixel::FromRgb(5, 6, 230);

class AviTest : public testing::Test {
 protected:
  /// Overwrites the word that lies `offset` bytes into the data of the first chunk named `tag`.
  static void Patch(std::vector<uint8_t>& clip, std::string_view tag, size_t offset,
                    uint32_t word) {
    // The data starts 8 bytes after the start of the tag: 4 for the tag and 4 for the chunk's
    // length.
    StoreLittle<uint32_t>(&clip.at(AsText(clip).find(tag) + 8 + offset), word);
  }

  /// Three pixels wide, so that its rows are padded.
  TestClip clip_{.size = {3, 2},
                 .frames = {{kRed, kGreen, kBlue, kBlue, kBlue, kRed},
                            std::vector(6, kGreen),
                            std::vector(6, kBlue)},
                 .rate = 15000,
                 .scale = 1001};
  TempFolder folder_;
};

TEST_F(AviTest, DecodesFramesInAnyOrderClampedToTheClip) {
  for (const PixelCode code : {PixelCode::Argb32, PixelCode::Indexed8}) {
    if (code == PixelCode::Indexed8) clip_.palette = {kBlue, kRed, kGreen};
    const std::string path = folder_.Write("clip.avi", MakeAvi(clip_));

    const std::optional<AviInfo> info = ProbeAviFile(path);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, clip_.size);
    EXPECT_EQ(info->frameCount, 3);
    // 15000 / 1001 is about 14.985, and the fraction is dropped.
    EXPECT_EQ(info->framesPerSecond, 14);
    EXPECT_EQ(info->format.Code(), code);

    const std::unique_ptr<AviFileDescriptor> descriptor = OpenAviFile(path);
    // The frames are asked for out of order, so decoding cannot lean on the frame before. Numbers
    // beyond either end give the last or the first frame.
    for (const auto& [asked, shown] : {std::pair(1, 1), {1000, 2}, {-3, 0}}) {
      Bitmap target;
      ASSERT_TRUE(ReadAviFrame(*descriptor, asked, target));
      const RowView bytes = target.GetPixelBuffer();
      const TestPicture frame{
          target.GetSize(), target.GetPixelFormat(), {bytes.begin(), bytes.end()}};
      EXPECT_EQ(frame.Colours(), clip_.frames[shown]);
    }
    EXPECT_EQ(LoadPicture(path).Colours(), clip_.frames[0]);
  }
}

TEST_F(AviTest, AsAPictureFileItConvertsRowsAndIsNeverWritten) {
  clip_.palette = {kBlue, kRed, kGreen};
  AviImageFile file(folder_.Write("clip.avi", MakeAvi(clip_)));
  std::vector<Pixel> pixels(6);
  EXPECT_EQ(file.ReadRows(0, 2, AsRowBuffer(pixels), PixelCode::Argb32), ImageStatus::CannotOpen);
  ASSERT_EQ(file.Open(OpenMode::Read), ImageStatus::Done);
  // Two rows from row 1 on would reach past a picture that is 2 high.
  EXPECT_EQ(file.ReadRows(1, 2, AsRowBuffer(pixels), PixelCode::Argb32), ImageStatus::BadArguments);
  EXPECT_EQ(file.ReadRows(0, 2, AsRowBuffer(pixels), PixelCode::Argb32), ImageStatus::Done);
  EXPECT_EQ(pixels, clip_.frames[0]);
  EXPECT_EQ(file.CreateForWrite({{3, 2}, PixelCode::Rgb32}, {}, 72), ImageStatus::NotSupported);
}

TEST_F(AviTest, WhatIsNoClipDoesNotOpen) {
  EXPECT_FALSE(ProbeAviFile(folder_.PathOf("missing.avi")));
  EXPECT_EQ(OpenAviFile(folder_.Write("text.avi", "not a clip")), nullptr);
  EXPECT_EQ(LoadPicture(folder_.PathOf("text.avi")).status, ImageStatus::CannotOpen);

  std::vector<uint8_t> timeless = MakeAvi(clip_);
  // Offset 20 is the stream's time scale, the divisor of the frame rate; at 0 there is no rate to
  // compute.
  Patch(timeless, "strh", 20, 0);
  EXPECT_FALSE(ProbeAviFile(folder_.Write("timeless.avi", timeless)));
}

TEST_F(AviTest, FramesMustHoldThePictureThatTheHeaderClaims) {
  // The stored rows stay 3 pixels wide. 5 goes just beyond them, while 0x40000000 pixels at 4
  // bytes each come to 2^32, which is 0 in 32-bit arithmetic and would then look small enough.
  for (const uint32_t width : {5u, 16000u, 0x40000000u}) {
    std::vector<uint8_t> bytes = MakeAvi(clip_);
    Patch(bytes, "avih", 32, width);
    Patch(bytes, "strf", 4, width);
    EXPECT_EQ(LoadPicture(folder_.Write("wide.avi", bytes)).status, ImageStatus::CannotOpen);
  }
}

TEST_F(AviTest, ANegativeHeightMeansTopRowFirst) {
  std::vector<uint8_t> bytes = MakeAvi(clip_);
  // Offset 8 is the bitmap's height. The stored rows do not move, so reading them top row first
  // swaps the two rows of the frame.
  Patch(bytes, "strf", 8, -2);
  EXPECT_THAT(LoadPicture(folder_.Write("a.avi", bytes)).Colours(),
              testing::ElementsAre(kBlue, kBlue, kRed, kRed, kGreen, kBlue));
}

TEST_F(AviTest, KeepsOnlyTheColoursThatAreThere) {
  clip_.palette = {kBlue, kRed, kGreen};
  std::vector<uint8_t> bytes = MakeAvi(clip_);
  // Offset 32 is the count of colours used; the chunk still holds just 3 entries.
  Patch(bytes, "strf", 32, 100000);
  const std::optional<AviInfo> info = ProbeAviFile(folder_.Write("clip.avi", bytes));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->format.EffectivePalette().Count(), 3);
}

TEST_F(AviTest, AClipWithoutVideoCountsFifteenFramesAndShowsNone) {
  std::vector<uint8_t> bytes = MakeAvi(clip_);
  // The first word of the stream header names the stream's kind. Loading the letters as
  // little-endian matches the little-endian store in Patch, so they land in reading order.
  Patch(bytes, "strh", 0, LoadLittle<uint32_t>(AsBytes("txts").data()));
  const std::unique_ptr<AviFileDescriptor> descriptor = OpenAviFile(folder_.Write("a.avi", bytes));
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(descriptor->info.frameCount, 15);
  EXPECT_EQ(descriptor->info.format, PixelCode::Argb32);
  Bitmap target;
  EXPECT_FALSE(ReadAviFrame(*descriptor, 0, target));
}

TEST_F(AviTest, SixteenBitFramesHaveRedInTheHighBits) {
  // Pixels are little-endian words with 5 bits per channel: 0x00, 0x7C is 0x7C00, which is red 31,
  // and 31 * 8 = 248. Three pixels take 6 bytes, so two zeros pad the row to a multiple of 4.
  const StoredClip clip{
      .size = {3, 1}, .bitCount = 16, .frames = {{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0, 0}}};
  EXPECT_THAT(LoadPicture(folder_.Write("a.avi", MakeAviOfStoredFrames(clip))).Colours(),
              testing::ElementsAre(Pixel::FromRgb(248, 0, 0), Pixel::FromRgb(0, 248, 0),
                                   Pixel::FromRgb(0, 0, 248)));
}

}  // namespace
}  // namespace loomcast
