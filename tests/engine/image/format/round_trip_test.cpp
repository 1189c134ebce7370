// What every format promises, checked on the files that we write ourselves.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "engine/image/bitmap.h"
#include "tests/support/image/test_picture.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

using enum ImageStatus;
using enum PixelCode;
using Type = ImageFileTypeCode;

// One format with one way of storing pixels; every test below runs once for each.
struct Variant {
  const char* name;
  Type type;
  PixelCode code;
  SaveFlags flags{};

  // Sixteen-bit files keep five bits per channel and are dithered, so like JPEG they cannot give
  // back the exact bytes.
  bool IsLossy() const { return type == Type::Jpeg || code == Argb1555; }
};

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
constexpr Variant kVariants[] = {
    {"TgaIndexed", Type::Tga, Indexed8},
    {"TgaGreyPacked", Type::Tga, Grey8, SaveFlag::Compress},
    {"Tga16Packed", Type::Tga, Argb1555, SaveFlag::Compress},
    {"Tga24Packed", Type::Tga, Rgb32, SaveFlag::Compress},
    {"Tga32Packed", Type::Tga, Argb32, SaveFlag::Compress},
    {"TiffGrey", Type::Tiff, Grey8},
    {"TiffIndexedLzw", Type::Tiff, Indexed8, SaveFlag::Compress},
    {"Tiff24Lzw", Type::Tiff, Rgb32, SaveFlag::Compress},
    {"Tiff32Lzw", Type::Tiff, Argb32, SaveFlag::Compress},
    {"BmpIndexed", Type::Bmp, Indexed8},
    {"Bmp24", Type::Bmp, Rgb32},
    {"Gif", Type::Gif, Indexed8},
    {"Pcx", Type::Pcx, Indexed8},
    {"JpegGrey", Type::Jpeg, Grey8},
    {"JpegColour", Type::Jpeg, Rgb32},
};

class RoundTripTest : public testing::TestWithParam<Variant> {
 protected:
  // Returns a value, so it can use EXPECT but not ASSERT, which needs a void function. Lossy
  // variants start from a full-colour picture.
  TestPicture Write(PixelSize size, Content content = Content::Runs) {
    const Variant& variant = GetParam();
    TestPicture picture = MakeTestPicture(size, variant.IsLossy() ? Rgb32 : variant.code, content);
    EXPECT_EQ(WritePicture(*file_, picture, variant.code, variant.flags), Done);
    return picture;
  }

  // The order of these members matters: path_ is built from folder_ and file_ from path_, and
  // file_ is destroyed before the folder.
  TempFolder folder_;
  const std::string path_ = folder_.PathOf("picture");
  const std::unique_ptr<ImageFile> file_ = CreateImageFile({GetParam().type}, path_);
};

TEST_P(RoundTripTest, GivesBackWhatWasWritten) {
  // One file object and one path serve all twelve writes, so nothing left over from one may spoil
  // the next.
  for (const PixelSize size : {PixelSize{1, 1}, {1, 7}, {131, 10}, {20001, 2}}) {
    for (const Content content : {Content::Noise, Content::Runs, Content::Flat}) {
      const TestPicture written = Write(size, content);
      const LoadedPicture read = LoadPicture(path_);
      ASSERT_EQ(read.status, Done) << size.width;
      EXPECT_EQ(read.type, GetParam().type);
      EXPECT_EQ(read.fileCode, GetParam().code);
      EXPECT_EQ(read.size, size);
      if (GetParam().IsLossy()) continue;
      EXPECT_EQ(read.format, written.format);
      // Not EXPECT_EQ, which would print the bytes of both pictures on failure.
      EXPECT_TRUE(read.bytes == written.bytes) << size.width;
    }
  }
}

TEST_P(RoundTripTest, RowsReadInAnyOrderEqualRowsReadInSequence) {
  const PixelSize size{77, 23};
  Write(size);
  const LoadedPicture whole = LoadPicture(path_);
  std::vector<uint8_t> buffer(whole.bytes.size());

  ASSERT_EQ(file_->Open(OpenMode::Read), Done);
  // The fixed seed repeats the same order in every run. Sixty reads of 23 rows must go backwards
  // and repeat rows, which a packed file can't do by reading on.
  std::mt19937 random(1);
  for (int i = 0; i < 60; ++i) {
    const int row = random() % size.height;
    ASSERT_THAT(file_->ReadRow(buffer, row, whole.format),
                testing::ElementsAreArray(whole.Row(row)));
  }
  const size_t pixelSize = whole.format.BytesPerPixel();
  // The rectangle is left, top, right, bottom with the last two excluded: pixels 5 to 8 of row 3.
  EXPECT_THAT(file_->ReadRect(buffer, {5, 3, 9, 4}, whole.format),
              testing::ElementsAreArray(whole.Row(3).subspan(5 * pixelSize, 4 * pixelSize)));
  // Starts again at row 0, wherever the reads above left the file.
  ASSERT_EQ(file_->ReadRows(0, size.height, buffer, whole.format), Done);
  EXPECT_EQ(buffer, whole.bytes);
}

TEST_P(RoundTripTest, RefusesRowsOutsideThePictureOrTheBuffer) {
  Write({4, 3});
  // Room for two rows of four pixels, 32 bytes.
  std::vector<uint8_t> buffer(2 * 4 * sizeof(Pixel));
  EXPECT_NE(file_->ReadRows(0, 1, buffer, Argb32), Done) << "not open";
  ASSERT_EQ(file_->Open(OpenMode::Read), Done);
  EXPECT_EQ(file_->ReadRows(-1, 1, buffer, Argb32), BadArguments);
  EXPECT_EQ(file_->ReadRows(2, 2, buffer, Argb32), BadArguments);
  // These rows exist, but at 48 bytes they do not fit the buffer.
  EXPECT_EQ(file_->ReadRows(0, 3, buffer, Argb32), BadArguments);
  EXPECT_TRUE(file_->ReadRect(buffer, {2, 0, 5, 1}, Argb32).empty());
  // Four pixels would fit, but ReadRect gives back a single row and refuses a rectangle of two.
  EXPECT_TRUE(file_->ReadRect(buffer, {0, 0, 2, 2}, Argb32).empty());
  EXPECT_EQ(file_->WriteRows(0, 1, buffer, Argb32), NotThisFormat);
  // The refusals must leave the file usable; these two rows fill the buffer exactly.
  EXPECT_EQ(file_->ReadRows(1, 2, buffer, Argb32), Done);
}

TEST_P(RoundTripTest, ATruncatedFileFailsOrStillHasEveryPixel) {
  // Noise keeps the file long. It must have at least 40 bytes, or the step below would be 0 and
  // the loop would not end.
  Write({40, 12}, Content::Noise);
  const std::vector<uint8_t> bytes = folder_.Read("picture");
  const LoadedPicture whole = LoadPicture(path_);
  for (size_t size = 0; size < bytes.size(); size += bytes.size() / 40) {
    const LoadedPicture cut = LoadPicture(folder_.Write("cut", std::span(bytes).first(size)));
    // A cut that loses only bytes after the last pixel may still succeed, but then every pixel
    // must be right.
    EXPECT_TRUE(cut.status != Done || cut.Colours() == whole.Colours()) << size << " bytes";
  }
}

TEST_P(RoundTripTest, TakesRowsAsASurface) {
  const Variant& variant = GetParam();
  const TestPicture picture = Write({9, 5});
  // Read now, because opening for writing below replaces the file.
  const std::vector<uint8_t> expected = folder_.Read("picture");

  ASSERT_EQ(file_->Open(OpenMode::Write), Done);
  ASSERT_EQ(file_->CreateForWrite({picture.size, {variant.code, picture.format.GetFormatPalette()}},
                                  variant.flags),
            Done);
  // Asked after CreateForWrite. In a bottom-up file row 4 has to be handed over first, since
  // WriteNextRow is given no position.
  const TransferMode mode = file_->GetImageFileMode();
  file_->BeginWrite(mode, picture.size.ToRect());
  for (int i = 0; i < 5; ++i) {
    file_->WriteNextRow(picture.Row(mode.Has(TransferFlag::BottomUp) ? 4 - i : i), picture.format);
  }
  ASSERT_EQ(file_->Close(), Done);
  if (variant.code == Argb1555) return;  // Dithered at random.
  EXPECT_EQ(folder_.Read("picture"), expected);
}

TEST_P(RoundTripTest, RowsWrittenAgainstTheStoredOrderAreKeptOrReportedLost) {
  const Variant& variant = GetParam();
  const TestPicture picture = MakeTestPicture({9, 5}, variant.IsLossy() ? Rgb32 : variant.code);
  ASSERT_EQ(file_->Open(OpenMode::Write), Done);
  ASSERT_EQ(file_->CreateForWrite({picture.size, {variant.code, picture.format.GetFormatPalette()}},
                                  variant.flags),
            Done);
  // Neither rising nor falling, so it fits neither top-down nor bottom-up files.
  for (const int y : {2, 0, 4, 1, 3}) {
    file_->WriteRect({0, y, 9, y + 1}, picture.Row(y), picture.format);
  }

  const bool takesAnyOrder = variant.type == Type::Bmp || variant.type == Type::Tiff ||
                             (variant.type == Type::Tga && variant.flags.IsEmpty());
  // The result of WriteRect is not looked at; Close has to report that rows were lost.
  ASSERT_EQ(file_->Close(), takesAnyOrder ? Done : WriteFailure);
  if (takesAnyOrder) {
    // The bytes can be compared because no lossy variant gets here: the only 16-bit one is packed.
    EXPECT_EQ(LoadPicture(path_).bytes, picture.bytes);
  }
}

TEST_P(RoundTripTest, RefusesToWriteWhatItCannotStore) {
  ASSERT_EQ(file_->Open(OpenMode::Write), Done);
  // There is no header to write before CreateForWrite has set size and format.
  EXPECT_EQ(file_->WriteHeader(), NotThisFormat);
  for (const PixelCode code : {Rgb565, Raw8}) {
    EXPECT_EQ(file_->CreateForWrite({{4, 4}, code}, {}), NotThisFormat) << ToUnderlying(code);
  }
  EXPECT_EQ(file_->CreateForWrite({{0, 4}, GetParam().code}, {}), NotThisFormat);
  // One more than a 16-bit field can hold.
  EXPECT_EQ(file_->CreateForWrite({{65536, 1}, GetParam().code}, {}), NotThisFormat);
  EXPECT_EQ(CreateImageFile({GetParam().type}, folder_.PathOf("no\\such"))->Open(OpenMode::Write),
            CannotOpen);
}

// The lambda puts the variant's name, not its index, into the test name.
INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest, testing::ValuesIn(kVariants),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace loomcast
