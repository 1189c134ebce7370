// Any bytes as a scene file; each scene that the loader accepts is rendered by the software
// renderer at 64 x 48, on the plain path and on the A-buffer path, with its materials and textures
// on, so that textured faces draw their layers. A frame either finishes or reports why not, and
// leaves the scene, the camera and the viewport as they were.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/render/frame_control.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/settings/render_settings.h"
#include "engine/scene/settings/view_settings.h"
#include "fuzz/windowed_mutation.h"
#include "tests/support/scene/scene_invariants.h"
#include "tests/support/scene_file/scene_loading.h"
#include "tests/support/scene_file/scene_state.h"

namespace loomcast {
namespace {

constexpr PixelSize kFrameSize{64, 48};

void Render(RenderType type) {
  Bitmap frame(kFrameSize, PixelCode::Argb32);
  ViewRenderTarget target;
  target.AddFilterOutput(&frame);
  SetRenderType(type);
  // A scene may ask for more than a frame can give (crossings, memory): the frame says so and
  // stops, which is no fault. The stop flag stays up for the host, which clears it for new work.
  (void)target.Render();
  EngineStopFlag::Clear();
}

void Fuzz(std::span<const uint8_t> bytes) {
  if (!OpenHostileScene(bytes)) return;
  GetViewSettings().authoringView = false;
  RenderSettings().flags.Set(SceneRenderFlag::Materials);
  RenderSettings().flags.Set(SceneRenderFlag::Textures);
  SetViewportRect(Viewport::OfSize(kFrameSize.width, kFrameSize.height));
  UpdateProjection();
  // The first frame fills the models' caches of bounds and normals; after it, frames change
  // nothing. Every redraw ends in wireframe, so the scene is compared in wireframe.
  Render(RenderType::Shaded);
  const SceneState before;
  Render(RenderType::Shaded);
  Render(RenderType::FullQuality);
  if (const std::string change = before.FindChange(); !change.empty()) {
    std::fprintf(stderr, "A frame changed %s\n", change.c_str());
    std::abort();
  }
  RequireSoundScene();
}

}  // namespace
}  // namespace loomcast

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned seed) {
  return loomcast::MutateInWindow(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  loomcast::Fuzz({data, size});
  return 0;
}
