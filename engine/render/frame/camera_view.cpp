#include "engine/render/frame/camera_view.h"

#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_state.h"

namespace loomcast {

View ViewFromCurrentCamera(bool aBuffer) {
  const ViewState& state = GetViewState();
  View view;
  view.worldToView = GetViewMatrix();
  view.perspective = state.perspective;
  view.lens = GetCameraLens();
  const ProjectionWindow window = GetProjectionWindow();
  view.windowXMin = window.xMin;
  view.windowXMax = window.xMax;
  view.windowYMin = window.yMin;
  view.windowYMax = window.yMax;
  view.projectionDistance = CameraTargetDistance();

  // The scene maps a point projected onto the window to (x - xMin) x xScale + x0; in scaled clip
  // space, where the window spans -1..1, that is centre + scale x (x' / z').
  const double units = aBuffer ? 4 : 1;
  view.screen = {.centreX = (state.viewport.x0 - window.xMin * state.xScale) * units,
                 .centreY = (state.viewport.y0 - window.yMin * state.yScale) * units,
                 .centreZ = 1,
                 .scaleX = window.Width() / 2 * state.xScale * units,
                 .scaleY = window.Height() / 2 * state.yScale * units,
                 .scaleZ = view.projectionDistance,
                 .subpixelShift = aBuffer ? 2 : 0};
  view.viewport = {state.viewport.x0, state.viewport.y0, state.viewport.x1, state.viewport.y1};
  view.renderRect = view.viewport;
  return view;
}

}  // namespace loomcast
