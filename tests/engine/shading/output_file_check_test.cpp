// The checks before a render into a file, with real files in a folder of the test's own.

#include <gmock/gmock.h>

#include <vector>

#include "engine/shading/output_file_check.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

/// An uncompressed 24-bit TGA of `width` x `height`.
std::vector<uint8_t> Tga(uint16_t width, uint16_t height) {
  std::vector<uint8_t> bytes = {0,
                                0,
                                2,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                static_cast<uint8_t>(width),
                                static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height),
                                static_cast<uint8_t>(height >> 8),
                                24,
                                0};
  bytes.resize(bytes.size() + size_t{width} * height * 3, 0x40);
  return bytes;
}

TEST(OutputFileCheck, TheRoomWritersNeed) {
  FrameOutputDescriptor movie{.width = 100,
                              .height = 100,
                              .bytesPerPixel = 1,
                              .outputFormat = PixelCode::Grey8,
                              .writer = OutputWriterCode::Movie};
  EXPECT_EQ(OutputBytesNeeded(movie), 20500);
  FrameOutputDescriptor packed{.width = 101,
                               .height = 1,
                               .bytesPerPixel = 3,
                               .outputFormat = PixelCode::Rgb24,
                               .writer = OutputWriterCode::Packed};
  EXPECT_EQ(OutputBytesNeeded(packed), 2076);
  FrameOutputDescriptor indexed{
      .width = 10, .height = 10, .bytesPerPixel = 1, .outputFormat = PixelCode::Indexed8};
  EXPECT_EQ(OutputBytesNeeded(indexed), 10 * 10 * 4 + 600);
  // A frame staged whole beside its file: the 8-bit file comes on top of the 32-bit frame that the
  // estimate already holds; a 24-bit one's copy on top of the file.
  indexed.staged = true;
  EXPECT_EQ(OutputBytesNeeded(indexed), 10 * 10 * 4 + 600 + 10 * 10 + 600);
  FrameOutputDescriptor topDown{.width = 10,
                                .height = 10,
                                .bytesPerPixel = 3,
                                .outputFormat = PixelCode::Rgb32,
                                .staged = true};
  EXPECT_EQ(OutputBytesNeeded(topDown), 10 * 10 * 3 + 600 + 10 * 10 * 4 + 600);
}

TEST(OutputFileCheck, NamesSourcesAndRoom) {
  const TempFolder folder;
  folder.Write("slide.tga", Tga(7, 5));
  const FrameOutputFile source{folder.PathOf(), "slide", ".tga"};
  const FrameOutputFile target{folder.PathOf(), "frame", ".tga"};

  FrameOutputDescriptor noSource{.target = target, .kind = OutputFileKind::OverSource};
  EXPECT_EQ(CheckOutputFile(noSource, false), OutputFileCheck::NoSourceName);
  FrameOutputDescriptor noTarget{.width = 4, .height = 4};
  EXPECT_EQ(CheckOutputFile(noTarget, false), OutputFileCheck::NoTargetName);
  FrameOutputDescriptor itself{.target = {folder.PathOf(), "slide", ".bmp"},
                               .source = source,
                               .kind = OutputFileKind::OverSource};
  EXPECT_EQ(CheckOutputFile(itself, false), OutputFileCheck::TargetIsSource);
  // A name in other case is the same file.
  itself.target.name = "SLIDE";
  EXPECT_EQ(CheckOutputFile(itself, false), OutputFileCheck::TargetIsSource);
  FrameOutputDescriptor missing{.target = target,
                                .source = {folder.PathOf(), "none", ".tga"},
                                .kind = OutputFileKind::OverSource};
  EXPECT_EQ(CheckOutputFile(missing, false), OutputFileCheck::SourceUnreadable);

  FrameOutputDescriptor over{
      .target = target, .source = source, .kind = OutputFileKind::OverSource};
  EXPECT_EQ(CheckOutputFile(over, true), OutputFileCheck::Ok);
  EXPECT_EQ(over.width, 7);
  EXPECT_EQ(over.height, 5);
  EXPECT_EQ(over.bytesPerPixel, 3);  // 24-bit colour.

  // In place the source becomes the target.
  FrameOutputDescriptor replace{
      .source = source, .kind = OutputFileKind::ReplaceSource, .keepTarget = true};
  EXPECT_EQ(CheckOutputFile(replace, false), OutputFileCheck::Ok);
  EXPECT_EQ(replace.target.name, "slide");
  EXPECT_FALSE(replace.keepTarget);

  // More than any disk holds.
  FrameOutputDescriptor huge{.target = target, .width = 100000, .height = 100000};
  EXPECT_EQ(CheckOutputFile(huge, false), OutputFileCheck::DiskFull);
  huge.keepTarget = true;
  EXPECT_EQ(CheckOutputFile(huge, false), OutputFileCheck::Ok);
  // A disk that cannot say how much room it has is not taken to be full: opening the file says
  // what is wrong with a folder that does not exist.
  FrameOutputDescriptor nowhere{
      .target = {folder.PathOf("none\\"), "frame", ".tga"}, .width = 10, .height = 10};
  EXPECT_EQ(CheckOutputFile(nowhere, false), OutputFileCheck::Ok);
}

}  // namespace
}  // namespace loomcast
