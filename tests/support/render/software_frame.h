// A frame of the software renderer, drawn through the views' render target into a bitmap as a
// host would, with what the frame reported.
#pragma once

#include "engine/render/environment/scanline_nested_frames.h"
#include "engine/render/frame_control.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/settings/view_settings.h"
#include "engine/shading/nested_frame.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/device/frame.h"
#include "tools/scene_writer/scene.h"

namespace loomcast {

struct SoftwareFrame {
  RedrawResult redraw;
  FrameReport report;
  Frame picture;
};

/// The current camera's frame in `type`, at `size`, which must be the viewport's.
SoftwareFrame RenderSoftwareFrame(PixelSize size, RenderType type);

/// Scenes written as files, each opened on the empty stage of `SetUpStage` and rendered as a host
/// would, reflections included. The views are left in wireframe.
class WrittenSceneTest : public DeviceTest {
 protected:
  WrittenSceneTest() { SetNestedFrameRenderer(&nestedFrames_); }
  ~WrittenSceneTest() override {
    SetNestedFrameRenderer(nullptr);
    SetRenderType(RenderType::Wireframe);
  }

  /// The frame of `scene` in `type`, at `kTargetSize`.
  Frame Render(const scene_writer::Scene& scene, RenderType type);

 private:
  ScanlineNestedFrames nestedFrames_;
};

}  // namespace loomcast
