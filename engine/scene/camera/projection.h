// Between view space and the screen: the viewport, the frame inside it and the perspective.
//
// Screen coordinates are pixels of the output with y growing upwards.

#pragma once

#include <cstdint>

#include "engine/core/numeric.h"
#include "engine/core/pixel_rect.h"
#include "engine/core/vector.h"
#include "engine/image/surface.h"
#include "engine/scene/camera/view_state.h"

namespace loomcast {

// The viewport and the window

Viewport GetViewportRect();

/// Ignored unless it is at least two pixels each way.
void SetViewportRect(const Viewport& viewport);

/// Derives the window and the scales from the viewport, the frame and the current camera. Does
/// nothing while that camera has no lens.
void UpdateProjection();

ProjectionWindow GetProjectionWindow();

/// The distance of the window from the eye.
double CameraTargetDistance();

double GetViewZoom();

/// A negative zoom is ignored.
void SetViewZoom(double zoom);

/// Shows the frame at a third of its size, with its surroundings.
void SetOneThirdZoom(bool on);
/// The same, and then redraws the views unless automatic redrawing is off.
void SetOneThirdZoomAndRedraw(bool on);

// The frame

PixelSize GetFrameSize();

/// Relative to the viewport's origin. `top` is the lower y.
PixelRect GetFrameRect();

/// The world points under the frame's first and last corner, at the target distance.
struct FrameCorners {
  Vec3 first;
  Vec3 last;
};

FrameCorners MapViewCornersToWorld();

// Points

/// The nearest pixel.
struct ScreenPixel {
  int16_t x = 0;  ///< `kOffScreen` when either coordinate is out of range.
  int16_t y = 0;

  bool IsValid() const { return x != kOffScreen; }

  bool operator==(const ScreenPixel&) const = default;
};

/// Slides a view-space point along its line of sight onto the window's plane, but keeps its z. A
/// point that is not in front of the eye lands far off. Changes nothing without perspective.
Vec3 ProjectPerspective(Vec3 view);

/// From the window to the screen.
ScreenPixel MapProjectedToScreen(double x, double y);
Vec2 MapProjectedToScreenFloat(double x, double y);

ScreenPixel ProjectViewPointToScreen(Vec3 view);
Vec2 ProjectViewPointToScreenFloat(Vec3 view);

/// Through the drawing matrix, so from the world or from the current object's space.
ScreenPixel ProjectWorldPointToScreen(Vec3 point);
Vec2 ProjectWorldPointToScreenFloat(Vec3 point);

/// The view-space point under a screen position, `depth` pixels behind the window's plane.
Vec3 UnprojectScreenPoint(double x, double y, double depth);

}  // namespace loomcast
