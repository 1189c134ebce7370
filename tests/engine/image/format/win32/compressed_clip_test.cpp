// Clips that need the decompressors of Video for Windows. Each is two flat blocks of 4 x 4 pixels,
// one above the other; after the key frame, a frame repaints one block and leaves the other.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/image/format/avi.h"
#include "tests/support/image/bitmaps.h"
#include "tests/support/image/picture_files.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr PixelSize kSize{4, 8};

class CompressedClipTest : public testing::Test {
 protected:
  std::unique_ptr<AviFileDescriptor> Open(const StoredClip& clip) {
    return OpenAviFile(folder_.Write("clip.avi", MakeAviOfStoredFrames(clip)));
  }

  /// The three frames must show `a` over `b`, `a` over `c`, and `b` over `c`.
  void ExpectPlays(const StoredClip& clip, PixelCode code, Pixel a, Pixel b, Pixel c) {
    const std::unique_ptr<AviFileDescriptor> descriptor = Open(clip);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->info.frameCount, 3);

    // Out of order, so that the decompressor has to go back to the key frame.
    Bitmap target;
    for (const int frame : {2, 0, 1, 1, 2}) {
      std::vector<Pixel> expected(32, frame == 0 ? b : c);
      std::fill_n(expected.begin(), 16, frame == 2 ? b : a);
      ASSERT_TRUE(ReadAviFrame(*descriptor, frame, target));
      EXPECT_EQ(target.GetPixelFormat().Code(), code);
      EXPECT_EQ(PixelsOf(target), expected) << "frame " << frame;
    }
  }

  TempFolder folder_;
};

/// A Cinepak frame of one strip, with a table of three flat colours given as luma and two chromas.
Bytes CinepakFrame(bool isKey, const Bytes& blockChunk) {
  const Bytes table = {0x22, 0,   0,   22,             //
                       128,  128, 128, 128, 216, 50,   //
                       100,  100, 100, 100, 60,  226,  //
                       40,   40,  40,  40,  0,   0};
  const auto stripSize = static_cast<uint8_t>(12 + table.size() + blockChunk.size());
  const auto frameSize = static_cast<uint8_t>(10 + stripSize);
  const uint8_t stripKind = isKey ? 0x10 : 0x11;
  Bytes frame = {0,         0, 0, frameSize, 0, 4, 0, 8, 0, 1,  //
                 stripKind, 0, 0, stripSize, 0, 0, 0, 0, 0, 8, 0, 4};
  std::ranges::copy(table, std::back_inserter(frame));
  std::ranges::copy(blockChunk, std::back_inserter(frame));
  return frame;
}

TEST_F(CompressedClipTest, Cinepak) {
  // Blocks run from the top. In a later frame, the bit 0 skips a block and the bits 10 paint one.
  ExpectPlays({.size = kSize,
               .codec = "cvid",
               .frames = {CinepakFrame(true, {0x32, 0, 0, 6, 0, 1}),
                          CinepakFrame(false, {0x31, 0, 0, 10, 0b0100'0000, 0, 0, 0, 2, 0}),
                          CinepakFrame(false, {0x31, 0, 0, 10, 0b1000'0000, 0, 0, 0, 1, 0})}},
              PixelCode::Argb32, Pixel::FromRgb(228, 98, 48), Pixel::FromRgb(40, 100, 220),
              Pixel::FromRgb(40, 40, 40));
}

// In Video 1, blocks run from the bottom. The word 0x8401 skips one; the other words used here fill
// one with an index or with a 15-bit colour.

TEST_F(CompressedClipTest, Video1WithAPalette) {
  const std::vector palette = {Pixel::FromRgb(250, 1, 2), Pixel::FromRgb(3, 240, 4),
                               Pixel::FromRgb(5, 6, 230)};
  ExpectPlays(
      {.size = kSize,
       .codec = "CRAM",
       .bitCount = 8,
       .palette = palette,
       .frames = {{1, 0x80, 0, 0x80, 0, 0}, {2, 0x80, 1, 0x84, 0, 0}, {1, 0x84, 1, 0x80, 0, 0}}},
      PixelCode::Indexed8, palette[0], palette[1], palette[2]);
}

TEST_F(CompressedClipTest, Video1In16Bits) {
  // Red equals blue and no block is skipped, because Wine's decompressor, when it widens to 24
  // bits, exchanges the two and forgets the frame before.
  ExpectPlays({.size = kSize,
               .codec = "CRAM",
               .bitCount = 16,
               .frames = {{0x1F, 0xFC, 0xE0, 0x83, 0, 0},
                          {0xFF, 0xFF, 0xE0, 0x83, 0, 0},
                          {0xFF, 0xFF, 0x1F, 0xFC, 0, 0}}},
              PixelCode::Argb32, Pixel::FromRgb(0, 255, 0), Pixel::FromRgb(255, 0, 255),
              Pixel::FromRgb(255, 255, 255));
}

TEST_F(CompressedClipTest, WithoutItsDecompressorAClipShowsNothing) {
  const auto descriptor = Open({.size = kSize, .codec = "zzzz", .frames = {Bytes(96)}});
  ASSERT_TRUE(descriptor);
  Bitmap target({1, 1}, PixelCode::Grey8);
  EXPECT_FALSE(ReadAviFrame(*descriptor, 0, target));
  EXPECT_EQ(target.GetSize(), PixelSize(1, 1));
}

TEST_F(CompressedClipTest, ATinyFileThatClaimsAHugePictureShowsNothing) {
  const auto descriptor =
      Open({.size = {8192, 8192}, .codec = "CRAM", .bitCount = 16, .frames = {{0xE0, 0x83}}});
  Bitmap target;
  EXPECT_FALSE(descriptor && ReadAviFrame(*descriptor, 0, target));
}

}  // namespace
}  // namespace loomcast
