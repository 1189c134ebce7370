/*
 * Tests an image that lives in its file and is passed through row by row, either written or read,
 * with OpenStreamedImage switching between the two. Rows written must all arrive before the file
 * can be read back, and a failure leaves the image closed. The tests also run it as source and
 * target of a filter and check when its file is deleted.
 */
#include "engine/image/streamed_image.h"

#include <gmock/gmock.h>

#include "engine/image/filter/scale_filter.h"
#include "platform/file_system.h"
#include "tests/support/image/bitmaps.h"
#include "tests/support/image/picture_files.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

const ImageFileType kTga{ImageFileTypeCode::Tga};
constexpr PixelSize kSize{7, 5};
constexpr PixelCode kArgb = PixelCode::Argb32;

TEST(StreamedImage, WhatWasWrittenIsReadBackInAnyOrder) {
  const TempFolder folder;
  const auto picture = NoiseBitmap(kSize);
  StreamedImage image(folder.PathOf("a.tga"), kTga, kSize, kArgb, OpenMode::Write);
  // TGA rows are written from the bottom up, which is why the loops that write count y down.
  ASSERT_TRUE(image.GetWriteFlags().Has(TransferFlag::BottomUp));
  // Three of seven pixels are not a row, so the position does not advance and the five calls below
  // still start at row 4.
  image.WriteRect({0, 4, 3, 5}, picture->RowAddress(0), kArgb);  // Too narrow to count.
  for (int y = kSize.height; y-- > 0;) image.WriteNextRow(picture->RowAddress(y), kArgb);
  // Pixels cannot be fetched while the image is open for writing.
  EXPECT_EQ(image.PixelAddress(0, 0), nullptr);
  EXPECT_EQ(image.EndWrite(), ImageStatus::Done);

  image.OpenStreamedImage(OpenMode::Read);
  image.WriteRow(0, picture->RowAddress(1), kArgb);  // Ignored while reading.
  // Steps down, jumps and repeats in both directions, so reading must not depend on the order of
  // the file.
  for (const int y : {4, 3, 0, 4, 2, 2, 1, 0}) {
    EXPECT_THAT(image.RowAddress(y), ElementsAreArray(picture->RowAddress(y))) << y;
  }
  EXPECT_EQ(*image.PixelAddress(6, 3), *picture->PixelAddress(6, 3));
  EXPECT_THAT(AsPixels(image.ReadRect({}, {2, 1, 5, 2}, kArgb)),
              ElementsAreArray(PixelsOf(*picture, {2, 1, 5, 2})));
  // A right edge of 8 exceeds the width of 7 and gives nothing, not a clipped part. Requests out
  // of range leave the image open, unlike a failed read.
  EXPECT_THAT(image.ReadRect({}, {2, 1, 8, 2}, kArgb), IsEmpty());
  EXPECT_THAT(image.RowAddress(5), IsEmpty());
  EXPECT_TRUE(image.IsStreamedImageOpen());
}

TEST(StreamedImage, ServesAsEitherEndOfAFilter) {
  const TempFolder folder;
  const std::string from = folder.Write("from.tga", MakeFlatTga(kSize, kRed));
  {
    // The block ends both streams before the bitmap loads the result, since a streamed image keeps
    // its file to itself while open.
    StreamedImage source(from, kTga, kSize, kArgb, OpenMode::Read);
    StreamedImage target(folder.PathOf("to.tga"), kTga, {1, 2}, kArgb, OpenMode::Write);
    ScaleFilter filter;
    // The target's flags tell the filter which row order to deliver.
    filter.SetupScaleFilter({kSize}, {{1, 2}}, {}, {}, FitMode::Crop, target.GetWriteFlags());
    filter.AddFilterInput(&source);
    filter.AddFilterOutput(&target);
    ASSERT_EQ(filter.Run(), ImageStatus::Done);
  }
  Bitmap result(folder.PathOf("to.tga"));
  ASSERT_EQ(result.LoadFromSourceFile(), ImageStatus::Done);
  EXPECT_THAT(PixelsOf(result), ElementsAre(kRed, kRed));
}

TEST(StreamedImage, DeletesOnlyATemporaryFileThatItWrote) {
  const TempFolder folder;
  for (const OpenMode mode : {OpenMode::Read, OpenMode::Write}) {
    for (const FileLifetime lifetime : {FileLifetime::Permanent, FileLifetime::Temporary}) {
      const std::string path = folder.Write("a.tga", MakeFlatTga(kSize, kRed));
      // The object lasts for this statement only. Each one ends up reading, so deletion has to
      // depend on whether it wrote earlier, not on its mode at the end.
      StreamedImage(path, kTga, kSize, kArgb, mode, lifetime).OpenStreamedImage(OpenMode::Read);
      EXPECT_EQ(FileExists(path), mode == OpenMode::Read || lifetime == FileLifetime::Permanent);
    }
  }
}

TEST(StreamedImage, FailuresCloseIt) {
  const TempFolder folder;
  std::vector<uint8_t> bytes = MakeFlatTga(kSize, kRed);
  // Keeps the 18-byte header and a single row of 28 bytes. Opening still works, and only fetching
  // a row that is not there fails.
  bytes.resize(18 + 4 * kSize.width);
  const std::string cut = folder.Write("cut.tga", bytes);
  // A width of 6 disagrees with the 7 in the header, and in the next case the type is left empty;
  // neither opens.
  EXPECT_FALSE(StreamedImage(cut, kTga, {6, 5}, kArgb, OpenMode::Read).IsStreamedImageOpen());
  EXPECT_FALSE(StreamedImage(cut, {}, kSize, kArgb, OpenMode::Read).IsStreamedImageOpen());

  StreamedImage reader(cut, kTga, kSize, kArgb, OpenMode::Read);
  EXPECT_THAT(reader.RowAddress(2), IsEmpty());
  EXPECT_FALSE(reader.IsStreamedImageOpen());

  // The folder does not exist. The constructor cannot return a status, so EndWrite reports the
  // failure.
  StreamedImage writer(folder.PathOf("no\\folder.tga"), kTga, kSize, kArgb, OpenMode::Write);
  EXPECT_EQ(writer.EndWrite(), ImageStatus::WriteFailure);
}

TEST(StreamedImage, AFileThatLostARowIsNotReadBackUntilWrittenAgain) {
  const TempFolder folder;
  const auto picture = NoiseBitmap(kSize);
  StreamedImage image(folder.PathOf("a.tga"), kTga, kSize, kArgb, OpenMode::Write);
  const auto writeRows = [&](int shortRow) {
    for (int y = kSize.height; y-- > 0;) {
      const RowView row = picture->RowAddress(y);
      // The chosen row is passed one byte short and so is lost; -1 matches no row and writes them
      // all whole.
      image.WriteRow(y, y == shortRow ? row.first(row.size() - 1) : row, kArgb);
    }
  };
  writeRows(2);
  EXPECT_EQ(image.EndWrite(), ImageStatus::WriteFailure);

  // Asking twice must not make the damaged file look finished.
  for (int attempt = 0; attempt < 2; ++attempt) {
    image.OpenStreamedImage(OpenMode::Read);
    EXPECT_FALSE(image.IsStreamedImageOpen()) << attempt;
  }

  // A fresh write replaces the damaged file, after which row 2, the one lost before, must read
  // back correctly.
  image.OpenStreamedImage(OpenMode::Write);
  writeRows(-1);
  image.OpenStreamedImage(OpenMode::Read);
  ASSERT_TRUE(image.IsStreamedImageOpen());
  EXPECT_THAT(image.RowAddress(2), ElementsAreArray(picture->RowAddress(2)));
}

}  // namespace
}  // namespace loomcast
