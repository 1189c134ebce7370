// The authoring services of the engine in one place: the undo journal, picking and screen boxes,
// the icons and the motion paths. `EngineSystem` owns one and installs it as the scene's
// `AuthoringServices`.
#pragma once

#include <array>

#include "engine/authoring/journal/undo_journal.h"
#include "engine/authoring/paths/motion_paths.h"
#include "engine/authoring/picking/picker.h"
#include "engine/authoring/view_canvas.h"
#include "engine/scene/hooks.h"

namespace loomcast {

class AuthoringSystem final : public AuthoringServices {
 public:
  /// The canvases of the front, top and side views. Icons go to the view that is being drawn:
  /// in the three-view layout that of `ViewState::orthoView`, else the front one.
  void SetCanvases(std::array<ViewCanvas*, MotionPathDisplay::kMaxViews> canvases);

  UndoJournal& Journal() { return journal_; }
  Picker& Picking() { return picker_; }
  MotionPathDisplay& Paths() { return paths_; }

  /// Empties the journal and forgets the paths, as a new engine has them.
  void Reset();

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

  std::array<ViewCanvas*, MotionPathDisplay::kMaxViews> canvases_{};
  UndoJournal journal_;
  Picker picker_;
  MotionPathDisplay paths_;
};

}  // namespace loomcast
