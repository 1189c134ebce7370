// The off-screen copy of a redraw: when memory for it is short it lives in a temporary file for
// the length of the pass, and the post-effects that read it back give the same frame.
#include <gmock/gmock.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/memory_block.h"
#include "engine/core/scope_guard.h"
#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_system.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "platform/file_system.h"
#include "tests/support/device/device_fixture.h"

namespace loomcast {
namespace {

/// The window's bitmap, which notes whether the temporary file was there while the frame drew.
class WatchedBitmap final : public Bitmap {
 public:
  WatchedBitmap(PixelSize size, const ViewRenderTarget& target)
      : Bitmap(size, PixelCode::Argb32), target_(target) {}

  ImageStatus BeginRender(int renderType) override {
    const std::string& folder = target_.TemporaryFolder();
    fileDuringPass = !folder.empty() && FileExists(folder + "~offbuf.tga");
    return Bitmap::BeginRender(renderType);
  }

  bool fileDuringPass = false;

 private:
  const ViewRenderTarget& target_;
};

class OffscreenPicture : public DeviceTest {
 protected:
  OffscreenPicture() {
    SetViewportRect(Viewport::OfSize(kTargetSize.width, kTargetSize.height));
    UpdateProjection();
    // A red panel over a blue picture background; one unit of the panel's plane is one pixel.
    (void)AddPanels({{{-50, -25}, {50, 25}}}, kRed);
    SetBackgroundPicture(AddPicture({kBlue, kBlue, kBlue, kBlue}));
    RenderSettings().background.placement = BackgroundPlacement::Stretch;
  }
  ~OffscreenPicture() override {
    EngineStopFlag::Clear();
    SetBackgroundPicture({});
  }
};

/// One redraw into a window of its own, with a palette asked for; its pixels, and whether the
/// temporary file was there while the frame drew.
struct Redraw {
  RedrawResult result;
  bool fileDuringPass;
  bool fileAfterwards;
  std::vector<Pixel> pixels;
};

Redraw RedrawWithPalette(std::optional<int> failingAllocation) {
  ViewRenderTarget target;
  WatchedBitmap window(kTargetSize, target);
  target.AddFilterOutput(&window);
  target.requests.Set(RenderRequest::Palette);
  SetRenderType(RenderType::Shaded);
  std::optional<ScopedAllocationFailure> failure;
  if (failingAllocation) failure.emplace(*failingAllocation);
  Redraw redraw{.result = target.Render(), .fileDuringPass = window.fileDuringPass};
  if (failure && !failure->HasFailed()) redraw.result = RedrawResult::Aborted;  // nothing failed
  failure.reset();
  redraw.fileAfterwards = FileExists(target.TemporaryFolder() + "~offbuf.tga");
  const std::span<const Pixel> pixels = AsPixels(std::as_const(window).GetPixelBuffer());
  redraw.pixels.assign(pixels.begin(), pixels.end());
  return redraw;
}

// The palette is built from the off-screen copy and written back over the window, so a copy that
// lost its rows on disk shows in the window.
TEST_F(OffscreenPicture, WhenMemoryIsShortTheCopyLivesInAFileForThePassAndGivesTheSameFrame) {
  const Redraw reference = RedrawWithPalette(std::nullopt);
  ASSERT_EQ(reference.result, RedrawResult::Done);
  EXPECT_FALSE(reference.fileDuringPass);
  // The panel covers columns 50..149 and rows 50..99; away from its edges every pixel is known,
  // up to the palette's precision.
  for (int y = 0; y < kTargetSize.height; ++y) {
    for (int x = 0; x < kTargetSize.width; ++x) {
      const bool inside = x > 51 && x < 148 && y > 51 && y < 98;
      const bool outside = x < 48 || x > 151 || y < 48 || y > 101;
      if (!inside && !outside) continue;
      ASSERT_THAT(reference.pixels[static_cast<size_t>(y * kTargetSize.width + x)],
                  IsColour(inside ? kRed : kBlue, 8))
          << x << ", " << y;
    }
  }

  int onDisk = 0;
  int failures = 0;
  constexpr int kMostFailures = 600;
  for (int nth = 1;; ++nth) {
    ASSERT_LT(nth, kMostFailures) << "the redraw still fails an allocation";
    const Redraw redraw = RedrawWithPalette(nth);
    if (redraw.result == RedrawResult::Aborted) break;  // the redraw needs fewer allocations
    ++failures;
    // The file goes with its pass.
    EXPECT_FALSE(redraw.fileAfterwards) << nth;
    if (redraw.fileDuringPass) {
      ++onDisk;
      EXPECT_EQ(redraw.result, RedrawResult::Done) << nth;
      if (!EngineStopFlag::IsRaised()) {
        const auto differs = std::ranges::mismatch(redraw.pixels, reference.pixels);
        EXPECT_EQ(differs.in1, redraw.pixels.end())
            << "failing allocation " << nth << " changes pixel "
            << differs.in1 - redraw.pixels.begin() << " to " << testing::PrintToString(*differs.in1)
            << " from " << testing::PrintToString(*differs.in2);
      }
    }
    EngineStopFlag::Clear();
  }
  EXPECT_GT(failures, 3);
  EXPECT_GT(onDisk, 0) << "no failure reached the off-screen picture";
}

TEST_F(OffscreenPicture, AHostThatAsksTheImageSystemKeepsTheCopyOfARenderedFrame) {
  // With the image system's flags word non-zero, a redraw that renders keeps its off-screen copy
  // of the frame as the image system's child for its host; a wireframe redraw, or flags of 0, let
  // it go with the pass.
  const ScopeGuard restore([] {
    GetImageSystem().SetFlags(0);
    GetImageSystem().SetChild(nullptr);
  });
  struct Case {
    uint32_t flags;
    RenderType type;
    bool kept;
  };
  for (const Case c : {Case{1, RenderType::Shaded, true}, Case{1, RenderType::FullQuality, true},
                       Case{0, RenderType::Shaded, false}, Case{1, RenderType::Wireframe, false}}) {
    GetImageSystem().SetFlags(c.flags);
    ViewRenderTarget target;
    Bitmap window(kTargetSize, PixelCode::Argb32);
    target.AddFilterOutput(&window);
    SetRenderType(c.type);
    ASSERT_EQ(target.Render(), RedrawResult::Done);
    const Bitmap* copy = GetImageSystem().GetChild();
    SCOPED_TRACE(testing::Message()
                 << "flags " << c.flags << ", render type " << static_cast<int>(c.type));
    ASSERT_EQ(copy != nullptr, c.kept);
    if (!copy) continue;
    ASSERT_EQ(copy->GetSize(), kTargetSize);
    // The panel covers columns 50..149 and rows 50..99 over the blue picture.
    const std::span<const Pixel> pixels = AsPixels(copy->GetPixelBuffer());
    const auto at = [&](int x, int y) {
      return pixels[static_cast<size_t>(y * kTargetSize.width + x)];
    };
    EXPECT_THAT(at(100, 75), IsColour(kRed, 0));
    EXPECT_THAT(at(20, 20), IsColour(kBlue, 0));
    EXPECT_THAT(at(180, 130), IsColour(kBlue, 0));
  }
}

}  // namespace
}  // namespace loomcast
