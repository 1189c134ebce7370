// A filter image file that holds its picture itself, in a pixel buffer that its host gives it.

#include <gtest/gtest.h>

#include "engine/image/palette.h"
#include "filters/filter_image_file.h"

namespace loomcast {
namespace {

TEST(GlobalPixelBufferTest, RowsLieOneStrideApartInAZeroedBlock) {
  GlobalPixelBuffer buffer(12, 5, 77);
  ASSERT_TRUE(buffer.IsValid());
  EXPECT_EQ(buffer.Value(), 77);
  EXPECT_EQ(buffer.PixelAddress(3, 2) - buffer.PixelAddress(0, 0), 2 * 12 + 3);
  for (uint32_t y = 0; y < 5; ++y) {
    for (uint32_t x = 0; x < 12; ++x) EXPECT_EQ(*buffer.PixelAddress(x, y), 0);
  }
  EXPECT_EQ(buffer.PixelAddress(0, 5), nullptr);
  EXPECT_EQ(buffer.FirstPoint(), (Vec2{-1, -1}));
  EXPECT_EQ(buffer.SecondPoint(), (Vec2{-1, -1}));
  buffer.SetSecondPoint(2.5, -0.25);
  EXPECT_EQ(buffer.SecondPoint(), (Vec2{2.5f, -0.25f}));

  const ScopedAllocationFailure failure(1);
  const GlobalPixelBuffer unmade(12, 5, 0);
  EXPECT_FALSE(unmade.IsValid());
}

/// A file whose host hands it a picture, and which writes down the rows it is asked for.
class HeldPicture : public FilterImageFile {
 public:
  HeldPicture() : FilterImageFile("C:\\A.BMP", ImageFileTypeCode::Bmp) {}
  using FilterImageFile::PixelBuffer;
  using FilterImageFile::SetPixelBuffer;

  ImageStatus ReadBufferRows(int firstRow, int count, RowBuffer buffer,
                             const PixelFormat& format) override {
    asked.push_back({firstRow, count, buffer.data()});
    if (firstRow == failingRow)
      return FilterImageFile::ReadBufferRows(firstRow, count, buffer, format);
    return ImageStatus::Done;
  }

  struct Asked {
    int row;
    int count;
    uint8_t* address;
    bool operator==(const Asked&) const = default;
  };
  std::vector<Asked> asked;
  int failingRow = -1;
};

TEST(FilterImageFileTest, AFileWithoutADelegateReadsItsOwnRowsFromTheLast) {
  HeldPicture file;
  EXPECT_EQ(file.GetSize(), (PixelSize{}));
  auto buffer = std::make_unique<GlobalPixelBuffer>(8, 4, 0);
  buffer->SetWidth(2);
  buffer->SetHeight(4);
  file.SetPixelBuffer(std::move(buffer));
  EXPECT_EQ(file.GetSize(), (PixelSize{2, 4}));

  // Three rows of two 32-bit pixels: each row is asked for alone, at its place in the request.
  std::vector<uint8_t> rows(3 * 8);
  ASSERT_EQ(file.ReadRows(1, 3, rows, PixelCode::Argb32), ImageStatus::Done);
  using Asked = HeldPicture::Asked;
  EXPECT_EQ(file.asked,
            (std::vector<Asked>{{3, 1, &rows[16]}, {2, 1, &rows[8]}, {1, 1, &rows[0]}}));

  // The first failure ends the read; this library's own files hold no rows, so theirs fail.
  file.asked.clear();
  file.failingRow = 2;
  EXPECT_EQ(file.ReadRows(1, 3, rows, PixelCode::Argb32), ImageStatus::ReadFailure);
  EXPECT_EQ(file.asked.size(), 2u);

  // Releasing the import's data lets go of the picture and the palette.
  file.SetPalette(std::make_shared<Palette>(DefaultPalette()));
  file.ReleaseImportData();
  EXPECT_EQ(file.PixelBuffer(), nullptr);
  EXPECT_EQ(file.GetPalette(), nullptr);
  EXPECT_EQ(file.GetSize(), (PixelSize{}));
}

}  // namespace
}  // namespace loomcast
