// Pictures so small that nothing fails until the file's buffer is written out.

#include <gtest/gtest.h>

#include "engine/image/streamed_image.h"

namespace loomcast {
namespace {

constexpr std::string_view kFullDisk = R"(Z:\dev\full)";

TEST(FullDisk, SavingFails) {
  using enum ImageFileTypeCode;
  for (const ImageFileTypeCode code : {Tga, Tiff, Pcx, Bmp, Gif, Jpeg}) {
    Bitmap picture({4, 4}, PixelCode::Argb32);
    picture.SetSourceFile(CreateImageFile({code}, kFullDisk));
    const ImageStatus status =
        picture.SaveToSourceFile(code == Jpeg ? PixelCode::Rgb32 : PixelCode::Indexed8);
    EXPECT_TRUE(status == ImageStatus::WriteFailure || status == ImageStatus::NotThisFormat)
        << "type " << int(code) << " gives " << int(status);
  }
}

TEST(FullDisk, AStreamedImageFailsAtTheEndOfTheWrite) {
  StreamedImage picture(kFullDisk, {ImageFileTypeCode::Tga}, {4, 1}, PixelCode::Argb32,
                        OpenMode::Write);
  ASSERT_TRUE(picture.IsStreamedImageOpen());
  picture.WriteRow(0, AsRowView(std::vector<Pixel>(4)), PixelCode::Argb32);
  EXPECT_EQ(picture.EndWrite(), ImageStatus::WriteFailure);
}

}  // namespace
}  // namespace loomcast
