// A frame is a guest in its host's address space: a full-quality frame of 1920 x 1080 may take a
// few tens of megabytes while it renders, not hundreds. The figure is printed, and in the 32-bit
// build it is the one that matters.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>

#include "engine/image/bitmap.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/settings/view_settings.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/platform/address_space.h"
#include "tests/support/render/lit_scene.h"

namespace loomcast {
namespace {

/// The most that a frame may add to the address space while it renders: its line buffers,
/// tables and records, with the heap's own rounding.
constexpr uint64_t kMostBytes = 96u << 20;

/// A picture that notes the address space in use as its rows arrive, every 16th row.
class SamplingBitmap final : public Bitmap {
 public:
  using Bitmap::Bitmap;

  void WriteRow(int row, RowView pixels, const PixelFormat& format) override {
    Bitmap::WriteRow(row, pixels, format);
    Sample();
  }
  void WriteRect(const PixelRect& rect, RowView pixels, const PixelFormat& format) override {
    Bitmap::WriteRect(rect, pixels, format);
    Sample();
  }

  uint64_t peak = 0;

 private:
  void Sample() {
    if (rows_++ % 16 == 0) peak = std::max(peak, AddressSpaceInUse());
  }
  int rows_ = 0;
};

class FrameAddressSpace : public DeviceTest {};

TEST_F(FrameAddressSpace, AFullQualityFrameOf1920By1080TakesFewMegabytes) {
  constexpr PixelSize kSize{1920, 1080};
  SetViewportRect(Viewport::OfSize(kSize.width, kSize.height));
  UpdateProjection();
  AddLitScene();
  SamplingBitmap frame(kSize, PixelCode::Argb32);
  ViewRenderTarget target;
  target.AddFilterOutput(&frame);
  SetRenderType(RenderType::FullQuality);
  const uint64_t before = AddressSpaceInUse();
  ASSERT_EQ(target.Render(), RedrawResult::Done);
  ASSERT_GT(frame.peak, 0u);
  const uint64_t taken = frame.peak > before ? frame.peak - before : 0;
  std::printf("Peak address space of a 1920 x 1080 full-quality frame: %.1f MB above %.1f MB\n",
              static_cast<double>(taken) / (1 << 20), static_cast<double>(before) / (1 << 20));
  RecordProperty("PeakFrameAddressSpace", static_cast<int>(taken));
  EXPECT_LT(taken, kMostBytes);
}

}  // namespace
}  // namespace loomcast
