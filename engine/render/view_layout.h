// The views of a redraw: the single camera view, or the three-view editing layout in which a large
// view fills the left two thirds of a 640 x 480 frame and two small views share the right third.
//
// Coordinates are those of the drawing calls: pixels of the target, y up.
#pragma once

#include <array>
#include <optional>

#include "engine/core/matrix.h"
#include "engine/core/pixel_rect.h"
#include "engine/image/surface.h"
#include "engine/scene/camera/view_state.h"

namespace loomcast {

struct ViewLayout {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int midRow = 0;
  int midColumn = 0;
};

/// The layout of the three views, inset, or of the single view.
ViewLayout ComputeViewLayout();

/// The viewport of view 1 (large), 2 (upper right: it has the greater y) or 3 (lower right);
/// nothing for another number.
std::optional<Viewport> QuadrantViewport(int viewNumber);
/// Makes that the viewport; another number leaves the viewport as it is.
void SetQuadrantClip(int viewNumber);

/// The view being drawn (1 to 3), the only view that a region render draws, and the camera's
/// world-to-view matrix and its inverse as each view was last laid out (for picking); nothing for
/// a view that no redraw has laid out yet.
struct ViewLayoutState {
  int currentViewNumber = 1;
  int regionViewNumber = 1;
  struct MatrixPair {
    Matrix4 worldToView;
    Matrix4 viewToWorld;
  };
  std::array<std::optional<MatrixPair>, 3> viewMatrices{};
};
ViewLayoutState& GetViewLayoutState();

/// The world-to-view matrix of the view that picks and screen boxes are in: in the three-view
/// layout that of the current view as the last redraw laid it out, else the current camera's.
Matrix4 PickingWorldToView();

/// What a region render of `region` (target pixels, rows top-down) writes of a target of `size`,
/// rows top-down: the region itself in the single view; in the three views its share of the view
/// that the region render draws, and nothing when its view number names none of them.
PixelRect RegionRenderedPart(const PixelRect& region, PixelSize size);

/// Draws every view of the current layout into the current target, and ends in render type 0:
/// a higher render type lasts for one redraw.
void RenderAllViews();

}  // namespace loomcast
