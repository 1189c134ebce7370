#include "tests/support/render/software_frame.h"

#include <utility>

#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "tests/support/scene_file/scene_loading.h"

namespace loomcast {

SoftwareFrame RenderSoftwareFrame(PixelSize size, RenderType type) {
  Bitmap bitmap(size, PixelCode::Argb32);
  // A host without memory for its picture draws nothing, and the shortage stays reported.
  if (bitmap.GetPixelBuffer().empty()) return {RedrawResult::Aborted, {}, {size, {}}};
  ViewRenderTarget target;
  target.AddFilterOutput(&bitmap);
  SetRenderType(type);
  // A failed frame leaves the stop flag raised, for its host to see; new work starts clear.
  EngineStopFlag::Clear();
  const RedrawResult redraw = target.Render();
  const std::span<const Pixel> pixels = AsPixels(bitmap.GetPixelBuffer());
  return {redraw, LastFrameReport(), {size, {pixels.begin(), pixels.end()}}};
}

Frame WrittenSceneTest::Render(const scene_writer::Scene& scene, RenderType type) {
  SetUpStage();
  EXPECT_TRUE(OpenScene(scene));
  SoftwareFrame frame = RenderSoftwareFrame(kTargetSize, type);
  EXPECT_EQ(frame.redraw, RedrawResult::Done);
  return std::move(frame.picture);
}

}  // namespace loomcast
