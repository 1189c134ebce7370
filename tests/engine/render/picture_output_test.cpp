// A render into a picture file, as a host starts it: the checks before anything is written, and
// the host's stream, which sees each row of the file as it is written.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/render/render_to_picture.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/settings/view_settings.h"
#include "platform/file_system.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

constexpr PixelSize kSize{50, 30};

/// A host's stream that keeps what it is told.
class RecordingStream final : public RenderOutputSink {
 public:
  bool Open(int32_t width, int32_t height, const PixelRect& output,
            const PixelRect& target) override {
    calls.push_back("open " + std::to_string(width) + "x" + std::to_string(height));
    outputWindow = output;
    targetWindow = target;
    return true;
  }
  void WriteRow(RowView pixels, int32_t row) override {
    calls.push_back("row " + std::to_string(row));
    const std::span<const Pixel> given = AsPixels(pixels);
    rows.emplace_back(given.begin(), given.end());
  }
  void Finish() override { calls.push_back("finish"); }
  void Abort() override { calls.push_back("abort"); }
  void Close() override { calls.push_back("close"); }

  std::vector<std::string> calls;
  std::vector<std::vector<Pixel>> rows;
  PixelRect outputWindow, targetWindow;
};

class PictureOutput : public DeviceTest {
 protected:
  PictureOutput() {
    SetViewportRect(Viewport::OfSize(kSize.width, kSize.height));
    UpdateProjection();
    (void)AddPanels({{{-50, -25}, {50, 25}}}, kRed);
    SetRenderType(RenderType::Shaded);
  }
  ~PictureOutput() override {
    GetPictureOutputHost().outputStream = nullptr;
    SetRenderType(RenderType::Wireframe);
    EngineStopFlag::Clear();
  }

  OutputDescriptor Descriptor(std::string_view name) const {
    return {.outputFile = folder_.PathOf(name), .width = kSize.width, .height = kSize.height};
  }

  TempFolder folder_;
};

TEST_F(PictureOutput, RefusesBeforeWritingWhenTheDiskIsTooSmallOrTheFileIsItsOwnBackground) {
  OutputDescriptor huge = Descriptor("huge.tga");
  // Five billion pixels of four bytes: more than a disk can report free.
  huge.width = huge.height = 70000;
  EXPECT_EQ(RenderFrameToPicture(huge), PictureRenderStatus::DiskFull);
  EXPECT_FALSE(FileExists(huge.outputFile));

  ASSERT_EQ(RenderFrameToPicture(Descriptor("below.tga")), PictureRenderStatus::Done);
  const std::vector<uint8_t> below = folder_.Read("below.tga");
  OutputDescriptor itself = Descriptor("Below.tga");
  itself.background = OutputBackground::File;
  itself.backgroundFile = folder_.PathOf("below.tga");
  EXPECT_EQ(RenderFrameToPicture(itself), PictureRenderStatus::OutputIsBackground);
  EXPECT_EQ(folder_.Read("below.tga"), below);

  // A name without a folder is written in the current one.
  {
    const ScopedCurrentFolder inFolder(folder_);
    OutputDescriptor here = Descriptor("here.tga");
    here.outputFile = "here.tga";
    EXPECT_EQ(RenderFrameToPicture(here), PictureRenderStatus::Done);
  }
  EXPECT_EQ(folder_.Read("here.tga"), below);

  OutputDescriptor overNothing = Descriptor("over.tga");
  overNothing.background = OutputBackground::File;
  overNothing.backgroundFile = folder_.PathOf("none.tga");
  EXPECT_EQ(RenderFrameToPicture(overNothing), PictureRenderStatus::BackgroundUnreadable);
  EXPECT_FALSE(FileExists(overNothing.outputFile));
}

TEST_F(PictureOutput, TheHostsStreamSeesEveryRowOfTheFileThenItsEnd) {
  RecordingStream stream;
  GetPictureOutputHost().outputStream = &stream;
  const OutputDescriptor descriptor = Descriptor("frame.tga");
  ASSERT_EQ(RenderFrameToPicture(descriptor), PictureRenderStatus::Done);

  // The frame renders from its bottom line up, and the stream ends with the top row.
  std::vector<std::string> expected{"open 50x30"};
  for (int row = kSize.height - 1; row >= 0; --row)
    expected.push_back("row " + std::to_string(row));
  expected.insert(expected.end(), {"finish", "close"});
  EXPECT_EQ(stream.calls, expected);
  // No target has a size outside a redraw, so the output is fitted to one of its own.
  EXPECT_EQ(stream.outputWindow, (PixelRect{0, 0, kSize.width, kSize.height}));
  EXPECT_EQ(stream.targetWindow, (PixelRect{0, 0, kSize.width, kSize.height}));

  Bitmap file(descriptor.outputFile);
  ASSERT_EQ(file.LoadFromSourceFile(), ImageStatus::Done);
  ASSERT_EQ(stream.rows.size(), static_cast<size_t>(kSize.height));
  for (int row = 0; row < kSize.height; ++row) {
    const std::vector<Pixel>& streamed = stream.rows[static_cast<size_t>(kSize.height - 1 - row)];
    ASSERT_EQ(streamed.size(), static_cast<size_t>(kSize.width));
    for (int x = 0; x < kSize.width; ++x) {
      ASSERT_EQ(streamed[static_cast<size_t>(x)],
                *reinterpret_cast<const Pixel*>(file.PixelAddress(x, row)))
          << x << ", " << row;
    }
  }

  // A frame stopped on its way aborts the stream, and closes it all the same.
  for (int nth = 1; nth < 50; ++nth) {
    stream.calls.clear();
    bool aborted;
    {
      ScopedAbortAtPoll abort(nth);
      (void)RenderFrameToPicture(descriptor);
      aborted = abort.HasAborted();
    }
    EngineStopFlag::Clear();
    if (!aborted) break;
    ASSERT_GE(stream.calls.size(), 2u) << nth;
    EXPECT_EQ(stream.calls.front(), "open 50x30");
    EXPECT_THAT(std::vector(stream.calls.end() - 2, stream.calls.end()),
                testing::ElementsAre("abort", "close"))
        << nth;
  }
}

}  // namespace
}  // namespace loomcast
