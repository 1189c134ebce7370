// A render into a picture file, as a host starts it: the checks before anything is written, and
// the host's stream, which sees each row of the file as it is written.
#include <gmock/gmock.h>

#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/memory_block.h"
#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/render/render_to_picture.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/shading/frame_state.h"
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

TEST_F(PictureOutput, RefusesARegionThatIsEmptyOrPassesTheFramesEdge) {
  const PixelRect regions[] = {
      {10, 10, 10, 20}, {10, 10, 51, 20}, {-1, 0, 20, 10}, {0, 25, 20, 31}, {60, 0, 70, 10}};
  for (const PixelRect& region : regions) {
    SCOPED_TRACE(testing::Message() << region.left << ", " << region.top << ", " << region.right
                                    << ", " << region.bottom);
    OutputDescriptor descriptor = Descriptor("region.tga");
    descriptor.region = region;
    EXPECT_EQ(RenderFrameToPicture(descriptor), PictureRenderStatus::NoResources);
    EXPECT_FALSE(FileExists(descriptor.outputFile));
  }
  // The whole frame is a region of it.
  OutputDescriptor whole = Descriptor("whole.tga");
  whole.region = PixelRect{0, 0, kSize.width, kSize.height};
  EXPECT_EQ(RenderFrameToPicture(whole), PictureRenderStatus::Done);
}

/// Renders into the descriptor's file afresh with `Injection` made for the nth point, n = 1, 2,
/// ..., until a render goes by without it (or at `cap`), and hands each render that it struck to
/// `check` with the status. Returns how many it struck.
template <typename Injection, typename Check>
int RenderWithEachFailure(const OutputDescriptor& descriptor, int cap, Check check) {
  int struck = 0;
  for (int nth = 1; nth < cap; ++nth) {
    (void)RemoveFile(descriptor.outputFile);
    Injection injection(nth);
    const PictureRenderStatus status = RenderFrameToPicture(descriptor);
    EngineStopFlag::Clear();
    if constexpr (std::is_same_v<Injection, ScopedAbortAtPoll>) {
      if (!injection.HasAborted()) break;
    } else {
      if (!injection.HasFailed()) break;
    }
    ++struck;
    check(status, nth);
  }
  return struck;
}

// Whether its rows go straight into the file or the frame is staged beside it first, as for an
// 8-bit file, a render stopped at any point or short of memory at any allocation leaves neither.
TEST_F(PictureOutput, ARenderThatDoesNotEndWrittenLeavesNoFile) {
  OutputDescriptor staged = Descriptor("staged.pcx");
  staged.fileType = ImageFileTypeCode::Pcx;
  staged.format = PixelCode::Indexed8;
  for (const OutputDescriptor& descriptor : {Descriptor("straight.tga"), staged}) {
    SCOPED_TRACE(descriptor.outputFile);
    const auto leftNothing = [&] {
      return !FileExists(descriptor.outputFile) && !FileExists(descriptor.outputFile + "~.tga");
    };
    EXPECT_GT(RenderWithEachFailure<ScopedAbortAtPoll>(
                  descriptor, 200,
                  [&](PictureRenderStatus status, int nth) {
                    EXPECT_EQ(status, PictureRenderStatus::Stopped) << nth;
                    EXPECT_TRUE(leftNothing()) << nth;
                  }),
              0);
    EXPECT_GT(RenderWithEachFailure<ScopedAllocationFailure>(
                  descriptor, 400,
                  [&](PictureRenderStatus status, int nth) {
                    EXPECT_TRUE(status == PictureRenderStatus::Done || leftNothing()) << nth;
                  }),
              0);
    EXPECT_EQ(RenderFrameToPicture(descriptor), PictureRenderStatus::Done);
    EXPECT_TRUE(FileExists(descriptor.outputFile));
    EXPECT_FALSE(FileExists(descriptor.outputFile + "~.tga"));
  }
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
  int aborts = 0;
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
    ++aborts;
    ASSERT_GE(stream.calls.size(), 2u) << nth;
    EXPECT_EQ(stream.calls.front(), "open 50x30");
    EXPECT_THAT(std::vector(stream.calls.end() - 2, stream.calls.end()),
                testing::ElementsAre("abort", "close"))
        << nth;
  }
  EXPECT_GT(aborts, 0) << "no render was stopped";
}

// The exact point of a host's output under a screen point, worked out by hand from the two windows
// on the projection plane. The view is 640 x 480 over the window (-4/3, -1)-(4/3, 1): 240 pixels a
// unit.
TEST(ScreenToBackgroundPoint, FindsTheOutputsPointThroughBothWindows) {
  const auto viewAt = [](int left, int firstLine) {
    View view;
    view.windowXMin = -4.0 / 3;
    view.windowXMax = 4.0 / 3;
    view.viewport = {left, firstLine, left + 639, firstLine + 479};
    return view;
  };
  // A square output shows letterboxed: its window is (-1, -1)-(1, 1), 150 of its pixels a unit.
  const OutputProjection letterboxed{.output = {300, 300},
                                     .pixelsPerUnitX = 150,
                                     .pixelsPerUnitY = 150,
                                     .windowXMin = -1,
                                     .windowYMin = -1};
  // A wide output is cropped by the view: its window is (-2, -0.75)-(2, 0.75), 200 a unit.
  const OutputProjection cropped{.output = {800, 300},
                                 .pixelsPerUnitX = 200,
                                 .pixelsPerUnitY = 200,
                                 .windowXMin = -2,
                                 .windowYMin = -0.75};
  struct Case {
    const OutputProjection& output;
    View view;
    int shift;
    Vector2<double> screen;
    Vector2<double> expected;
  };
  const Case cases[] = {
      // The output's corners lie 80 pixels in from the view's sides.
      {letterboxed, viewAt(0, 0), 0, {80, 0}, {0, 0}},
      {letterboxed, viewAt(0, 0), 0, {560, 480}, {1, 1}},
      {letterboxed, viewAt(0, 0), 0, {320, 240}, {0.5, 0.5}},
      // In the bar left of the output: x = 40 / 240 - 4/3 = -7/6 on the window.
      {letterboxed, viewAt(0, 0), 0, {40, 240}, {-1.0 / 12, 0.5}},
      // Quarter pixels of a view whose origin is (16, 8): the view's (80, 0), then its centre plus
      // half a pixel, 1/480 of a unit.
      {letterboxed, viewAt(16, 8), 2, {384, 32}, {0, 0}},
      {letterboxed, viewAt(16, 8), 2, {1346, 992}, {0.5 + 1.0 / 960, 0.5}},
      // The view sees the middle two thirds of the cropped output across, and more than its
      // height: (-4/3 + 2) x 200 / 800 and (-1 + 0.75) x 200 / 300.
      {cropped, viewAt(0, 0), 0, {0, 0}, {1.0 / 6, -1.0 / 6}},
      {cropped, viewAt(0, 0), 0, {640, 480}, {5.0 / 6, 7.0 / 6}},
      {cropped, viewAt(0, 0), 1, {640, 480}, {0.5, 0.5}},
  };
  for (const Case& c : cases) {
    const Vector2<double> point = ScreenToBackgroundPoint(c.output, c.view, c.shift, c.screen);
    EXPECT_NEAR(point.x, c.expected.x, 1e-12) << c.screen.x << ", " << c.screen.y;
    EXPECT_NEAR(point.y, c.expected.y, 1e-12) << c.screen.x << ", " << c.screen.y;
  }
}

}  // namespace
}  // namespace loomcast
