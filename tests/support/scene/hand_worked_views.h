// The camera of `CameraTest`, and the top and side cameras that the three-view layout turns from
// it, worked out by hand, so that tests of what the views show do not take their cameras from the
// code they test.
//
// In view space the eye looks along +z with x to the right and y up the screen; the target, the
// world origin, lies 600 ahead. The window is 150 units high at the target and takes the shape of
// the viewport, so that a unit there is a viewport's height / 150 pixels.
#pragma once

#include "engine/core/vector.h"
#include "engine/scene/camera/view_state.h"

namespace loomcast {

enum class HandView {
  Front,  ///< The eye at (0, 0, 600).
  Top,    ///< A quarter turn about the x axis: the eye at (0, 600, 0), what lies beyond (-z) up.
  Side,   ///< A quarter turn about the y axis: the eye at (600, 0, 0), what lies beyond to the
          ///< right.
};

/// The three-view layout's views, by view number from 1.
inline constexpr HandView kLayoutViews[] = {HandView::Front, HandView::Top, HandView::Side};

inline constexpr double kHandTargetDistance = 600;
inline constexpr double kHandWindowHeight = 150;

/// The world-to-view matrix of each view, row by row.
constexpr Vec3 HandViewPoint(HandView view, Vec3 world) {
  const double d = kHandTargetDistance;
  switch (view) {
    case HandView::Front:
      return Vec3{world.x, world.y, float(d - world.z)};
    case HandView::Top:
      return Vec3{world.x, -world.z, float(d - world.y)};
    case HandView::Side:
      return Vec3{-world.z, world.y, float(d - world.x)};
  }
  return {};
}

/// A point in pixels, y up from the bottom row, as viewports are given.
struct ScreenPoint {
  double x;
  double y;
};

/// Where `view` shows a world point in front of its eye, in the pixels of `viewport`'s target.
inline ScreenPoint HandProjection(HandView view, Vec3 world, const Viewport& viewport) {
  const Vec3 p = HandViewPoint(view, world);
  const double pixelsPerUnit =
      viewport.Height() / kHandWindowHeight * (kHandTargetDistance / double(p.z));
  return {viewport.x0 + viewport.Width() / 2.0 + p.x * pixelsPerUnit,
          viewport.y0 + viewport.Height() / 2.0 + p.y * pixelsPerUnit};
}

}  // namespace loomcast
