// A render into a picture over a live background: the rows come from the live source's current
// frame, each output row is read from it once under supersampling, and the row cache is gone after
// every render, whichever way it ended.

#include <gmock/gmock.h>

#include <memory>
#include <vector>

#include "engine/core/memory_block.h"
#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_registry.h"
#include "engine/render/render_to_picture.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/settings/background.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/script/media/image_sequence_source.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/image/picture_files.h"
#include "tests/support/platform/temp_folder.h"

namespace loomcast {
namespace {

// Renders a red panel over a picture that reports itself as live and compares the written file
// with pixels computed from the clip. The fixture writes two clip frames to disk and keeps a raw
// pointer to the registered picture, so a test fetches a frame into it first and then renders. One
// test does so for both frames; the other strikes a render at one allocation or stop poll after
// another. The row cache and the stop flag outlive a render, which is why they are checked and
// cleared between renders.
constexpr PixelSize kOutput{61, 43};

/// A picture that a media source feeds, counting the rows read from it.
class LivePicture final : public Bitmap {
 public:
  LivePicture() : Bitmap(PixelSize{1, 1}, PixelCode::Argb32) {}
  bool IsLiveSource() const override { return true; }
  // Counts the call, then leaves the reading to the base class, so the pixels are the ones an
  // ordinary bitmap would give.
  RowView ReadRow(RowBuffer buffer, int row, const PixelFormat& wanted) override {
    ++rowsRead;
    return Bitmap::ReadRow(buffer, row, wanted);
  }
  int rowsRead = 0;
};

/// Two clip frames that differ in every pixel, top row first.
std::vector<Pixel> ClipFrame(PixelSize size, int number) {
  std::vector<Pixel> pixels;
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      // The casts wrap modulo 256, which wide clips need: column 70 gives 280, stored as 24. Pixel
      // (3, 2) starts with 12, 10, 43 in frame 0 and 113, 63, 83 in frame 1.
      pixels.push_back({static_cast<uint8_t>(x * 4 + number * 101),
                        static_cast<uint8_t>(y * 5 + number * 53),
                        static_cast<uint8_t>((x ^ y) * 3 + 40 * (number + 1)), 255});
    }
  }
  return pixels;
}

// Copies the pixels into the returned frame, because the span points into a bitmap that ends with
// this function.
Frame ReadFile(const std::string& name) {
  Bitmap file(name);
  EXPECT_EQ(file.LoadFromSourceFile(), ImageStatus::Done);
  const std::span<const Pixel> pixels = AsPixels(file.GetPixelBuffer());
  return {file.GetSize(), {pixels.begin(), pixels.end()}};
}

// Row -1 matches no output row, so a later render cannot take a row left in the cache for its own.
void ExpectCacheCleared() {
  const BackgroundRowCache& cache = PictureBackgroundRowCache();
  EXPECT_FALSE(cache.live);
  EXPECT_TRUE(cache.buffer.empty());
  EXPECT_EQ(cache.row, -1);
}

struct LiveCase {
  RenderType type;
  bool doubleResolution;
  PixelSize clip;  ///< The live source's frame, scaled to the output by nearest pixels.
};

class LiveBackground : public DeviceTest, public testing::WithParamInterface<LiveCase> {
 protected:
  LiveBackground() {
    SetViewportRect(Viewport::OfSize(kOutput.width, kOutput.height));
    UpdateProjection();
    // A panel in front, so that lines with content take their background too.
    (void)AddPanels({{{-30, -20}, {10, 25}, ToSceneColour(kRed)}});
    auto owned = std::make_unique<LivePicture>();
    // The pointer is taken before the move: from the next line on the registry owns the picture,
    // and the tests reach it only through this pointer.
    live_ = owned.get();
    picture_ = GetImageRegistry().RegisterImage(std::move(owned));
    for (int number = 0; number < 2; ++number) {
      (void)folder_.Write("clip00" + std::to_string(number + 1) + ".tga",
                          MakeTga(GetParam().clip, ClipFrame(GetParam().clip, number)));
    }
    source_ = std::make_unique<ImageSequenceSource>(folder_.PathOf("clip001.tga"));
    RenderSettings().edgeOptions.Set(EdgeOption::DoubleResolution, GetParam().doubleResolution);
    SetRenderType(GetParam().type);
  }
  // The stop flag is global, so a test that ends with it raised would otherwise stop the renders
  // of the next one.
  ~LiveBackground() override { EngineStopFlag::Clear(); }

  /// The frame over the plain background: where it differs from the colour, the panel covers.
  Frame PlainFrame() {
    const OutputDescriptor plain{.outputFile = folder_.PathOf("plain.tga"),
                                 .width = kOutput.width,
                                 .height = kOutput.height};
    EXPECT_EQ(RenderFrameToPicture(plain), PictureRenderStatus::Done);
    return ReadFile(plain.outputFile);
  }

  OutputDescriptor OverLive() const {
    return {.outputFile = folder_.PathOf("live.tga"),
            .width = kOutput.width,
            .height = kOutput.height,
            .background = OutputBackground::Picture};
  }

  TempFolder folder_;
  LivePicture* live_ = nullptr;
  ImageHandle picture_;
  std::unique_ptr<ImageSequenceSource> source_;
};

TEST_P(LiveBackground, EachRenderShowsTheSourcesCurrentFrameBehindTheScene) {
  const Frame plain = PlainFrame();
  // The panel stands clear of the corner, so pixel (0, 0) is pure background.
  const Pixel colour = plain.At(0, 0);
  SetBackgroundPicture(picture_);
  const PixelSize clip = GetParam().clip;
  for (int number = 0; number < 2; ++number) {
    // The handle stays the same while the picture's content changes, so a row kept from frame 0
    // would show up as a mismatch in frame 1.
    ASSERT_TRUE(source_->FetchFrame(number, *live_));
    const std::vector<Pixel> expected = ClipFrame(clip, number);
    // Counts this render alone. At double resolution 43 output rows become 86 sample rows, so a
    // read for each sample row would break the limit below.
    live_->rowsRead = 0;
    ASSERT_EQ(RenderFrameToPicture(OverLive()), PictureRenderStatus::Done);
    ExpectCacheCleared();
    // Each output row is read from the source once, however often the frame asks for it.
    EXPECT_LE(live_->rowsRead, kOutput.height);
    const Frame written = ReadFile(OverLive().outputFile);
    ASSERT_EQ(written.size, kOutput);
    int background = 0;
    for (int y = 0; y < kOutput.height; ++y) {
      for (int x = 0; x < kOutput.width; ++x) {
        if (ColourDistance(plain.At(x, y), colour) != 0) continue;  // the panel or its edge
        ++background;
        // Integer division rounds down to the nearest-pixel source. For a 23 x 17 clip, output
        // pixel (60, 42) takes column 60 * 23 / 61 = 22 and row 42 * 17 / 43 = 16, which is index
        // 390, the clip's last.
        const Pixel want = expected[static_cast<size_t>(y * clip.height / kOutput.height) *
                                        static_cast<size_t>(clip.width) +
                                    static_cast<size_t>(x * clip.width / kOutput.width)];
        ASSERT_THAT(written.At(x, y), IsColour(want, 0)) << number << ": " << x << ", " << y;
      }
    }
    // Guards against a loop that skips nearly everything: more than 1311 of the 2623 pixels must
    // have been compared.
    EXPECT_GT(background, kOutput.width * kOutput.height / 2);
  }
}

TEST_P(LiveBackground, EveryFailedAllocationAndAbortReleasesTheRowCache) {
  SetBackgroundPicture(picture_);
  ASSERT_TRUE(source_->FetchFrame(1, *live_));
  ASSERT_EQ(RenderFrameToPicture(OverLive()), PictureRenderStatus::Done);
  // The live picture keeps frame 1 for the rest of the test, so this stays the right result for
  // the final render too.
  const Frame reference = ReadFile(OverLive().outputFile);

  int failures = 0;
  // Fails the first allocation, then the second, and so on, until a render finishes without
  // reaching the nth. If a render made 12 allocations, the 13th pass would end the loop.
  for (int nth = 1; nth < 400; ++nth) {
    bool injected;
    PictureRenderStatus status;
    {
      // The inner scope ends the injection before the checks run, so their own allocations cannot
      // be the ones that fail.
      ScopedAllocationFailure failure(nth);
      status = RenderFrameToPicture(OverLive());
      injected = failure.HasFailed();
    }
    if (!injected) break;
    ++failures;
    ExpectCacheCleared();
    (void)status;
    // Lets the next pass start with the flag down, so that it meets only its own injected failure.
    EngineStopFlag::Clear();
  }
  EXPECT_GT(failures, 1);

  int aborts = 0;
  // The same sweep over the polls of the stop flag; here the status is fixed as well, since an
  // abort must be reported as Stopped.
  for (int nth = 1; nth < 200; ++nth) {
    bool aborted;
    PictureRenderStatus status;
    {
      ScopedAbortAtPoll abort(nth);
      status = RenderFrameToPicture(OverLive());
      aborted = abort.HasAborted();
    }
    if (!aborted) break;
    ++aborts;
    EXPECT_EQ(status, PictureRenderStatus::Stopped) << nth;
    ExpectCacheCleared();
    EngineStopFlag::Clear();
  }
  EXPECT_GT(aborts, 0);

  // After all the broken renders a plain one must still match the reference pixel for pixel, which
  // shows that they left nothing behind that changes the picture.
  ASSERT_EQ(RenderFrameToPicture(OverLive()), PictureRenderStatus::Done);
  EXPECT_EQ(ReadFile(OverLive().outputFile).pixels, reference.pixels);
}

// The clips are as large as the output, smaller and larger, so rows are taken one to one, repeated
// and skipped, with and without double resolution.
INSTANTIATE_TEST_SUITE_P(PathsAndSizes, LiveBackground,
                         testing::Values(LiveCase{RenderType::Shaded, false, kOutput},
                                         LiveCase{RenderType::Shaded, true, kOutput},
                                         LiveCase{RenderType::FullQuality, true, PixelSize{23, 17}},
                                         LiveCase{RenderType::FullQuality, false,
                                                  PixelSize{90, 70}}));

}  // namespace
}  // namespace loomcast
