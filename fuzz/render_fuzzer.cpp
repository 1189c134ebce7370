// Any bytes as a scene file; each scene that the loader accepts is rendered by the software
// renderer at 64 x 48, on the plain path and on the A-buffer path, with its materials and textures
// on, every other material ray-traced, and with shadows where the scene asks for them; the redraw
// first renders the mirrors and the environment panoramas that the scene asks for, these over an
// environment sphere's picture. A frame either finishes or reports why not, and leaves the scene,
// the camera and the viewport as they were.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/core/stop_flag.h"
#include "engine/image/bitmap.h"
#include "engine/image/image_handle.h"
#include "engine/render/environment/scanline_nested_frames.h"
#include "engine/render/frame_control.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/material/material_store.h"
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

/// Every other material shows its surroundings and is ray-traced, so that meshes take the
/// tracer's paths and the texture layers' paths alike.
void TraceEveryOtherMaterial() {
  RenderSettings().flags.Set(SceneRenderFlag::SphereMaps);
  bool traced = false;
  for (MaterialRecord& material : Materials()) {
    traced = !traced;
    if (!traced) continue;
    if (material.mappingKind == MappingKind::None)
      material.mappingKind = MappingKind::EnvironmentSphere;
    material.flags.Set(MaterialFlag::RayTraced);
  }
}

template <typename Frame>
void RequireUnchangedBy(Frame frame) {
  const SceneState before;
  frame();
  if (const std::string change = before.FindChange(); !change.empty()) {
    std::fprintf(stderr, "A frame changed %s\n", change.c_str());
    std::abort();
  }
}

void Fuzz(std::span<const uint8_t> bytes) {
  static ScanlineNestedFrames nestedFrames;
  SetNestedFrameRenderer(&nestedFrames);
  if (!OpenHostileScene(bytes)) return;
  TraceEveryOtherMaterial();
  GetViewSettings().authoringView = false;
  RenderSettings().flags.Set(SceneRenderFlag::Materials);
  RenderSettings().flags.Set(SceneRenderFlag::Textures);
  SetViewportRect(Viewport::OfSize(kFrameSize.width, kFrameSize.height));
  UpdateProjection();
  // The first frames fill the models' caches of bounds and normals, and the reflections' pictures,
  // rectangles and coordinates; after them, a frame changes nothing that a frame of the same kind
  // left. The full-quality frame draws on a finer pixel grid than the shaded one, so the
  // coordinates that follow the view are written afresh whenever the kind changes; each kind is
  // therefore checked against a frame of its own. Every redraw ends in wireframe, so the scene is
  // compared in wireframe.
  // A scene that switches shadows on gets them on every object at full quality, as a host may
  // ask, besides on the shadow planes that its file may hold.
  const auto fullQuality = [] {
    RenderSettings().shadows.everyObjectReceives = RenderSettings().shadows.enabled;
    Render(RenderType::FullQuality);
    RenderSettings().shadows.everyObjectReceives = false;
  };
  Render(RenderType::Shaded);
  fullQuality();
  RequireUnchangedBy(fullQuality);
  Render(RenderType::Shaded);
  RequireUnchangedBy([] { Render(RenderType::Shaded); });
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
