// A frame is a guest in its host's address space: a full-quality frame of 1920 x 1080 may take a
// few tens of megabytes while it renders, not hundreds. The figure is printed, and in the 32-bit
// build it is the one that matters.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>

#include "engine/core/scope_guard.h"
#include "engine/image/bitmap.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/settings/render_settings.h"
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

  AddressSpaceUse peak;

 private:
  void Sample() {
    if (rows_++ % 16 != 0) return;
    const AddressSpaceUse now = MeasureAddressSpace();
    peak = {std::max(peak.taken, now.taken), std::max(peak.backed, now.backed)};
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
  // The picture's own pages are touched before the frame, so that they count as there before it.
  frame.Clear(kBackdropColour);
  const AddressSpaceUse before = MeasureAddressSpace();
  ASSERT_EQ(target.Render(), RedrawResult::Done);
  ASSERT_GT(frame.peak.taken, 0u);
  const auto growth = [](uint64_t peak, uint64_t start) { return peak > start ? peak - start : 0; };
  const uint64_t taken = growth(frame.peak.taken, before.taken);
  const uint64_t backed = growth(frame.peak.backed, before.backed);
  const auto megabytes = [](uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); };
  std::printf(
      "A 1920 x 1080 full-quality frame at its peak: %.1f MB more address space (of "
      "%.1f MB before), %.1f MB more backed by memory (of %.1f MB)\n",
      megabytes(taken), megabytes(before.taken), megabytes(backed), megabytes(before.backed));
  RecordProperty("AddressSpaceGrowth", static_cast<int>(taken));
  RecordProperty("BackedGrowth", static_cast<int>(backed));
  EXPECT_LT(taken, kMostBytes);
  EXPECT_LT(backed, kMostBytes);
}

TEST_F(FrameAddressSpace, APointLightsSixShadowMapsOf2048TexelsFitTheHostsAddressSpace) {
  // The frame's larger side, 1920, asks for the largest maps: six of 2048 x 2048 texels, all
  // of whose tiles a room round the light fills, and what their build holds besides while it runs.
  // The frame is the viewport's shape, so that it fills it.
  constexpr PixelSize kSize{1920, 1080};
  constexpr uint64_t kMostShadowBytes = 256u << 20;
  ViewState& view = GetViewState();
  const ScopedValue frameWidth(view.frameWidth, 16);
  const ScopedValue frameHeight(view.frameHeight, 9);
  SetViewportRect(Viewport::OfSize(kSize.width, kSize.height));
  UpdateProjection();
  AddLitScene();
  RenderSettings().shadows.enabled = true;
  RenderSettings().shadows.everyObjectReceives = true;
  (void)AddLight({.localPosition = {40, 90, 160}, .flags = LightFlag::CastsShadow});
  // A room round the light and the camera, so that casters fill every face of every map.
  (void)MakeMatte(AddBox({{-3000, -3000, -3000}, {3000, 3000, 3000}}));
  Bitmap frame(kSize, PixelCode::Argb32);
  frame.Clear(kBackdropColour);
  ViewRenderTarget target;
  target.AddFilterOutput(&frame);
  SetRenderType(RenderType::FullQuality);
  const AddressSpaceUse before = MeasureAddressSpace();
  AddressSpaceSampler sampler;
  ASSERT_EQ(target.Render(), RedrawResult::Done);
  const AddressSpaceUse peak = sampler.Stop();
  const auto growth = [](uint64_t top, uint64_t start) { return top > start ? top - start : 0; };
  const uint64_t taken = growth(peak.taken, before.taken);
  const uint64_t backed = growth(peak.backed, before.backed);
  std::printf(
      "A 1920 x 1080 full-quality frame with a point light's 2048-texel shadow maps at its peak: "
      "%.1f MB more address space (of %.1f MB before), %.1f MB more backed by memory\n",
      static_cast<double>(taken) / (1 << 20), static_cast<double>(before.taken) / (1 << 20),
      static_cast<double>(backed) / (1 << 20));
  RecordProperty("ShadowAddressSpaceGrowth", static_cast<int>(taken));
  // Six maps of 2048 x 2048 texels at two 16-bit depths are 96 MB when every tile is there.
  EXPECT_GT(backed, uint64_t{64} << 20);
  EXPECT_LT(taken, kMostShadowBytes);
  EXPECT_LT(backed, kMostShadowBytes);
}

}  // namespace
}  // namespace loomcast
