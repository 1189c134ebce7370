// The authoring services of the engine in one place: the undo journal, picking and screen boxes,
// the icons, the motion paths and the wireframe views. `EngineSystem` owns one and installs it as
// the scene's `AuthoringServices`, and its wireframe views as the renderer's and the scene's.
#pragma once

#include <array>
#include <memory>

#include "engine/authoring/journal/undo_journal.h"
#include "engine/authoring/paths/motion_paths.h"
#include "engine/authoring/picking/picker.h"
#include "engine/authoring/view_canvas.h"
#include "engine/authoring/wireframe/target_canvas.h"
#include "engine/authoring/wireframe/wireframe_views.h"
#include "engine/scene/hooks.h"

namespace loomcast {

class AuthoringSystem final : public AuthoringServices {
 public:
  /// The canvases of the front, top and side views. Icons go to the view that is being drawn:
  /// in the three-view layout that of `ViewState::orthoView`, else the front one.
  void SetCanvases(std::array<ViewCanvas*, MotionPathDisplay::kMaxViews> canvases);
  /// Canvases on the views that `target` shows, so that icons and paths drawn outside a redraw
  /// land where a redraw puts them. The target must outlive its use here.
  void ShowViewsOn(ViewRenderTarget& target);
  /// The same, on whichever target is current when they draw: how the installed engine shows them.
  void ShowViewsOnCurrentTarget();

  UndoJournal& Journal() { return journal_; }
  Picker& Picking() { return picker_; }
  MotionPathDisplay& Paths() { return paths_; }
  WireframeViews& Wireframe() { return wireframe_; }

  /// Empties the journal and forgets the paths, as a new engine has them.
  void Reset();
  /// Picks and screen boxes flip window coordinates about the scene's current viewport. Called
  /// when the services are installed; the scene tells them of later changes.
  void FollowViewport();

  void RecordEdit(SceneEdit edit, ObjectId object) override;
  void DrawLightIcon(ObjectId light, const Matrix4& objectToView) override;
  void DrawCameraIcon(ObjectId camera, const Matrix4& objectToView) override;
  void BuildSubtreePaths(ObjectId object) override { paths_.BuildSubtreePaths(object); }
  void HideObjectPath(ObjectId object) override { paths_.HideObjectPath(object); }
  void ClearMotionPaths() override { paths_.ClearMotionPaths(); }
  void SetViewportSize(int width, int height) override { picker_.SetViewportSize(width, height); }
  std::optional<PixelRect> ObjectScreenRect(ObjectId object, int margin) override {
    return picker_.ObjectScreenRect(object, margin);
  }
  std::optional<PixelRect> SelectionScreenRect(int margin) override {
    return picker_.SelectionScreenRect(margin);
  }

 private:
  ViewCanvas* CurrentCanvas() const;
  /// Canvases on the front, top and side views of `target`, or of the current target when null.
  void ShowViewsOnTarget(ViewRenderTarget* target);

  std::array<ViewCanvas*, MotionPathDisplay::kMaxViews> canvases_{};
  UndoJournal journal_;
  Picker picker_;
  MotionPathDisplay paths_;
  WireframeViews wireframe_{paths_};
  /// The front, top and side views of the target given to `ShowViewsOn`.
  std::array<std::unique_ptr<TargetCanvas>, MotionPathDisplay::kMaxViews> targetCanvases_;
};

}  // namespace loomcast
