#include "engine/script/new_scene.h"

#include <utility>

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
  if (!ResetSceneDatabase() || !ResetCamera()) return false;
  SetCameraLens(kNewSceneLens);

  // The views have nothing to take away before the first scene, except the zoomed-out frame.
  const bool showsSomething = !std::exchange(isFirstScene, false) || GetViewState().oneThirdZoom;
  if (showsSomething && !Device().IsRenderDeviceEnabled()) Views().RenderAllViews();
  return true;
}

}  // namespace loomcast
