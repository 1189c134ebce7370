#include "engine/script/new_scene.h"

#include <utility>

#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/hooks.h"
#include "engine/scene/scene.h"
#include "engine/script/state/script_state.h"

namespace loomcast {

bool NewScene() {
  constexpr double kNewSceneLens = 0.2886;
  static bool isFirstScene = true;

  ResetScript();
  // The camera is reset at the whole frame's zoom, and the views zoom out again afterwards, with
  // no redraw in between.
  ViewState& view = GetViewState();
  const bool zoomedOut = view.oneThirdZoom;
  if (zoomedOut) {
    view.autoRedraw = false;
    SetOneThirdZoomAndRedraw(false);
  }
  const bool reset = ResetSceneDatabase() && ResetCamera();
  if (reset) SetCameraLens(kNewSceneLens);
  if (zoomedOut) {
    SetOneThirdZoomAndRedraw(true);
    view.autoRedraw = true;
  }
  if (!reset) return false;

  // The views have nothing to take away before the first scene, except the zoomed-out frame.
  const bool showsSomething = !std::exchange(isFirstScene, false) || GetViewState().oneThirdZoom;
  if (showsSomething && !Device().IsRenderDeviceEnabled()) Views().RenderAllViews();
  return true;
}

}  // namespace loomcast
