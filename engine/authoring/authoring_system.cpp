/*
 * Connects the authoring services to the canvases of the three views. Canvases are handed in from
 * outside or made here for a render target, and both ways end in `SetCanvases`, so that icons and
 * motion paths draw on the same ones. An icon goes to the canvas of the view being drawn, or
 * nowhere if that view has none.
 */
#include "engine/authoring/authoring_system.h"

#include "engine/authoring/icons/icon_drawing.h"
#include "engine/scene/camera/projection.h"
#include "engine/scene/camera/view_state.h"
#include "engine/scene/settings/view_settings.h"

namespace loomcast {

void AuthoringSystem::SetCanvases(std::array<ViewCanvas*, MotionPathDisplay::kMaxViews> canvases) {
  canvases_ = canvases;
  paths_.SetCanvases(canvases);
}

void AuthoringSystem::ShowViewsOn(ViewRenderTarget& target) { ShowViewsOnTarget(&target); }

void AuthoringSystem::ShowViewsOnCurrentTarget() { ShowViewsOnTarget(nullptr); }

void AuthoringSystem::ShowViewsOnTarget(ViewRenderTarget* target) {
  std::array<ViewCanvas*, MotionPathDisplay::kMaxViews> canvases{};
  // The front view is view 1 of the layout, the top view 2 and the side view 3.
  for (int v = 0; v < MotionPathDisplay::kMaxViews; ++v) {
    const int view = v + 1;
    // Replacing a canvas destroys the old one, to which `canvases_` and `paths_` can still point
    // until `SetCanvases` below hands out the new pointers.
    targetCanvases_[v] = target ? std::make_unique<TargetCanvas>(*target, view)
                                : std::make_unique<TargetCanvas>(view);
    canvases[v] = targetCanvases_[v].get();
  }
  SetCanvases(canvases);
}

void AuthoringSystem::Reset() {
  journal_.Reset();
  paths_ = {};
  // The assignment above dropped the display's canvases, while `canvases_` outlives a reset.
  paths_.SetCanvases(canvases_);
  picker_ = {};
  FollowViewport();
}

void AuthoringSystem::FollowViewport() {
  const Viewport viewport = GetViewportRect();
  picker_.SetViewportSize(viewport.Width(), viewport.Height());
}

ViewCanvas* AuthoringSystem::CurrentCanvas() const {
  if (!GetViewSettings().threeViewLayout) return canvases_[0];
  // Views 1 to 3 become indices 0 to 2; another value gives null, and the icon is skipped.
  const int view = static_cast<int>(GetViewState().orthoView) - 1;
  return view >= 0 && view < MotionPathDisplay::kMaxViews ? canvases_[view] : nullptr;
}

void AuthoringSystem::RecordEdit(SceneEdit edit, ObjectId object) {
  journal_.RecordEdit(static_cast<int32_t>(edit), object);
}

void AuthoringSystem::DrawLightIcon(ObjectId light, const Matrix4& objectToView) {
  if (ViewCanvas* canvas = CurrentCanvas()) loomcast::DrawLightIcon(*canvas, light, objectToView);
}

void AuthoringSystem::DrawCameraIcon(ObjectId camera, const Matrix4& objectToView) {
  if (ViewCanvas* canvas = CurrentCanvas()) loomcast::DrawCameraIcon(*canvas, camera, objectToView);
}

}  // namespace loomcast
