// A canvas on the outputs of a render target, inside one of the views that the target shows: what
// the wireframe drawing, the icons and the motion paths draw on, so that they land in the views
// that a redraw draws, in the single view and in the three-view layout alike.
//
// Coordinates are the renderer's screen pixels of the whole target, y up; the outputs draw every
// line, of it only the pixels in the view.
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
  TargetCanvas(ViewRenderTarget& target, int viewNumber) : target_(&target), view_(viewNumber) {}
  /// The same view of whichever target is current at each use: the renderer's running target,
  /// else the global one.
  explicit TargetCanvas(int viewNumber) : view_(viewNumber) {}
  /// A fixed area: right and bottom exclusive, `top` the lowest y.
  TargetCanvas(ViewRenderTarget& target, const PixelRect& area) : target_(&target), area_(area) {}

  /// The area that is drawn on.
  PixelRect Area() const;

  PixelSize Size() const override;
  void BeginUpdate() override { Target().BeginUpdateOnOutputs(); }
  void EndUpdate() override { Target().EndUpdateOnOutputs(); }
  void SetColour(Colour16 colour) override { SetTargetDrawColour(Target(), colour); }
  Colour16 Colour() const override { return GetTargetDrawColour(); }
  void MoveTo(int x, int y) override { pen_ = {x, y}; }
  void LineTo(int x, int y) override;
  void SetPixel(int x, int y, Colour16 colour) override;

 private:
  ViewRenderTarget& Target() const { return target_ ? *target_ : CurrentRenderTarget(); }
  /// The output row of screen y. Outside a redraw the target has no size of its own, and its
  /// first output gives it.
  int RowOf(int y) const;

  /// Null for the current target.
  ViewRenderTarget* target_ = nullptr;
  int view_ = 0;
  std::optional<PixelRect> area_;
  PixelPoint pen_;
};

/// The area of a viewport, in the canvas's terms.
PixelRect AreaOfViewport(const Viewport& viewport);

}  // namespace loomcast
