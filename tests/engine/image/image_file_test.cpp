/*
 * Checks how a path is turned into an image type and how a type is turned into a file object.
 * Probing runs on tiny files in a temporary folder, while creation is tried for types that give
 * null, for stub types and for types handed to a filter factory. That factory is set on the global
 * image system, so the test that installs it also resets the system.
 */
#include "engine/image/image_file.h"

#include <gtest/gtest.h>

#include "engine/core/scope_guard.h"
#include "engine/image/image_system.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

using enum ImageFileTypeCode;

TEST(ImageFileTest, ProbeGoesByNameThenSignatureAndFallsBackOnTga) {
  const TempFolder folder;
  const auto probe = [&](std::string_view name, std::string_view content) {
    return ProbeImageFile(folder.Write(name, content)).code;
  };
  // Neither file exists, yet the second still probes as Png: that name settles the type without
  // any content, and its case is ignored.
  EXPECT_EQ(ProbeImageFile(folder.PathOf("missing.tga")).code, Unknown);
  EXPECT_EQ(ProbeImageFile(folder.PathOf("missing.PnG")).code, Png);
  EXPECT_EQ(probe("a.png", "BM"), Png);
  // The letters count only from the second byte on, so "?PNG" matches and "PNG?" falls back on
  // Tga.
  EXPECT_EQ(probe("a.bin", "?PNG"), Png);
  EXPECT_EQ(probe("a.bin", "PNG?"), Tga);
  EXPECT_EQ(probe("a.tga", "MM"), Tiff);
  EXPECT_EQ(probe("a.avi", "BM"), Bmp);
  EXPECT_EQ(probe("a.bin", "GIF???"), Gif);
  EXPECT_EQ(probe("a.AVI", "anything"), Avi);
  // The two start bytes and the name together are not enough for Jpeg.
  EXPECT_EQ(probe("a.jpg", "\xFF\xD8 but no picture"), Tga);
  // Without a dot, "avi" is a bare name and not an extension.
  EXPECT_EQ(probe("avi", ""), Tga);
}

TEST(ImageFileTest, TypesWithoutAReader) {
  for (const ImageFileTypeCode code : {Unknown, Png, ImageFileTypeCode{12}}) {
    EXPECT_EQ(CreateImageFile({code}, "a"), nullptr);
  }

  using enum ImageStatus;
  const std::tuple<ImageFileTypeCode, ImageStatus, ImageStatus> kStubs[] = {
      {Discard, Done, Done},
      {Unsupported, NotSupported, NotSupported},
      {NameOnly, NotSupported, Done}};
  for (const auto& [code, answer, closeAnswer] : kStubs) {
    const std::unique_ptr<ImageFile> file = CreateImageFile({code}, "name");
    // A size of 5 by 5 beforehand shows that ReadInfo clears it even when it answers NotSupported.
    ImageFileInfo info{{5, 5}};
    EXPECT_EQ(file->GetImageFileName(), "name");
    EXPECT_EQ(file->Open(OpenMode::Read), answer);
    EXPECT_EQ(file->ReadInfo(info), answer);
    EXPECT_EQ(info.size, PixelSize{});
    EXPECT_EQ(file->Close(), closeAnswer);
  }
}

TEST(ImageFileTest, OnlyRoutedFormatsGoToTheFilters) {
  struct Filters : FilterFileFactory {
    std::unique_ptr<ImageFile> CreateFilterImageFile(std::string_view,
                                                     ImageFileTypeCode code) override {
      asked.push_back(code);
      return CreateImageFile({Discard}, "filtered");
    }
    std::vector<ImageFileTypeCode> asked;
  } filters;
  // Declared after the factory, so it runs first on the way out and the image system drops the
  // pointer before the factory is destroyed.
  const ScopeGuard reset([] { GetImageSystem().Reset(); });

  GetImageSystem().SetFilterFileFactory(&filters);
  // Installing the factory routes nothing by itself; this request must not appear in the list
  // checked at the end.
  EXPECT_EQ(CreateImageFile({Png}, "a"), nullptr);
  GetImageSystem().SetFilterFormats(64 | 8);
  for (const ImageFileTypeCode code : {Tga, Tiff, Pcx, Bmp, Gif, Jpeg, Png, Avi}) {
    EXPECT_NE(CreateImageFile({code}, "a"), nullptr);
  }
  EXPECT_EQ(filters.asked, std::vector({Gif, Png}));
}

}  // namespace
}  // namespace loomcast
