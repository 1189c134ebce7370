// How the host wants the views drawn. These settings outlast scenes and come from no file.
//
// The frame and the zoom are in camera/view_state.h.

#pragma once

#include "engine/core/flags.h"

namespace loomcast {

enum class RenderType {
  Wireframe = 0,
  Shaded = 1,
  FullQuality = 2,
};

enum class CameraIconFlag : unsigned {
  ShowPyramid = 1u << 0,
  /// The view was in perspective when the scene was loaded.
  Perspective = 1u << 1,
};

struct ViewSettings {
  /// Lasts for one redraw of the views, which ends in wireframe.
  RenderType renderType = RenderType::Wireframe;
  /// Lights show as icons, against black. Off for a show.
  bool authoringView = true;
  bool threeViewLayout = false;
  /// Objects that have a motion path show it.
  bool motionPathsShown = false;
  /// Redraw the views when the one-third zoom is switched.
  bool autoRedraw = true;
  /// Outlines are drawn in the background colour, which takes them out of the view.
  bool eraseDrawing = false;
  Flags<CameraIconFlag> cameraIcons;
  /// The top of the range, in percent, that a redraw's level scaling compresses the levels into;
  /// 0 or less for the default levels.
  double videoLevelPercent = 0;

  /// Frames go through the scan-line renderer.
  bool IsShadedFrame() const { return renderType != RenderType::Wireframe; }
  /// Frames go through the A-buffer, with full lighting.
  bool IsFullQuality() const { return renderType == RenderType::FullQuality; }

  bool operator==(const ViewSettings&) const = default;
};

ViewSettings& GetViewSettings();

inline void SetRenderType(RenderType type) { GetViewSettings().renderType = type; }

}  // namespace loomcast
