// A frame of the software renderer, drawn through the views' render target into a bitmap as a
// host would, with what the frame reported.
#pragma once

#include "engine/render/frame_control.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/settings/view_settings.h"
#include "tests/support/device/frame.h"

namespace loomcast {

struct SoftwareFrame {
  RedrawResult redraw;
  FrameReport report;
  Frame picture;
};

/// The current camera's frame in `type`, at `size`, which must be the viewport's.
SoftwareFrame RenderSoftwareFrame(PixelSize size, RenderType type);

}  // namespace loomcast
