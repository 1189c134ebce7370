// Which nested pass of the software renderer is running. The mirror view, the environment faces and
// the shadow maps render frames of their own inside a redraw; the stages that behave differently
// inside such a frame read this, and the pass that sets a switch puts it back on every exit.
#pragma once

namespace loomcast {

/// What the frame is drawn for.
enum class ViewMode {
  PlainFrame = 0,
  AuthoringViews = 6,  ///< Once a three-view redraw has run.
  PicturePass = 7,     ///< Environment faces and mirror pictures.
};

struct RenderPasses {
  /// A mirror reflection renders: the user clip plane applies, and mirror faces are skipped.
  bool mirrorRenderActive = false;
  /// A mirror picture renders.
  bool mirrorPass = false;
  /// An environment face renders, projected as a panorama.
  bool environmentPass = false;
  bool environmentMapsInProgress = false;
  ViewMode viewMode = ViewMode::PlainFrame;
  /// Raised with the stop flag when a frame fails inside the renderer.
  bool renderFailed = false;
};

RenderPasses& GetRenderPasses();

}  // namespace loomcast
