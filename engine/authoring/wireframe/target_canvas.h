// A canvas on the outputs of a render target, inside one of the views that the target shows: what
// the wireframe drawing, the icons and the motion paths draw on, so that they land in the views
// that a redraw draws, in the single view and in the three-view layout alike.
//
// Coordinates are the renderer's screen pixels of the whole target, y up; every line is clipped to
// the view before it reaches the outputs, which draw it. Saving and restoring an area works on a
// first output that is a bitmap.
#pragma once

#include <optional>

#include "engine/authoring/view_canvas.h"
#include "engine/image/segment_clip.h"
#include "engine/render/view_render_target.h"
#include "engine/scene/camera/view_state.h"

namespace loomcast {

class TargetCanvas final : public ViewCanvas {
 public:
  /// View 1, 2 or 3 of the three-view layout while it is on, else the whole target. The view is
  /// looked up at each use, so the canvas follows a change of layout.
  TargetCanvas(ViewRenderTarget& target, int viewNumber) : target_(target), view_(viewNumber) {}
  /// A fixed area: right and bottom exclusive, `top` the lowest y.
  TargetCanvas(ViewRenderTarget& target, const PixelRect& area) : target_(target), area_(area) {}

  /// The area that is drawn on.
  PixelRect Area() const;

  PixelSize Size() const override;
  void BeginUpdate() override { target_.BeginUpdateOnOutputs(); }
  void EndUpdate() override { target_.EndUpdateOnOutputs(); }
  void SetColour(Colour16 colour) override { target_.SetDrawColourOnOutputs(colour); }
  void MoveTo(int x, int y) override { pen_ = {x, y}; }
  void LineTo(int x, int y) override;
  void SetPixel(int x, int y, Colour16 colour) override;
  [[nodiscard]] SavedArea SaveArea(const PixelRect& area) const override;
  void RestoreArea(const SavedArea& saved) override;

 private:
  /// The first output as a canvas of its own, when it is a bitmap of the target's size.
  std::optional<BitmapCanvas> FirstBitmap() const;

  ViewRenderTarget& target_;
  int view_ = 0;
  std::optional<PixelRect> area_;
  PixelPoint pen_;
};

/// The area of a viewport, in the canvas's terms.
PixelRect AreaOfViewport(const Viewport& viewport);

}  // namespace loomcast
