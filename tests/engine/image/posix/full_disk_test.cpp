// Pictures so small that nothing fails until the file's buffer is written out.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "engine/core/scope_guard.h"
#include "engine/image/streamed_image.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

// Linux's /dev/full, written as a drive path. The device opens normally but fails each write for
// lack of space, so errors appear only when buffered data is flushed.
constexpr std::string_view kFullDisk = R"(Z:\dev\full)";

TEST(FullDisk, SavingFails) {
  using enum ImageFileTypeCode;
  for (const ImageFileTypeCode code : {Tga, Tiff, Pcx, Bmp, Gif, Jpeg}) {
    Bitmap picture({4, 4}, PixelCode::Argb32);
    picture.SetSourceFile(CreateImageFile({code}, kFullDisk));
    const ImageStatus status =
        picture.SaveToSourceFile(code == Jpeg ? PixelCode::Rgb32 : PixelCode::Indexed8);
    // Either status will do for any type; what must not come back is Done.
    EXPECT_TRUE(status == ImageStatus::WriteFailure || status == ImageStatus::NotThisFormat)
        << "type " << int(code) << " gives " << int(status);
  }
}

TEST(FullDisk, AStreamedImageFailsAtTheEndOfTheWrite) {
  StreamedImage picture(kFullDisk, {ImageFileTypeCode::Tga}, {4, 1}, PixelCode::Argb32,
                        OpenMode::Write);
  // Opening succeeds and the row merely fills the buffer, so EndWrite is the first call that can
  // report the loss.
  ASSERT_TRUE(picture.IsStreamedImageOpen());
  picture.WriteRow(0, AsRowView(std::vector<Pixel>(4)), PixelCode::Argb32);
  EXPECT_EQ(picture.EndWrite(), ImageStatus::WriteFailure);
}

TEST(FullDisk, AStreamedImageWhoseFooterIsLostIsNotReadBack) {
  TempFolder folder;
  const std::string path = folder.PathOf("a.tga");
  StreamedImage picture(path, {ImageFileTypeCode::Tga}, {4, 1}, PixelCode::Argb32, OpenMode::Write);
  picture.WriteRow(0, AsRowView(std::vector<Pixel>(4)), PixelCode::Argb32);
  // Done here covers the rows alone. The footer follows when the image is reopened for reading,
  // which is why the limit is set in between.
  ASSERT_EQ(picture.EndWrite(), ImageStatus::Done);

  // The disk fills up after the rows: no byte more may be written.
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit before = limit;
  // Only the soft limit is lowered, to the present size, so it can be raised again afterwards.
  limit.rlim_cur = std::filesystem::file_size(folder.NativePathOf("a.tga"));
  // By default this signal ends the process; when it is ignored, the write just returns an error.
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  {
    // Lifts the limit at the end of the block, so the checks that follow run with room to write.
    const ScopeGuard restore([&] {
      setrlimit(RLIMIT_FSIZE, &before);
      std::signal(SIGXFSZ, handler);
    });
    picture.OpenStreamedImage(OpenMode::Read);
  }
  EXPECT_FALSE(picture.IsStreamedImageOpen());
  // With room again, the file is still the damaged one.
  picture.OpenStreamedImage(OpenMode::Read);
  EXPECT_FALSE(picture.IsStreamedImageOpen());

  // Written again, the file is whole.
  picture.OpenStreamedImage(OpenMode::Write);
  // Opening for writing starts the file over and clears the memory of the damage, so the switch to
  // reading succeeds.
  picture.WriteRow(0, AsRowView(std::vector<Pixel>(4)), PixelCode::Argb32);
  picture.OpenStreamedImage(OpenMode::Read);
  EXPECT_TRUE(picture.IsStreamedImageOpen());
}

}  // namespace
}  // namespace loomcast
