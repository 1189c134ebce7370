// What other programs may do with a picture file while the engine has it open.

#include <gtest/gtest.h>
#include <windows.h>

#include "engine/image/streamed_image.h"
#include "tests/support/image/picture_files.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

/// Whether another program could open the file with these rights, sharing it with anyone.
bool OthersCanOpen(const std::string& path, DWORD rights) {
  const HANDLE file = CreateFileA(path.c_str(), rights, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

TEST(ShareModes, OthersMayReadAPictureBeingReadButNothingElse) {
  const TempFolder folder;
  const std::string path = folder.Write("a.tga", MakeFlatTga({2, 2}, Pixel{}));

  const std::unique_ptr<ImageFile> file = CreateImageFile({ImageFileTypeCode::Tga}, path);
  ASSERT_EQ(file->Open(OpenMode::Read), ImageStatus::Done);
  EXPECT_TRUE(OthersCanOpen(path, GENERIC_READ));
  EXPECT_FALSE(OthersCanOpen(path, GENERIC_WRITE));
  EXPECT_EQ(file->Close(), ImageStatus::Done);

  ASSERT_EQ(file->Open(OpenMode::Write), ImageStatus::Done);
  EXPECT_FALSE(OthersCanOpen(path, GENERIC_READ));
  EXPECT_EQ(file->Close(), ImageStatus::Done);
  EXPECT_TRUE(OthersCanOpen(path, GENERIC_READ | GENERIC_WRITE));

  // A streamed image keeps its file to itself, whichever way it goes.
  StreamedImage streamed(path, {ImageFileTypeCode::Tga}, {2, 2}, PixelCode::Argb32,
                         OpenMode::Write);
  ASSERT_TRUE(streamed.IsStreamedImageOpen());
  EXPECT_FALSE(OthersCanOpen(path, GENERIC_READ));
  for (int y = 2; y-- > 0;)
    streamed.WriteRow(y, AsRowView(std::vector<Pixel>(2)), PixelCode::Argb32);
  streamed.OpenStreamedImage(OpenMode::Read);
  ASSERT_TRUE(streamed.IsStreamedImageOpen());
  EXPECT_FALSE(OthersCanOpen(path, GENERIC_READ));
}

}  // namespace
}  // namespace loomcast
