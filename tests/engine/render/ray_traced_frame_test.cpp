// A glass object through the whole software renderer: its faces are drawn as triangles that the
// tracer follows into the object, so the frame shows its environment picture through the glass;
// and a frame that fails while tracing, at any allocation or poll, gives everything back.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "engine/core/pool_table.h"
#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/geometry/geometry_store.h"
#include "engine/scene/material/material_slots.h"
#include "engine/scene/object/object_table.h"
#include "engine/scene/settings/render_settings.h"
#include "tests/support/core/allocation_failure.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/render/software_frame.h"

namespace loomcast {
namespace {

constexpr PixelSize kSize{96, 72};

/// How many of the 1,024 pool slots can be had now.
size_t FreePoolSlots() {
  std::vector<PoolHandle> taken;
  for (size_t i = 0; i < kPoolSlotCount; ++i) {
    const std::optional<PoolHandle> pool = PoolAllocate(1, 4);
    if (!pool) break;
    taken.push_back(*pool);
  }
  for (PoolHandle& pool : taken) PoolFree(pool);
  return taken.size();
}

class RayTracedFrameTest : public DeviceTest {
 protected:
  RayTracedFrameTest() {
    SetViewportRect(Viewport::OfSize(kSize.width, kSize.height));
    UpdateProjection();
    RenderSettings().flags.Set(SceneRenderFlag::SphereMaps);
    RenderSettings().flags.Set(SceneRenderFlag::Materials);
    GetSceneObject(kAmbientObject).colour = ToSceneColour(Pixel::FromRgb(40, 40, 40));
  }

  /// A glass box turned towards the camera, seeing a picture of coloured stripes.
  ObjectId AddGlass(std::vector<Vec3> extraVertices = {},
                    std::vector<std::vector<int>> extra = {}) {
    const ImageHandle stripes = AddPicture({kRed, kGreen, kBlue, kYellow}, {64, 32});
    glass = extra.empty() ? AddBox({{-30, -30, -30}, {30, 30, 30}}) : AddMesh(extraVertices, extra);
    ObjectRecord& record = GetSceneObject(glass);
    record.shadingMode = ShadingMode::PerPixel;
    record.colour = ToSceneColour(Pixel::FromRgb(200, 220, 255), 255);
    record.highlightStrength = 0.5f;
    record.matrix.RotateY(35);
    record.matrix.RotateX(25);
    MaterialRecord material{.picture = stripes, .mappingKind = MappingKind::EnvironmentSphere};
    material.refractionIndex = 1.5;
    material.flags.Set(MaterialFlag::RayTraced);
    const MaterialId id = AddMaterial(glass, material);
    EXPECT_TRUE(AppendModelMaterialSlot(record.Model(), id));
    freeSlots = FreePoolSlots();
    return glass;
  }

  ObjectId glass;
  size_t freeSlots = 0;
};

TEST_F(RayTracedFrameTest, AGlassBoxShowsItsEnvironmentThroughIt) {
  AddGlass();
  const SoftwareFrame frame = RenderSoftwareFrame(kSize, RenderType::FullQuality);
  ASSERT_EQ(frame.report.result, RenderResult::Done);
  // The middle of the frame is glass, and what it shows comes from the stripes.
  int coloured = 0;
  for (int y = kSize.height / 3; y < 2 * kSize.height / 3; ++y) {
    for (int x = kSize.width / 3; x < 2 * kSize.width / 3; ++x) {
      const Pixel p = frame.picture.At(x, y);
      coloured += std::max({p.red, p.green, p.blue}) > 100;
    }
  }
  EXPECT_GT(coloured, kSize.width * kSize.height / 9 / 2);
  EXPECT_TRUE(FreePoolSlots() == freeSlots);
}

/// A frame, and whether it told its host that it failed.
struct Outcome {
  SoftwareFrame frame;
  bool failed = false;
};

Outcome RenderAndSee() {
  Outcome outcome{RenderSoftwareFrame(kSize, RenderType::FullQuality)};
  outcome.failed = EngineStopFlag::IsRaised() || outcome.frame.report.result != RenderResult::Done;
  return outcome;
}

TEST_F(RayTracedFrameTest, EveryFailedAllocationFailsTheFrameAndGivesEverythingBack) {
  AddGlass();
  const Frame whole = RenderSoftwareFrame(kSize, RenderType::FullQuality).picture;
  const int runs = FailEachAllocation(
      [] {}, RenderAndSee,
      [&](const Outcome& outcome) {
        EXPECT_TRUE(outcome.failed || outcome.frame.picture.pixels == whole.pixels);
        EXPECT_EQ(FreePoolSlots(), freeSlots);
      });
  EXPECT_GT(runs, 3);
  EXPECT_TRUE(RenderSoftwareFrame(kSize, RenderType::FullQuality).picture.pixels == whole.pixels);
}

TEST_F(RayTracedFrameTest, AnAbortAtAnyPollGivesEverythingBack) {
  AddGlass();
  for (int nth = 1;; ++nth) {
    Outcome outcome;
    {
      const ScopedAbortAtPoll abort(nth);
      outcome = RenderAndSee();
      if (!abort.HasAborted()) break;
    }
    EXPECT_TRUE(outcome.failed) << nth;
    EXPECT_EQ(FreePoolSlots(), freeSlots) << nth;
  }
  EngineStopFlag::Clear();
}

TEST_F(RayTracedFrameTest, AFaceThatCannotBeSplitFailsTheFrameAndGivesEverythingBack) {
  // A pentagon with a repeated corner cannot be triangulated.
  AddGlass({{-30, -30, 0}, {30, -30, 0}, {30, 30, 0}, {0, 40, 0}, {-30, 30, 0}},
           {{0, 1, 2, 2, 3, 4}});
  const SoftwareFrame frame = RenderSoftwareFrame(kSize, RenderType::FullQuality);
  EXPECT_NE(frame.report.result, RenderResult::Done);
  EXPECT_TRUE(FreePoolSlots() == freeSlots);
}

}  // namespace
}  // namespace loomcast
